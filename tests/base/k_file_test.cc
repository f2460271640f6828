/*
 * Exercises KFile's path handling, streams and file-system helpers, KFileInfo's pattern listing,
 * and KBufferedFile's buffering. Each stream test works in a fresh TempDir. WriteBytes and
 * ReadBytes use plain std streams, so fixtures and results on disk do not depend on the classes
 * under test. Failures are checked by error code through CodeOf, which also reports the byte count
 * a stream exception carries.
 */
#include "base/k_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <string>
#include <vector>

#include "base/k_buffered_file.h"
#include "base/k_file_info.h"
#include "base/k_x.h"
#include "tests/base/error_code.h"
#include "tests/base/temp_dir.h"

namespace {

void WriteBytes(const KString& path, const std::string& bytes) {
  // The temporary ofstream is destroyed at the end of this statement, so the bytes are flushed and
  // the file closed before the test goes on.
  std::ofstream(path.ToUtf8(), std::ios::binary) << bytes;
}

std::string ReadBytes(const KString& path) {
  std::ifstream in(path.ToUtf8(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(KFilePath, TheExtensionIsAtMostThreeCharactersAfterTheLastDot) {
  KFile file(KString("/data/x.tmp2"));
  KString extension;
  // "tmp2" has four characters after the dot, so no extension is reported and SetExtension appends
  // ".tln" instead of replacing anything.
  EXPECT_FALSE(file.Extension(extension));
  file.SetExtension(KString("tln"));
  EXPECT_EQ(file.Path().ToUtf8(), "/data/x.tmp2.tln");
  EXPECT_TRUE(file.Extension(extension));
  EXPECT_EQ(extension.ToUtf8(), "tln");

  KFile dotted(KString("/my.folder/layout"));  // a dot before the last separator is no extension
  EXPECT_FALSE(dotted.Extension(extension));
  dotted.SetExtension(KString("cfg"));
  EXPECT_EQ(dotted.Path().ToUtf8(), "/my.folder/layout.cfg");
  // Once the path has an extension, SetExtension replaces it, so "layout.cfg" becomes
  // "layout.lng".
  dotted.SetExtension(KString("lng"));
  EXPECT_EQ(dotted.Path().ToUtf8(), "/my.folder/layout.lng");
  dotted.RemoveExtension();
  EXPECT_EQ(dotted.Path().ToUtf8(), "/my.folder/layout");
}

TEST(KFilePath, NameDirectoryAndTheirSetters) {
  KFile file(KString("/home/venue/final.tln"));
  KString part;
  // The second argument chooses whether the extension is part of the returned name.
  file.Name(part, true);
  EXPECT_EQ(part.ToUtf8(), "final.tln");
  file.Name(part, false);
  EXPECT_EQ(part.ToUtf8(), "final");
  file.Directory(part);
  EXPECT_EQ(part.ToUtf8(), "/home/venue");
  file.SetName(KString("heat2"), true);
  EXPECT_EQ(file.Path().ToUtf8(), "/home/venue/heat2.tln");
  // With true the current extension is kept after the new name, giving "heat2.tln". With false the
  // given text replaces both name and extension.
  file.SetName(KString("start.rss"), false);
  EXPECT_EQ(file.Path().ToUtf8(), "/home/venue/start.rss");
  file.SetDirectory(KString("/srv"));
  EXPECT_EQ(file.Path().ToUtf8(), "/srv/start.rss");
  // A trailing separator on the new directory does not produce a doubled slash.
  file.SetDirectory(KString("/opt/"));
  EXPECT_EQ(file.Path().ToUtf8(), "/opt/start.rss");

  KFile longName(KString(std::string(300, 'n')));
  EXPECT_EQ(longName.Path().Length(), 255);  // paths are kept to 255 characters
}

TEST(KFilePath, CleaningAndAbsolutePaths) {
  KString name(" a:b?.txt");
  // The leading space is dropped, and ':' and '?' become '_'. The call returns true because the
  // name changed.
  EXPECT_TRUE(KFile::CleanFileName(name, u'_'));
  EXPECT_EQ(name.ToUtf8(), "a_b_.txt");
  KString path("/srv/a*b|c\\d");
  EXPECT_TRUE(KFile::CleanPath(path, u'_'));
  EXPECT_EQ(path.ToUtf8(), "/srv/a_b_c_d");  // the separator survives
  KString clean("/srv/ok.tln");
  // Nothing needs replacing here, so the call reports false and the path stays as it was.
  EXPECT_FALSE(KFile::CleanPath(clean, u'_'));
  EXPECT_TRUE(KFile::IsAbsolutePath(KString("/etc")));
  EXPECT_FALSE(KFile::IsAbsolutePath(KString("layouts/a.tln")));
  // A drive-letter path does not count as absolute here.
  EXPECT_FALSE(KFile::IsAbsolutePath(KString("C:\\data")));
  KString stored("layouts\\heat 1.tln");
  KFile::NormalizeSeparators(stored);
  EXPECT_EQ(stored.ToUtf8(), "layouts/heat 1.tln");
}

TEST(KFileStream, OpeningTwiceFailsAndKeepsTheFirstHandle) {
  TempDir dir;
  KFile file(dir.File("a.txt"));
  // kOpenExisting on a missing file fails. After a successful open, a second Open throws
  // kFileAlreadyOpen and leaves the first handle working, as the 4-byte write shows.
  EXPECT_EQ(CodeOf([&] { file.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
  file.Open(KFile::kReadWrite, KFile::kOpenOrCreate);
  EXPECT_EQ(CodeOf([&] { file.Open(KFile::kRead, KFile::kOpenExisting); }),
            KErrors::kFileAlreadyOpen);
  EXPECT_TRUE(file.IsOpen());
  file.WriteInt32(7);
  EXPECT_EQ(file.Size(), 4);

  KFile folder(KString(dir.Path()));
  EXPECT_EQ(CodeOf([&] { folder.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
}

// Each of these would hold a blocking open or read for good: a FIFO waits
// for a writer (or, opened for writing, a reader), a pseudo-terminal for
// input. They are refused at once, and the file says why.
TEST(KFileStream, OnlyARegularFileOpensAndNothingElseWaits) {
  TempDir dir;
  const KString fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
  // Every access mode is refused for the FIFO, even with kOpenOrCreate. If any of these opens
  // blocked, the test would hang here.
  for (const unsigned mode :
       {unsigned{KFile::kRead}, unsigned{KFile::kWrite}, unsigned{KFile::kReadWrite}}) {
    KBufferedFile file(fifo, 64);
    EXPECT_EQ(CodeOf([&] { file.Open(mode, KFile::kOpenOrCreate); }), KErrors::kFileOpen) << mode;
    EXPECT_FALSE(file.IsOpen());
  }
  KFile reader(fifo);
  EXPECT_EQ(CodeOf([&] { reader.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
  // The reason is kNotRegularFile rather than a system errno, unlike the missing file further
  // down.
  EXPECT_EQ(reader.OpenFailure(), KFile::kNotRegularFile);
  // Through a symlink the same: what counts is what was opened.
  ASSERT_EQ(symlink(fifo.ToUtf8().c_str(), dir.File("picture.tga").ToUtf8().c_str()), 0);
  KFile linked(dir.File("picture.tga"));
  EXPECT_EQ(CodeOf([&] { linked.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
  EXPECT_EQ(linked.OpenFailure(), KFile::kNotRegularFile);

  // /dev/ptmx is a character device, so it is refused just like the FIFO.
  KFile terminal(KString("/dev/ptmx"));
  EXPECT_EQ(CodeOf([&] { terminal.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
  EXPECT_FALSE(terminal.IsOpen());
  KFile folder(KString(dir.Path()));
  EXPECT_EQ(CodeOf([&] { folder.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
  EXPECT_EQ(folder.OpenFailure(), KFile::kNotRegularFile);
  // A missing file keeps the system's reason, for callers that tell the two apart.
  KFile missing(dir.File("missing"));
  EXPECT_EQ(CodeOf([&] { missing.Open(KFile::kRead, KFile::kOpenExisting); }), KErrors::kFileOpen);
  EXPECT_EQ(missing.OpenFailure(), ENOENT);

  // Copies read their source the same way.
  EXPECT_FALSE(KFile(fifo).CopyTo(KFile(dir.File("copy"))));
  // A copy that fails on its source leaves no target behind.
  EXPECT_FALSE(KFile(dir.File("copy")).Exists());

  // A regular file still reads in full after the non-blocking open.
  WriteBytes(dir.File("plain"), std::string(100000, 'x'));
  KFile plain(dir.File("plain"));
  plain.Open(KFile::kRead, KFile::kOpenExisting);
  EXPECT_EQ(plain.OpenFailure(), 0);
  std::vector<char> bytes(100000);
  // All 100000 bytes arrive in one Read call, so the non-blocking open causes no short reads on a
  // regular file.
  plain.Read(bytes.data(), 100000);
  EXPECT_EQ(bytes.back(), 'x');
}

TEST(KFilePath, OnlyARelativePathWithoutUpLevelsStaysInside) {
  for (const char* inside :
       {"a.tga", "flags/12.tga", "flags\\12.tga", "..a/b", "a../b", "./x.gif", "x..gif"}) {
    EXPECT_TRUE(KFile::StaysInside(KString(inside))) << inside;
  }
  // Refused are an empty path, a path rooted at either separator, and any path with a whole ".."
  // component. This includes "a/..", even though it only resolves to the base itself.
  for (const char* outside : {"", "/etc/passwd", "../../etc/passwd", "..", "a/../../b", "a/..",
                              "..\\..\\etc\\passwd", "\\etc\\passwd"}) {
    EXPECT_FALSE(KFile::StaysInside(KString(outside))) << outside;
  }
}

TEST(KFileStream, DirectionNeedsTheAccessAndShortTransfersCount) {
  TempDir dir;
  WriteBytes(dir.File("in"), "abcdef");
  KFile file(dir.File("in"));
  file.Open(KFile::kRead, KFile::kOpenExisting);
  // A file opened for reading cannot switch to writing, and the call reports kDirectionNone.
  EXPECT_EQ(file.SetDirection(KStream::kDirectionWrite), KStream::kDirectionNone);
  uint8_t bytes[16];
  int count = -1;
  // The write moves 0 bytes. Reading 10 bytes from a 6-byte file throws but counts the 6 bytes
  // that were delivered.
  EXPECT_EQ(CodeOf([&] { file.Write("x", 1); }, &count), KErrors::kFileWrite);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CodeOf([&] { file.Read(bytes, 10); }, &count), KErrors::kFileRead);
  EXPECT_EQ(count, 6);
  // Origin 3 is rejected, and so is a position before the start. From the end of the 6-byte file,
  // -2 gives position 4, where "ef" is read.
  EXPECT_EQ(CodeOf([&] { file.Seek(0, 3); }), KErrors::kFileAccess);
  EXPECT_EQ(CodeOf([&] { file.Seek(-1, 0); }), KErrors::kFileAccess);
  EXPECT_EQ(file.Seek(-2, 2), 4);
  file.Read(bytes, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 2), "ef");
  file.Close();
  EXPECT_EQ(file.Direction(), KStream::kDirectionNone);
  file.Close();  // closing a closed file does nothing
}

TEST(KFileStream, OpenForWritingDoesNotTruncateAndSetSizeDoes) {
  TempDir dir;
  WriteBytes(dir.File("keep"), "0123456789");
  KFile file(dir.File("keep"));
  // Opening for writing keeps the existing bytes. "AB" overwrites "01", and SetSize(4) then cuts
  // "AB23456789" to "AB23".
  file.Open(KFile::kWrite, KFile::kOpenOrCreate);
  file.Write("AB", 2);
  file.SetSize(4);
  EXPECT_EQ(file.Size(), 4);
  file.Close();
  EXPECT_EQ(ReadBytes(dir.File("keep")), "AB23");
}

TEST(KFileSystem, RenameCopyDeleteAndDirectories) {
  TempDir dir;
  KFile nested(dir.File("one/two/three/file.cfg"));
  EXPECT_TRUE(nested.CreateDirectories(true));
  KFile deep(dir.File("one/four/five/six/file.cfg"));
  // With false, the directories up to the file's parent are created, which is why "six" exists as
  // a directory afterwards.
  EXPECT_TRUE(deep.CreateDirectories(false));
  KFile folder(dir.File("one/four/five/six"));
  EXPECT_TRUE(folder.DirectoryExists());

  WriteBytes(dir.File("a"), "alpha");
  WriteBytes(dir.File("b"), "beta");
  KFile a(dir.File("a"));
  a.Open(KFile::kRead, KFile::kOpenExisting);
  EXPECT_FALSE(a.Rename(dir.File("b"), true));  // a plain move never replaces
  EXPECT_TRUE(a.IsOpen());
  EXPECT_TRUE(a.Rename(dir.File("c"), true));
  EXPECT_TRUE(a.IsOpen());  // reopened under its new name
  EXPECT_EQ(a.Path(), dir.File("c"));
  // With false, the existing "b" is replaced, as its content "alpha" shows.
  EXPECT_TRUE(a.Rename(dir.File("b"), false));
  EXPECT_EQ(ReadBytes(dir.File("b")), "alpha");

  KFile copy(dir.File("copy"));
  EXPECT_TRUE(a.CopyTo(copy));
  // CopyTo never overwrites an existing target, and the first copy's content stays.
  EXPECT_FALSE(a.CopyTo(copy));  // the target exists now
  EXPECT_EQ(ReadBytes(dir.File("copy")), "alpha");
  EXPECT_TRUE(copy.Delete());
  EXPECT_FALSE(copy.Exists());
  EXPECT_TRUE(copy.Delete());  // missing counts as deleted

  ::chmod(dir.File("b").ToUtf8().c_str(), 0444);
  // a now has the path of "b", so the chmod on "b" makes a read-only.
  EXPECT_TRUE(a.IsReadOnly());
  uint64_t total = 0;
  uint64_t available = 0;
  KFile unborn(dir.File("not/yet/here.cfg"));
  // Disk space is reported even for a path whose directories do not exist yet.
  EXPECT_TRUE(unborn.DiskSpace(total, available));
  EXPECT_GT(total, 0u);
  EXPECT_TRUE(a.LastWriteTime().IsSet());
  EXPECT_TRUE(a.CreationTime().IsSet());
  EXPECT_FALSE(unborn.LastWriteTime().IsSet());
}

TEST(KFileInfo, ListsMatchingNamesInSortedOrder) {
  TempDir dir;
  // "Alpha.RSS" matches "*.rss" despite the case difference. ".hidden.rss" is left out, and
  // "notes.txt" does not match.
  for (const char* name : {"zeta.rss", "Alpha.RSS", "beta.rss", "notes.txt", ".hidden.rss"}) {
    WriteBytes(dir.File(name), "x");
  }
  KFile pattern(dir.File("*.rss"));
  KFileInfo info;
  std::vector<std::string> names;
  while (info.Next(pattern)) {
    names.push_back(info.Name().ToUtf8());
    EXPECT_TRUE(info.LastWriteTime().IsSet());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.RSS", "beta.rss", "zeta.rss"}));
  KFileInfo none;
  // A pattern in a missing directory yields nothing at all.
  EXPECT_FALSE(none.Next(KFile(dir.File("missing/*.lng"))));
}

TEST(KBufferedFile, ReadingPastTheEndCountsWhatWasDelivered) {
  TempDir dir;
  WriteBytes(dir.File("data"), std::string(100, 'x'));
  KBufferedFile file(dir.File("data"), 16);
  file.Open(KFile::kRead, KFile::kOpenExisting);
  uint8_t bytes[10];
  file.Seek(96, 0);
  int count = -1;
  // Seeking to 96 of 100 leaves 4 bytes. The 10-byte read throws kFileRead, and the exception
  // carries those 4 bytes.
  EXPECT_EQ(CodeOf([&] { file.Read(bytes, 10); }, &count), KErrors::kFileRead);
  EXPECT_EQ(count, 4);
}

TEST(KBufferedFile, SeeksInsideTheWindowAndSwitchesDirection) {
  TempDir dir;
  WriteBytes(dir.File("data"), "0123456789ABCDEFGHIJ");
  KBufferedFile file(dir.File("data"), 8);
  file.Open(KFile::kReadWrite, KFile::kOpenExisting);
  EXPECT_EQ(file.ReadByte(), '0');
  EXPECT_EQ(file.Tell(), 1);
  // The first ReadByte filled the 8-byte buffer with bytes 0 to 7, so position 6 lies inside it.
  file.Seek(6, 0);  // inside the first buffer
  EXPECT_EQ(file.ReadByte(), '6');
  // Two back from the end of the 20 bytes is position 17, which holds 'H'.
  file.Seek(-3, 2);
  EXPECT_EQ(file.ReadByte(), 'H');
  file.Seek(2, 0);
  // The write starts at the sought position 2 and overwrites "23" with "xy", leaving the position
  // at 4.
  file.Write("xy", 2);  // switching to writing lands at the read position
  EXPECT_EQ(file.Tell(), 4);
  EXPECT_EQ(file.ReadByte(), '4');  // and back to reading after the written bytes
  file.Seek(0, 2);
  file.Write("tail-longer-than-the-buffer", 27);
  // 20 bytes plus 27 bytes gives 47. The tail is longer than the 8-byte buffer, and Size counts it
  // before Flush.
  EXPECT_EQ(file.Size(), 47);  // counts what is still in the buffer
  file.Flush();
  file.Close();
  EXPECT_EQ(ReadBytes(dir.File("data")), "01xy456789ABCDEFGHIJtail-longer-than-the-buffer");
}

TEST(KBufferedFile, TextThroughTheBufferRoundTrips) {
  TempDir dir;
  {
    // The writer lives in its own block, so it is closed before the same file is opened for
    // reading.
    KBufferedFile out(dir.File("profile.cfg"), 4096);
    out.Open(KFile::kWrite, KFile::kOpenOrCreate);
    out.WriteByteOrderMark();
    out.WriteText(KString(u"Registry Version: 1.00\n\\Display\\Width=\"640\"\n\u00C9t\u00E9\n"));
    out.Flush();
  }
  KBufferedFile in(dir.File("profile.cfg"), 4096);
  in.Open(KFile::kRead, KFile::kOpenExisting);
  std::vector<std::u16string> lines;
  KString line;
  // ReadUntil returns a negative value at the end of the file. Each line is cleared afterwards
  // because ReadUntil is given the same string each time.
  while (in.ReadUntil(line, KString(u"\n")) >= 0) {
    lines.push_back(line.ToU16());
    line.Clear();
  }
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Registry Version: 1.00",
                                                u"\\Display\\Width=\"640\"", u"\u00C9t\u00E9"}));
  // The byte order mark makes the reader detect 16-bit text. The reader reports CRLF line mode for
  // what WriteText wrote from '\n' text, yet the lines come back without '\r'.
  EXPECT_EQ(in.ReadEncoding(), KStream::kEncoding16Bit);
  EXPECT_EQ(in.ReadLineMode(), KStream::kLineCRLF);
}
