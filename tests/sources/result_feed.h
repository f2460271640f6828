#pragma once

#include <string>

// A console's result packet: lane and a name padded to its field width, and
// the script that cuts it.
inline constexpr char kResultScript[] =
    ";;Result\n"
    "header=\\02R,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Lane,length=1\n"
    "textfield=Name,length=20,process=%s\\L0\\P0\n";

inline std::string ResultPacket(char lane, std::string name) {
  name.resize(20, ' ');
  return std::string("\x02R") + lane + name + "\x03";
}
