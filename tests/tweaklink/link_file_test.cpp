// Workstation files through the real server's file service: several megabytes each way, byte
// for byte, seeks, and files the server cannot open.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <random>
#include <string>

#include "hostkit/fileio.h"
#include "tests/tweaklink/link_fixture.h"

namespace {

using namespace linktest;
using tweaklink::Endpoint;
using tweaklink::WorkstationFile;

class FileTest : public LinkTest {
 protected:
  // The file client blocks, so it runs off the thread that pumps the server.
  template <class F>
  auto offThread(F f) {
    // The launch policy forces a real thread; a deferred task would never become ready while the
    // pump waits for it. get() returns only after f has finished, so f may capture the test's
    // locals by reference.
    auto result = std::async(std::launch::async, f);
    pumpUntil(
        app, [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    return result.get();
  }
  Endpoint server() const {
    Endpoint e;
    e.port = port;
    return e;
  }
};

// The fixed seed gives the same bytes on every run, and each byte is the low eight bits of one
// random number.
std::string randomBytes(size_t size) {
  std::mt19937 random(1234);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

TEST_F(FileTest, SeveralMegabytesGoBothWaysByteForByte) {
  ScratchFolder folder;
  const std::string path = (folder / "upload.bin").string();
  const std::string sent = randomBytes(5 * 1000 * 1000 + 123);  // not a whole number of chunks

  bool written = offThread([&] {
    WorkstationFile file;
    if (!file.open(server(), path, WorkstationFile::Access::write)) return false;
    // In uneven pieces, so the library's chunks do not follow the caller's.
    size_t at = 0;
    // The pieces end at 1, 32000, 96001 and 2096001, which leaves 2904122 of the 5000123 bytes for
    // the last write.
    for (size_t piece : {size_t(1), size_t(31999), size_t(64001), size_t(2000000)}) {
      if (!file.write(sent.data() + at, piece)) return false;
      at += piece;
    }
    // The length is asked for while the file is still open. The close comes last and counts as
    // part of the result, since a write that failed on the server is reported there.
    return file.write(sent.data() + at, sent.size() - at) && file.length() == static_cast<int64_t>(sent.size()) &&
           file.close();
  });
  ASSERT_TRUE(written);
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(readWholeFile(path) == sent) << "the workstation's file holds every byte";

  std::string got(sent.size(), '\0');
  size_t read = 0;
  bool readOk = offThread([&] {
    WorkstationFile file;
    if (!file.open(server(), path, WorkstationFile::Access::read)) return false;
    // Guards the read below: the buffer has room for exactly this many bytes, while the read asks
    // for 1000 more and counts on stopping at the file's end.
    if (file.length() != static_cast<int64_t>(sent.size())) return false;
    read = file.read(got.data(), got.size() + 1000);  // asks beyond the end
    return file.close();
  });
  ASSERT_TRUE(readOk);
  EXPECT_EQ(read, sent.size()) << "no more than the file holds";
  EXPECT_TRUE(got == sent);
}

TEST_F(FileTest, SeeksMoveTheReadPositionAndStayInsideTheFile) {
  ScratchFolder folder;
  const std::string path = (folder / "digits.txt").string();
  writeWholeFile(path, "0123456789");
  std::string middle(3, '\0');
  std::string end(5, '\0');
  size_t atEnd = 0;
  int64_t clamped = 0;
  ASSERT_TRUE(offThread([&] {
    WorkstationFile file;
    if (!file.open(server(), path, WorkstationFile::Access::read)) return false;
    // Reads "456" from position 4. The seek to 1000 then stops at 10, the file's length, where a
    // read gives 0 bytes; from 7 a read of five gets only the three left, "789".
    bool ok = file.seek(4) && file.read(middle.data(), 3) == 3;
    ok = ok && file.seek(1000);
    clamped = file.position();
    atEnd = file.read(end.data(), end.size());
    ok = ok && file.seek(7) && file.read(end.data(), end.size()) == 3;
    return ok && file.close();
  }));
  EXPECT_EQ(middle, "456");
  EXPECT_EQ(clamped, 10);
  EXPECT_EQ(atEnd, 0u);
  EXPECT_EQ(end.substr(0, 3), "789");
}

// A write that fails on the workstation (a full disk) makes the close fail with the reason,
// and the file keeps what it held.
TEST_F(FileTest, AWriteTheServerCouldNotMakeFailsTheClose) {
  ScratchFolder folder;
  const std::string path = (folder / "saved.bin").string();
  writeWholeFile(path, "old");
  // Server and test share one process, so this reaches the server's writes: they fail with "no
  // space" after 1000 bytes, well short of the 5000 sent.
  fileio::failWritesAfter(1000, ENOSPC);
  std::string error;
  bool closed = offThread([&] {
    WorkstationFile file;
    const std::string bytes(5000, 'n');
    bool ok = file.open(server(), path, WorkstationFile::Access::write) && file.write(bytes.data(), bytes.size());
    ok = ok && file.close();
    // Read after the close, which is where the failure surfaces. Since a failed open or write
    // would also make the result false, the exact text checked below tells which step it was.
    error = file.error();
    return ok;
  });
  // Switched off before the checks, so that neither they nor later tests run with failing writes.
  fileio::failWritesAfter(0, 0);
  EXPECT_FALSE(closed);
  EXPECT_EQ(error, "the server could not write the file whole; the old file is kept");
  EXPECT_EQ(readWholeFile(path), "old");
}

TEST_F(FileTest, FilesTheServerCannotOpenFailWithAReason) {
  ScratchFolder folder;
  struct Case {
    const char* why;
    std::string path;
    WorkstationFile::Access access;
  } cases[] = {
      {"a missing file cannot be read", (folder / "missing.bin").string(), WorkstationFile::Access::read},
      {"a file in a missing folder cannot be made", (folder / "no" / "such.bin").string(),
       WorkstationFile::Access::write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string error;
    bool opened = offThread([&] {
      WorkstationFile file;
      bool ok = file.open(server(), c.path, c.access, std::chrono::seconds(5));
      error = file.error();
      // A failed open must also leave the object closed, so either sign of an open file counts as
      // opened.
      return ok || file.isOpen();
    });
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find("could not open"), std::string::npos) << error;
  }

  // Nobody listening: the connect fails at once.
  std::string error;
  // No server takes part here, but the call still goes through offThread() because the client
  // blocks until it connects or gives up.
  bool opened = offThread([&] {
    WorkstationFile file;
    Endpoint nowhere;
    nowhere.port = 1;
    bool ok = file.open(nowhere, "x", WorkstationFile::Access::read, std::chrono::seconds(2));
    error = file.error();
    return ok;
  });
  EXPECT_FALSE(opened);
  EXPECT_FALSE(error.empty());
}

}  // namespace
