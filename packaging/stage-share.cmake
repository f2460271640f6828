# Copies into the build tree's share/telvane what the package installs under
# share/telvane, so a program run from the build tree finds it the same way
# an installed one does. Run with -DFONTS= -DASSETS= -DOUT=.
file(MAKE_DIRECTORY ${OUT}/fonts)
file(GLOB fonts ${FONTS}/*.fnt)
if(fonts)
  file(COPY ${fonts} DESTINATION ${OUT}/fonts)
endif()
file(COPY ${ASSETS}/demo/ DESTINATION ${OUT}/demo PATTERN "*.py" EXCLUDE PATTERN "*.json" EXCLUDE)
if(EXISTS ${ASSETS}/scripts)
  file(COPY ${ASSETS}/scripts/ DESTINATION ${OUT}/scripts)
endif()
