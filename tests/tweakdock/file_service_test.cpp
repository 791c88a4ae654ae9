// The file access service over real loopback connections: open requests, the four commands,
// their edge cases, broken connections and transfers of several hundred megabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_sockets.h"
#include "tests/support/wine.h"
#include "hostkit/fileio.h"
#ifndef _WIN32
#include "hostkit/beneath.h"
#endif
#include "tests/support/service_fixture.h"
#include "tweakdock/server/atxservicefile.h"

namespace {

namespace fs = std::filesystem;

// The reply to an open request that opened nothing. A missing file and a name outside the file
// root both get it, so the client cannot tell the two apart.
constexpr uint32_t kFailed = 0xFFFFFFFF;
const std::string kPrefix = "atxServiceFile: ";

// Builds the console text expected of an upload, one line per chunk in order: {32000, 32000, 17}
// gives three lines. Some tests compare it with the whole captured text, so a chunk split
// differently fails them even when the bytes on disk are right.
std::string writingLines(std::vector<int> chunks) {
  std::string lines;
  for (int c : chunks) lines += kPrefix + "writing " + std::to_string(c) + " bytes\n";
  return lines;
}

// Holds one service on one loopback connection, with client and service driven by turns from the
// test's thread. A service ends with its session, so the tests that run through rows make a
// connection and a service per row and use the fixture mainly for its scratch folder.
class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadTweakdock());
    ASSERT_NE(service.get(), nullptr);
  }
  // A test that leaves the file open ends it the way a client does.
  void TearDown() override {
    // State 0 means the service has finished and there is nothing to end. Otherwise the 103 has to
    // be followed by polls, because the service reads its commands in poll. The file is thus
    // closed before the members are destroyed.
    if (file()->state == 0) return;
    link.client->putInt(103).send();
    pollUntilFinished();
  }

  // Sends the open request and runs the service's open, as the handshake does.
  std::optional<uint32_t> openWith(const std::string& name, int mode) {
    // The request must be sent before open runs, since open reads the name and the mode on this
    // same thread. The cast keeps the bits of a negative mode: -2 travels as 0xFFFFFFFE.
    link.client->putString(name).putInt(static_cast<uint32_t>(mode)).send();
    file()->open(link.server.get(), nullptr);
    // Pushes the buffered reply out before the client waits for it on the next line.
    link.server->flush();
    return link.client->readInt();
  }
  // Runs polls until the service has read everything the client sent (or it finished).
  void pollSent() {
    // Waits for the first bytes to arrive, for 200 rounds of about a millisecond, and then polls
    // just once. A caller whose request may need more than one poll goes on with
    // pollUntilFinished.
    for (int i = 0; i < 200 && file()->state != 0 && link.server->getPending() == 0; ++i) usleep(1000);
    file()->poll(0);
    link.server->flush();
  }
  // Polls as the periodic update does until the service finished (at most about `ms`).
  void pollUntilFinished(int ms = 2000) {
    // Running out of time is not reported here: the loop just stops, and the caller finds out by
    // checking the state afterwards.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (file()->state != 0 && std::chrono::steady_clock::now() < end) {
      file()->poll(0);
      link.server->flush();
      usleep(1000);
    }
  }
  AtxServiceFile* file() { return service.get<AtxServiceFile>(); }

  // Members are destroyed in reverse order: the scratch folder first, then the service, then the
  // connection it was opened on, and the console capture last. Keep the link declared before the
  // service, so that the service does not outlive its stream.
  ConsoleCapture console;
  LoopbackPair link;
  PluginService service{"AtxServiceFile"};
  ScratchFolder scratch;
  const fs::path& folder = scratch.path();
};

TEST_F(FileServiceTest, OpenNamesTheServiceAndReportsTheLength) {
  writeWholeFile(folder / "ten", "0123456789");
  // Mode 1 opens for reading, and the reply is the file's length, here 10.
  EXPECT_EQ(openWith((folder / "ten").string(), 1), 10u);
  EXPECT_STREQ(file()->Name(), "service : FileAccess");
  EXPECT_EQ(file()->state, 1);
  EXPECT_EQ(console.text(), "");
}

// Every row opens the same 10-byte file, sends its commands and 103 in one burst, and
// expects the bytes that come back before the reply 1 to command 103.
TEST_F(FileServiceTest, ReadCommandsInOneBurst) {
  // The commands are the raw words sent after the open request: 100 and a count reads, 101 with a
  // count and that many bytes uploads, 102 and an offset seeks. Reads go on from the current
  // position.
  struct Row {
    const char* name;
    std::vector<uint32_t> commands;
    std::string expected;
  };
  // A string of one zero byte, made by count because the literal "\0" would convert to an empty
  // string.
  const std::string z(1, '\0');
  // In the "seek back" row 5 bytes are read (01234), the position returns to 1 and 2 more are read
  // (12), which gives 0123412. Past the end, the seek to 8 leaves 2 bytes of the 5 asked for, and
  // zeros make up the other 3, so a client gets as many bytes as it requested. In the last row the
  // word 0x41424344 is the upload's 4 bytes: it has to be taken from the stream, or it would be
  // read as the next command.
  const std::vector<Row> rows = {
      {"whole file", {100, 10}, "0123456789"},
      {"two reads continue", {100, 3, 100, 4}, "0123456"},
      {"seek then read", {102, 6, 100, 3}, "678"},
      {"seek back", {100, 5, 102, 1, 100, 2}, "0123412"},
      {"past the end gives zeros", {102, 8, 100, 5}, "89" + z + z + z},
      {"zero and negative counts send nothing", {100, 0, 100, uint32_t(-5), 100, 1}, "0"},
      {"unknown command is skipped", {104, 100, 2}, "01"},
      {"an upload to a file opened for reading changes nothing",
       {100, 2, 101, 4, 0x41424344, 102, 0, 100, 10},
       "01"
       "0123456789"},
  };
  writeWholeFile(folder / "ten", "0123456789");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackPair rowLink;
    PluginService rowService("AtxServiceFile");
    // This local hides the fixture's file(), so the checks below look at the row's own service and
    // not at the fixture's.
    auto* file = rowService.get<AtxServiceFile>();
    rowLink.client->putString((folder / "ten").string()).putInt(1);
    for (uint32_t c : row.commands) rowLink.client->putInt(c);
    rowLink.client->putInt(103).send();
    // All the commands are already sent when the service opens, so a single poll has to work
    // through the burst up to its 103.
    file->open(rowLink.server.get(), nullptr);
    file->poll(0);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 10u);
    // Reads exactly the expected number of bytes. The reply 1 must come directly behind them, so a
    // surplus or a missing byte also shows up as a wrong word there.
    auto bytes = rowLink.client->readBytes(row.expected.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.expected);
    EXPECT_EQ(rowLink.client->readInt(), 1u);
    EXPECT_TRUE(rowLink.client->closedByServer());
    EXPECT_EQ(file->state, 0);
    EXPECT_EQ(file->file, nullptr);
  }
}

// One line for the whole upload, however many chunks it takes; the reads after it still see
// the file as it was.
TEST_F(FileServiceTest, AnUploadToAFileOpenedForReadingSaysSoOnce) {
  struct Row {
    const char* name;
    uint32_t count;
    std::string line;
  };
  // 70000 bytes arrive as chunks of 32000, 32000 and 6000, yet the one line names the full count.
  // An upload of no bytes has nothing to report.
  const std::vector<Row> rows = {
      {"a few bytes", 4, kPrefix + "file is open for reading: 4 bytes not written\n"},
      {"more than two chunks", 70000, kPrefix + "file is open for reading: 70000 bytes not written\n"},
      {"no bytes, no line", 0, ""},
  };
  writeWholeFile(folder / "ten", "0123456789");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConsoleCapture rowConsole;
    LoopbackPair rowLink;
    PluginService rowService("AtxServiceFile");
    auto* file = rowService.get<AtxServiceFile>();
    std::string upload(row.count, 'u');
    rowLink.client->putString((folder / "ten").string()).putInt(1);
    // The upload's bytes must be consumed although they are not written: any left in the stream
    // would be taken for commands, and the read of 10 bytes behind them would not give the file's
    // content.
    rowLink.client->putInt(101).putInt(row.count).putBytes(upload.data(), upload.size());
    rowLink.client->putInt(100).putInt(10).putInt(103).send();
    file->open(rowLink.server.get(), nullptr);
    file->poll(0);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 10u);
    auto bytes = rowLink.client->readBytes(10);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    EXPECT_EQ(rowLink.client->readInt(), 1u);
    // Compares the row's whole console output, so a second line for a later chunk would fail here.
    EXPECT_EQ(rowConsole.text(), row.line);
  }
  EXPECT_EQ(readWholeFile(folder / "ten"), "0123456789");
}

TEST_F(FileServiceTest, RequestsThatOpenNothing) {
  struct Row {
    const char* why;
    std::string name;
    int mode;
  };
  writeWholeFile(folder / "there", "abc");
  // The mode rows name a file that exists, so it is the mode alone that makes them fail. Mode 4
  // has neither of the two low bits set. Mode -3 ends in binary 101: its lowest bit is set but the
  // bit worth 2 is clear, and that is not enough to open the file, while -2 ends in 10 and opens
  // for writing in the chunk test.
  const std::vector<Row> rows = {
      {"missing file for reading", (folder / "missing").string(), 1},
      {"a folder is no file", folder.string(), 1},
      {"mode 0 selects nothing", (folder / "there").string(), 0},
      {"mode 4 selects nothing", (folder / "there").string(), 4},
      {"negative mode without bit 1", (folder / "there").string(), -3},
      {"creating in a missing folder", (folder / "no" / "new").string(), 2},
      {"empty name", "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ConsoleCapture rowConsole;
    LoopbackPair rowLink;
    PluginService rowService("AtxServiceFile");
    auto* file = rowService.get<AtxServiceFile>();
    rowLink.client->putString(row.name).putInt(static_cast<uint32_t>(row.mode)).send();
    file->open(rowLink.server.get(), nullptr);
    EXPECT_EQ(rowLink.client->readInt(), kFailed);
    EXPECT_TRUE(rowLink.client->closedByServer());
    EXPECT_EQ(file->state, 0);
    // The name is printed just as it was sent. For the empty name the line ends right after the
    // colon and its space.
    EXPECT_EQ(rowConsole.text(), kPrefix + "could not find file : " + row.name + "\n");
  }
  // A refused mode must not have created, emptied or changed the file it named.
  EXPECT_EQ(readWholeFile(folder / "there"), "abc");
}

TEST_F(FileServiceTest, WriteSplitsIntoChunksAndKeepsBytes) {
  // What these modes share is the bit worth 2, which selects writing: 3 has the lowest bit as
  // well, and -2 is negative.
  for (int mode : {2, 3, -2}) {
    SCOPED_TRACE(mode);
    ConsoleCapture rowConsole;
    LoopbackPair rowLink;
    PluginService rowService("AtxServiceFile");
    auto* file = rowService.get<AtxServiceFile>();
    fs::path target = folder / ("out" + std::to_string(mode));
    writeWholeFile(target, "old content is dropped");
    // 64017 bytes make two full chunks of 32000 and a last one of 17.
    std::string data(2 * 32000 + 17, '\0');
    // The product alone repeats after 256 bytes. The second term shifts the pattern at each 251st
    // byte, so swapped or repeated chunks would not compare equal. Zero bytes occur too, beginning
    // with the first.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    rowLink.client->putString(target.string()).putInt(static_cast<uint32_t>(mode)).send();
    file->open(rowLink.server.get(), nullptr);
    rowLink.server->flush();
    // The file had content a moment ago, but opening for writing starts from nothing, so the
    // reported length is 0.
    EXPECT_EQ(rowLink.client->readInt(), 0u);
    rowLink.client->putInt(101).putInt(static_cast<uint32_t>(data.size())).putBytes(data.data(), data.size());
    rowLink.client->putInt(103).send();
    file->poll(0);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 1u);
    EXPECT_EQ(file->state, 0);
    EXPECT_EQ(rowConsole.text(), writingLines({32000, 32000, 17}));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 64017-byte strings.
    EXPECT_TRUE(readWholeFile(target) == data);
  }
}

TEST_F(FileServiceTest, WriteThenSeekOverwrites) {
  fs::path target = folder / "patched";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  link.client->putInt(101).putInt(6).putBytes("abcdef", 6);
  // Seeking to offset 2 and writing 2 bytes replaces c and d and leaves e and f in place: a later,
  // shorter upload does not cut the file off.
  link.client->putInt(102).putInt(2).putInt(101).putInt(2).putBytes("XY", 2).putInt(103).send();
  pollSent();
  // The reply has to be awaited before the file is read, because the new bytes get the target's
  // name at the 103.
  EXPECT_EQ(link.client->readInt(), 1u);
  EXPECT_EQ(readWholeFile(target), "abXYef");
}

// A download right after an upload ended reads every byte of it: nothing stays in the
// upload's write buffer.
TEST_F(FileServiceTest, ADownloadReadsWhatAnUploadJustSent) {
  fs::path target = folder / "shared";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  // 100000 bytes are three full chunks and a last one of 4000, the part most likely to be still in
  // a buffer when the upload ends.
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 5 + i / 301);
  link.client->putInt(101).putInt(static_cast<uint32_t>(data.size())).putBytes(data.data(), data.size()).send();
  link.client->putInt(103).send();
  pollSent();
  EXPECT_EQ(file()->state, 0);

  // The download uses a second connection and a second service, so it can see just what the first
  // one has handed over to the file.
  LoopbackPair reading;
  PluginService downloader("AtxServiceFile");
  auto* download = downloader.get<AtxServiceFile>();
  reading.client->putString(target.string()).putInt(1).send();
  download->open(reading.server.get(), nullptr);
  reading.server->flush();
  ASSERT_EQ(reading.client->readInt(), data.size());
  reading.client->putInt(100).putInt(static_cast<uint32_t>(data.size())).putInt(103).send();
  // Polls for about two seconds at most. The client starts reading after this loop, so until then
  // the reply has to wait in the connection's buffers.
  for (int i = 0; i < 2000 && download->state != 0; ++i) {
    download->poll(0);
    reading.server->flush();
    usleep(1000);
  }
  std::vector<uint8_t> got = reading.client->readBytes(data.size());
  EXPECT_TRUE(std::string(got.begin(), got.end()) == data);
  EXPECT_EQ(reading.client->readInt(), 1u);
}

// A connection that breaks inside a request: every complete chunk is kept, the cut one is
// not written, and the service closes the file and the connection at once, not after the
// read timeout (20 s here).
TEST_F(FileServiceTest, ConnectionBrokenInsideAnUpload) {
  // The timeout is a static member shared by all streams in the process, so it is put back before
  // the checks.
  int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 20000;
  fs::path target = folder / "partial";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  std::string data(50000, 'q');
  // Announces 100000 bytes and sends 50000: one full chunk of 32000, and 18000 bytes of a second
  // chunk that cannot be completed any more.
  link.client->putInt(101).putInt(100000).putBytes(data.data(), data.size()).send();
  link.client->closeNow();
  pollSent();
  // The limit of 3 seconds is far below the read timeout of 20 seconds, so a service that waited
  // for the timeout would still be open at the check of its state.
  pollUntilFinished(3000);
  TcpStream::readTimeoutMs = savedTimeout;
  EXPECT_EQ(file()->state, 0);
  EXPECT_NE(console.text().find(kPrefix + "the client left inside a request: the file is closed\n"), std::string::npos)
      << console.text();
  EXPECT_EQ(file()->file, nullptr);
  EXPECT_FALSE(fs::exists(target)) << "an upload without 103 leaves the name as it was";
  // Just the complete chunk is kept. The 18000 bytes of the cut one are missing from the partial
  // file and from the log.
  EXPECT_EQ(readWholeFile(target.string() + ".partial"), std::string(32000, 'q'));
  EXPECT_NE(console.text().find(writingLines({32000})), std::string::npos);
}

// A client that stops sending inside a request holds its own service for the read timeout,
// and nothing else: every poll returns at once.
TEST_F(FileServiceTest, StalledUploadEndsAtTheReadTimeout) {
  int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  fs::path target = folder / "stalled";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  // Ten bytes are announced and five sent, which leaves the service inside the request.
  link.client->putInt(101).putInt(10).putBytes("12345", 5).send();
  // Taken before the first poll, hence before the service can notice the silence. The measured
  // time therefore cannot come out shorter than the timeout.
  auto start = std::chrono::steady_clock::now();
  pollSent();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // After the first poll the service is still open and waiting. A quick return must not mean that
  // it gave the client up.
  EXPECT_EQ(file()->state, 1);
  pollUntilFinished();
  auto waited = std::chrono::steady_clock::now() - start;
  TcpStream::readTimeoutMs = savedTimeout;
  EXPECT_EQ(file()->state, 0);
  // The client gets the full 300 ms before it is dropped, and the connection is then closed along
  // with the file.
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_TRUE(link.client->closedByServer());
  EXPECT_EQ(readWholeFile(target), "");
  EXPECT_NE(console.text().find(kPrefix + "no more of the request for 300 ms: the file is closed\n"), std::string::npos)
      << console.text();
}

// Uploads under and over the file's buffer, ended in every way a connection ends but 103:
// what the service logged as written is in NAME.partial, the name is left as it was, and
// once the service has finished the file is closed.
TEST_F(FileServiceTest, EveryChunkTakenIsOnDiskHoweverTheConnectionEnds) {
  // Two of these end the connection from the client's side, one leaves it open but silent, and one
  // ends the service from the host's side while the client is still connected.
  enum class Ending { kClosedBetweenRequests, kReset, kSilentInsideARequest, kHostClosing };
  struct Row {
    const char* name;
    Ending ending;
  };
  const std::vector<Row> endings = {
      {"closed between requests without 103", Ending::kClosedBetweenRequests},
      {"reset", Ending::kReset},
      {"silent inside a request for the read timeout", Ending::kSilentInsideARequest},
      {"the host closing its window", Ending::kHostClosing},
  };
  int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  for (const Row& row : endings) {
    // 1000 bytes fit in one chunk, while 40000 are split into 32000 and 8000.
    for (size_t size : {size_t(1000), size_t(40000)}) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(size) + " bytes");
      ConsoleCapture rowConsole;
      LoopbackPair rowLink;
      PluginService rowService("AtxServiceFile");
      auto* upload = rowService.get<AtxServiceFile>();
      // The size and the ending are part of the name, so no case meets the target or the partial
      // file of another one.
      fs::path target = folder / ("upload" + std::to_string(size) + "_" + std::to_string(int(row.ending)));
      std::string data(size, '\0');
      // The pattern repeats every 23 bytes, which does not divide 32000, so a chunk that is lost
      // or written twice changes the content.
      for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 23);
      rowLink.client->putString(target.string()).putInt(2).send();
      upload->open(rowLink.server.get(), nullptr);
      rowLink.server->flush();
      ASSERT_EQ(rowLink.client->readInt(), 0u);
      rowLink.client->putInt(101).putInt(static_cast<uint32_t>(size)).putBytes(data.data(), size).send();
      std::vector<int> chunks = size > 32000 ? std::vector<int>{32000, int(size) - 32000} : std::vector<int>{int(size)};
      // The ending must not start before the log names all chunks. Otherwise bytes still on their
      // way could be lost with the connection, and the test would not be about what the service
      // claims to have written.
      for (int i = 0; i < 1000 && rowConsole.text() != writingLines(chunks); ++i) {
        upload->poll(0);
        usleep(1000);
      }
      ASSERT_EQ(rowConsole.text(), writingLines(chunks));

      switch (row.ending) {
        case Ending::kClosedBetweenRequests: rowLink.client->closeNow(); break;
        case Ending::kReset: {
          // Lingering with a time of zero makes the close reset the connection instead of ending
          // it in order, so the service meets an error and not a plain end of stream.
          linger abort{1, 0};
          setsockopt(rowLink.client->fd(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
          rowLink.client->closeNow();
          break;
        }
        // Starts a second request of 10 bytes and stops after 5. The connection stays open, so the
        // 300 ms read timeout has to end the session, and the 5 bytes must not show up in the
        // partial file.
        case Ending::kSilentInsideARequest: rowLink.client->putInt(101).putInt(10).putBytes("12345", 5).send(); break;
        // Called directly on the service, as no message from the client is involved.
        case Ending::kHostClosing: upload->closedown(); break;
      }
      // Allows about two seconds, well above the 300 ms that the silent case needs.
      for (int i = 0; i < 2000 && upload->state != 0; ++i) {
        upload->poll(0);
        usleep(1000);
      }
      EXPECT_EQ(upload->state, 0);
      EXPECT_EQ(upload->file, nullptr) << "the file is closed";
      EXPECT_FALSE(fs::exists(target)) << "an upload without 103 leaves the name as it was";
      const std::string partial = target.string() + ".partial";
      // The partial file must equal the data sent: nothing that was logged is missing, and nothing
      // of an unfinished request is added.
      EXPECT_TRUE(readWholeFile(partial) == data) << readWholeFile(partial).size();
    }
  }
  TcpStream::readTimeoutMs = savedTimeout;
}

// A file held for writing is neither read nor written by a second service until it is
// closed, whatever name reaches it; readers share a file.
// One file service session of its own over a loopback pair, driven as the server does.
class FileSession {
 public:
  // The reply to the open request.
  uint32_t open(const std::string& name, int mode) {
    link_.client->putString(name).putInt(static_cast<uint32_t>(mode)).send();
    file()->open(link_.server.get(), nullptr);
    link_.server->flush();
    // A reply that does not come turns into 0xDEAD, which differs from the values the tests expect
    // (0, 1, a small length or kFailed), so it shows up as a failed comparison.
    return link_.client->readInt().value_or(0xDEAD);
  }
  void upload(const std::string& bytes) {
    link_.client->putInt(101).putInt(static_cast<uint32_t>(bytes.size())).putBytes(bytes.data(), bytes.size());
    // Commands are handled in order, so the arrival of this one byte proves that the upload before
    // it was taken. The byte's value is dropped. The read does not disturb the next upload: two
    // uploads in a row still give the joined bytes in the test of failing writes.
    link_.client->putInt(100).putInt(1).send();  // answered once the upload before it was taken
    pollUntil([&] { return link_.client->hasBytes(1); });
    link_.client->readBytes(1);
    FileStream::flushAll();  // as the host's loop does after each dispatch
  }
  std::string download(size_t count) {
    // Seeks to 0 first, so each download begins at the start of the file wherever the last command
    // left the position.
    link_.client->putInt(102).putInt(0).putInt(100).putInt(static_cast<uint32_t>(count)).send();
    pollUntil([&] { return link_.client->hasBytes(count); });
    auto bytes = link_.client->readBytes(count);
    return std::string(bytes.begin(), bytes.end());
  }
  // The reply to 103.
  uint32_t close() {
    link_.client->putInt(103).send();
    // Waits for the service to finish before reading its answer, which is 1 when a written file
    // took its name and 0 when a write failed.
    pollUntil([&] { return file()->state == 0; });
    return link_.client->readInt().value_or(0xDEAD);
  }
  // The client goes away without 103.
  void leave() {
    link_.client->closeNow();
    pollUntil([&] { return file()->state == 0; });
  }
  AtxServiceFile* file() { return service_.get<AtxServiceFile>(); }

 private:
  template <class Done>
  void pollUntil(Done done) {
    // Gives up quietly after about two seconds. The caller's read or the test's checks then show
    // that the condition was not met.
    for (int i = 0; i < 2000 && !done(); ++i) {
      file()->poll(0);
      link_.server->flush();
      usleep(1000);
    }
  }
  // Declared before the service so that it is destroyed after it: the service is opened on this
  // link's server end.
  LoopbackPair link_;
  PluginService service_{"AtxServiceFile"};
};

// A writer writes a new file beside the old one and gives it the name at its 103: readers
// of the old file are never disturbed, and nobody sees half a file.
TEST_F(FileServiceTest, ASaveReplacesTheFileWholeWhileOthersReadOrWriteIt) {
  const std::string shared = (folder / "shared").string();
  const bool links = makeLink(folder / "shared", folder / "alias");
  // One step of a row's script. A row lists them in the order they happen, which is how it says
  // who opened first and who closed last.
  enum class Step { kOpenReader, kOpenWriter, kOpenWriter2, kWrite, kWrite2, kClose, kClose2, kReaderReads, kLeave };
  struct Row {
    const char* why;
    std::vector<Step> steps;
    std::string after;      // the file's bytes at the end
    std::string readerSaw;  // what the reader read, when there is one
    std::string partial;    // shared.partial at the end ("": none)
    std::string writerName = "shared";
  };
  const std::string old = "0123456789";
  // In the row with two writers the second closes first and the first closes last, so abcd
  // remains. The second writer's text is longer than that, so a tail left over from it, or a mix
  // of the two, would be seen.
  const std::vector<Row> rows = {
      {"a reader keeps reading the file it opened",
       {Step::kOpenReader, Step::kOpenWriter, Step::kWrite, Step::kClose, Step::kReaderReads},
       "abcd",
       old,
       ""},
      {"a reader of a file being written reads the old one",
       {Step::kOpenWriter, Step::kWrite, Step::kOpenReader, Step::kReaderReads, Step::kClose},
       "abcd",
       old,
       ""},
      {"two writers: the last to close wins, whole",
       {Step::kOpenWriter, Step::kOpenWriter2, Step::kWrite, Step::kWrite2, Step::kClose2, Step::kClose},
       "abcd",
       "",
       ""},
      {"a writer that leaves without 103 keeps its bytes aside",
       {Step::kOpenWriter, Step::kWrite, Step::kLeave},
       old,
       "",
       "abcd"},
      {"a writer through a link writes through it",
       {Step::kOpenWriter, Step::kWrite, Step::kClose},
       "abcd",
       "",
       "",
       "alias"},
  };
  bool heldUnderWine = false;
  for (const Row& row : rows) {
    // The row through a link is left out where links cannot be made, and the test is reported as
    // skipped at its end, after the other rows have run.
    if (row.writerName == "alias" && !links) continue;
    // Wine refuses to rename over a file that another handle holds open, even one opened
    // sharing delete; whether Windows takes it is not known here.
    bool readerHolds = std::find(row.steps.begin(), row.steps.end(), Step::kOpenReader) != row.steps.end();
    if (underWine() && readerHolds) {
      heldUnderWine = true;
      continue;
    }
    SCOPED_TRACE(row.why);
    // Each row starts from the same content and mode, since the row before may have replaced the
    // file.
    writeWholeFile(shared, old);
    // Mode 0640 is not what a new file usually gets (0644 with the common umask of 022), so a
    // replacement that did not take over the old mode would be noticed.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A partial file left by an earlier row would otherwise be taken for this row's.
    fs::remove(shared + ".partial");
    FileSession reader, writer, writer2;
    std::string readerSaw;
    for (Step step : row.steps) {
      switch (step) {
        case Step::kOpenReader: ASSERT_EQ(reader.open(shared, 1), 10u); break;
        case Step::kOpenWriter: ASSERT_EQ(writer.open((folder / row.writerName).string(), 2), 0u); break;
        case Step::kOpenWriter2: ASSERT_EQ(writer2.open(shared, 2), 0u); break;
        case Step::kWrite: writer.upload("abcd"); break;
        case Step::kWrite2: writer2.upload("the second writer's"); break;
        case Step::kClose: EXPECT_EQ(writer.close(), 1u); break;
        case Step::kClose2: EXPECT_EQ(writer2.close(), 1u); break;
        case Step::kReaderReads: readerSaw = reader.download(10); break;
        case Step::kLeave: writer.leave(); break;
      }
      // Checked after the first writer's open and its write, before its close. A new row must not
      // put either step after a close that has replaced the file, because the old bytes are then
      // rightly gone.
      if (step == Step::kOpenWriter || step == Step::kWrite) {
        EXPECT_EQ(readWholeFile(shared), old) << "a file being written keeps its old bytes under its name";
      }
    }
    EXPECT_EQ(readWholeFile(shared), row.after);
    EXPECT_EQ(readerSaw, row.readerSaw);
    EXPECT_EQ(fs::exists(shared + ".partial") ? readWholeFile(shared + ".partial") : "", row.partial);
#ifndef _WIN32  // Windows files have no mode bits; their attributes are kept instead
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the old file's mode is kept";
#endif
    if (links) {
      EXPECT_TRUE(fs::is_symlink(folder / "alias")) << "the link stays a link";
    }
    // Counts names that contain .partial- with the dash. The plain .partial file that an abandoned
    // upload leaves does not match, so it is not counted as a stray.
    size_t strays = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      strays += entry.path().filename().string().find(".partial-") != std::string::npos;
    EXPECT_EQ(strays, 0u) << "no new file is left behind under a name of its own";
    if (reader.file()->state != 0) reader.close();
  }
  // The rows capture no console of their own, so the line from the writer that left is found in
  // the fixture's capture.
  EXPECT_NE(console.text().find(kPrefix + shared + " is left as it was: what was sent is in " + shared + ".partial\n"),
            std::string::npos)
      << console.text();
  // The skips stand at the end because they leave the test at once: here the rows that could run
  // have been checked already, and a failure among them still counts.
  if (heldUnderWine) GTEST_SKIP() << "under Wine the cases where a reader holds the file were left out";
  if (!links) GTEST_SKIP() << "this system makes no symbolic links: the case through a link was left out";
}

// A write that fails (here a disk that fills) is said with the system's
// words, the session's 103 answers 0, and the old file is kept.
TEST_F(FileServiceTest, AFailedWriteIsSaidAndThe103AnswersZero) {
  const std::string name = (folder / "saved").string();
  writeWholeFile(name, "old bytes");
  struct Row {
    const char* why;
    int64_t room;
    size_t size;
    uint32_t reply;
  };
  // Each size is uploaded in two halves. With room for 40000 bytes the first half of 50000 already
  // fails. With room for 600 the first 500 fit and the second half fails after 100 more. The last
  // row has room to spare and shows that the same steps succeed without the failure.
  const std::vector<Row> rows = {
      {"the disk fills inside the session", 40000, 100000, 0u},
      {"the disk fills on the second upload", 600, 1000, 0u},
      {"every write goes through", 1 << 30, 100000, 1u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ConsoleCapture rowConsole;
    // Makes writes fail with the "no space" error once this many bytes have been written, which
    // stands in for a full disk.
    fileio::failWritesAfter(row.room, ENOSPC);
    FileSession writer;
    ASSERT_EQ(writer.open(name, 2), 0u);
    std::string data(row.size, 'x');
    writer.upload(data.substr(0, row.size / 2));
    writer.upload(data.substr(row.size / 2));
    // The client learns of the failure from this answer: 0 says that the file did not take its
    // name.
    EXPECT_EQ(writer.close(), row.reply);
    // The setting belongs to the process and not to the session, so it is taken back before the
    // next row writes its files.
    fileio::failWritesAfter(0, 0);
    const std::string said = kPrefix + "writing " + name + " failed: " + std::strerror(ENOSPC) + "\n";
    if (row.reply == 1) {
      EXPECT_EQ(readWholeFile(name), data);
      EXPECT_EQ(rowConsole.text().find("failed"), std::string::npos) << rowConsole.text();
      continue;
    }
    EXPECT_EQ(readWholeFile(name), "old bytes");
    // What fitted before the failure is kept to the byte: for the second row 500 from the first
    // upload and 100 from the second.
    EXPECT_EQ(fs::file_size(name + ".partial"), static_cast<uintmax_t>(row.room));
    size_t at = rowConsole.text().find(said);
    EXPECT_NE(at, std::string::npos) << rowConsole.text();
    // Searches again from one past the first hit, so a second report of the same failure would be
    // found.
    EXPECT_EQ(rowConsole.text().find(said, at + 1), std::string::npos) << "said once";
    EXPECT_NE(rowConsole.text().find(kPrefix + name + " is left as it was: what was sent is in " + name + ".partial\n"),
              std::string::npos)
        << rowConsole.text();
  }
}

// How names are resolved beneath a root: on POSIX by the kernel in one call and by the walk
// (both are held to the same cases), on Windows by the opened handle's final path.
struct ResolutionForm {
  const char* name;
  // True forces the walk, false leaves the choice to the normal way of resolving.
  bool walk;
};
#ifdef _WIN32
const std::vector<ResolutionForm> kResolutionForms = {{"checked on the opened handle", false}};
// Does nothing, as there is a single form here. It lets the tests loop over the forms without a
// condition of their own.
void useForm(const ResolutionForm&) {}
#else
// The normal form must stay first: the tests go back to the front entry when they are done,
// because the switch applies to the whole process.
const std::vector<ResolutionForm> kResolutionForms = {{"resolved in one call", false}, {"resolved by the walk", true}};
void useForm(const ResolutionForm& form) { fileio::Beneath::walkOnly(form.walk); }
#endif

// With a file root only files inside it are served, judged after `..` and links are
// resolved; the rest is refused as a missing file is.
TEST_F(FileServiceTest, AFileRootKeepsTheServiceInsideIt) {
  fs::path root = folder / "root";
  fs::create_directories(root / "sub");
  writeWholeFile(root / "inside", "in");
  writeWholeFile(folder / "outside", "out");
  // The first argument is what the link points to, the second the link itself. The chain stops at
  // the first link that cannot be made, and then all rows through links are left out. Relative
  // targets such as link-in are resolved from the link's own folder, so they stay inside the root.
  const bool links = makeLink(folder / "outside", root / "link-out") &&
                     makeLink(folder / "nothing-yet", root / "dangling-out") &&
                     makeLink(root / "inside", root / "link-in") && makeLink(folder, root / "folder-out") &&
                     makeLink("link-in", root / "link-to-link") && makeLink(root / "sub", root / "folder-in") &&
                     makeLink("nothing", root / "dangling-in");
  struct Row {
    const char* why;
    std::string name;
    int mode;
    bool served;
    bool throughLink = false;
  };
  // The rows run once per form on the same tree. Writing through link-in sends no bytes and so
  // empties the inside file, and the rows that create files find them present the second time.
  // That is why a served row checks that the reply is not a refusal and does not check a length.
  // The dangling link inside the root is refused for writing although its target would be inside.
  const std::vector<Row> rows = {
      {"a file inside", (root / "inside").string(), 1, true},
      {"through a folder and back", (root / "sub" / ".." / "inside").string(), 1, true},
      {"a link that stays inside", (root / "link-in").string(), 1, true, true},
      {"a link that stays inside, written", (root / "link-in").string(), 2, true, true},
      {"a link to a link inside", (root / "link-to-link").string(), 1, true, true},
      {"a new file behind a folder link inside", (root / "folder-in" / "made").string(), 2, true, true},
      {"a new file inside", (root / "sub" / "new").string(), 2, true},
      {"climbing out with ..", (root / ".." / "outside").string(), 1, false},
      {"a path outside", (folder / "outside").string(), 1, false},
      {"a link out, read", (root / "link-out").string(), 1, false, true},
      {"a link out, written", (root / "link-out").string(), 2, false, true},
      {"a dangling link out, written", (root / "dangling-out").string(), 2, false, true},
      {"a dangling link inside, written", (root / "dangling-in").string(), 2, false, true},
      {"a file outside behind a folder link out", (root / "folder-out" / "outside").string(), 1, false, true},
      {"a new file behind a folder link out", (root / "folder-out" / "made").string(), 2, false, true},
      {"the folder above", (root / "..").string(), 1, false},
  };
  // Set for the whole process and removed after the loop, so that other tests are not confined to
  // this folder.
  setTestEnv("KIT_TWEAK_FILE_ROOT", root.string().c_str());
  for (const ResolutionForm& form : kResolutionForms)
    for (const Row& row : rows) {
      if (row.throughLink && !links) continue;
      SCOPED_TRACE(std::string(row.why) + ", " + form.name);
      useForm(form);
      ConsoleCapture rowConsole;
      LoopbackPair rowLink;
      PluginService rowService("AtxServiceFile");
      auto* guarded = rowService.get<AtxServiceFile>();
      rowLink.client->putString(row.name).putInt(static_cast<uint32_t>(row.mode)).send();
      guarded->open(rowLink.server.get(), nullptr);
      rowLink.server->flush();
      std::optional<uint32_t> reply = rowLink.client->readInt();
      if (row.served) {
        // Any length counts as served. The 103 that follows ends the session, so a written file
        // gets its name before the next row opens it.
        EXPECT_NE(reply, kFailed);
        EXPECT_EQ(guarded->state, 1);
        rowLink.client->putInt(103).send();
        for (int i = 0; i < 1000 && guarded->state != 0; ++i, usleep(1000)) guarded->poll(0);
        rowLink.server->flush();
        EXPECT_EQ(rowLink.client->readInt(), 1u) << "a written file takes its name";
      } else {
        EXPECT_EQ(reply, kFailed);
        // The refusal reads exactly like that for a missing file, so neither the reply nor the log
        // says that something exists outside the root.
        EXPECT_EQ(rowConsole.text(), kPrefix + "could not find file : " + row.name + "\n");
      }
    }
  useForm(kResolutionForms.front());
  unsetTestEnv("KIT_TWEAK_FILE_ROOT");
  if (links) {
    EXPECT_TRUE(fs::is_symlink(root / "link-in")) << "a link written through stays a link";
    EXPECT_EQ(readWholeFile(root / "inside"), "") << "the write through the link emptied the file inside";
  }
  EXPECT_EQ(readWholeFile(folder / "outside"), "out");
  // This is the target of the dangling link out, and the next check is for the file asked for
  // behind the folder link. Either one would mean that a refused write had created something
  // outside.
  EXPECT_FALSE(fs::exists(folder / "nothing-yet"));
  EXPECT_FALSE(fs::exists(folder / "made"));
  if (!links) GTEST_SKIP() << "this system makes no symbolic links: the cases through links were left out";
}

// A local process flips a link inside the root between a file inside and one outside while
// games open it for reading and writing: what is opened is always the file inside, and the
// one outside is never read, written or touched.
TEST_F(FileServiceTest, ALinkFlippedDuringRequestsNeverLeadsOutside) {
  const fs::path root = folder / "root";
  const fs::path outside = folder / "outside";
  const fs::path flip = root / "flip";
  fs::create_directories(root);
  writeWholeFile(root / "inside", "in");
  writeWholeFile(outside, "outside bytes");
  if (!makeLink(root / "inside", flip)) GTEST_SKIP() << "this system makes no symbolic links: no link to flip";
  // Catches a write that leaves the same bytes behind, which comparing the content would miss.
  const auto outsideWritten = fs::last_write_time(outside);
  setTestEnv("KIT_TWEAK_FILE_ROOT", root.string().c_str());
  // The flag and the counter are used by both threads, hence atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> flips{0};
  // A new link takes the name in one rename, as a local process would swap it.
  std::thread flipper([&] {
    const fs::path next = root / "flip.next";
    for (int i = 0; !stop; ++i) {
      // Errors go into this variable instead of being thrown, because an exception leaving the
      // thread would end the whole test program. A rename may fail while a request has the link in
      // use, and the next round simply tries again.
      std::error_code ignored;
      fs::remove(next, ignored);
      // Even rounds point the link at the file inside, odd rounds at the one outside.
      fs::create_symlink(i % 2 ? outside : root / "inside", next, ignored);
      fs::rename(next, flip, ignored);
      ++flips;
    }
  });
  constexpr int kRequests = 300;
  for (const ResolutionForm& form : kResolutionForms) {
    SCOPED_TRACE(form.name);
    useForm(form);
    int readsServed = 0, writesServed = 0, outsideRead = 0;
    for (int i = 0; i < kRequests; ++i) {
      FileSession reader;
      uint32_t length = reader.open(flip.string(), 1);
      // A refusal is a correct answer too, as the link may lead outside at that moment. It is just
      // not counted as served.
      if (length == kFailed) continue;
      ++readsServed;
      // The download asks for the length the service reported, so had the outside file been
      // opened, its bytes would come back and differ from "in".
      outsideRead += reader.download(length) != "in";
      reader.close();
    }
    for (int i = 0; i < kRequests; ++i) {
      FileSession writer;
      if (writer.open(flip.string(), 2) == kFailed) continue;
      writer.upload("in");  // the same bytes again: readers tell the file inside by them
      // Counts the writes that also took their name at the end, not those that merely opened.
      writesServed += writer.close() == 1u;
    }
    EXPECT_EQ(outsideRead, 0) << "of " << readsServed << " reads served";
    // Without this check the test would pass if every request were refused.
    EXPECT_GT(readsServed, 0) << "while the link led inside, it was served";
    EXPECT_GT(writesServed, 0);
  }
  stop = true;
  // The thread works inside the scratch folder and uses locals of this test, so it has to be over
  // before the checks and the cleanup.
  flipper.join();
  useForm(kResolutionForms.front());
  unsetTestEnv("KIT_TWEAK_FILE_ROOT");
  // More than 600 flips are required, so the link really changed while the requests ran and did
  // not stay on one target.
  EXPECT_GT(flips.load(), 2 * kRequests) << "the link flipped while the requests came";
  EXPECT_EQ(readWholeFile(outside), "outside bytes");
  EXPECT_EQ(fs::last_write_time(outside), outsideWritten);
  EXPECT_EQ(readWholeFile(root / "inside"), "in");
  // The scratch folder must hold just the two entries made above. A temporary or partial file
  // written beside the outside file would be a third.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_TRUE(entry.path() == root || entry.path() == outside) << entry.path() << " was made outside the root";
}

// Bytes of a large test file, cheap to make again on the other side of the connection.
uint8_t patternByte(uint64_t i) {
  // Makes one 64-bit word for each 8 bytes and picks byte i % 8 of it. The 1 is added because word
  // number 0 would otherwise give eight zero bytes. Each byte depends on its position alone, so
  // blocks can be made in any size and from any offset. Picking by shifts gives the same bytes on
  // any byte order.
  uint64_t x = (i / 8 + 1) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<uint8_t>(x >> (8 * (i % 8)));
}

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t count) {
  // Continues from the hash passed in, so hashing a file block by block gives the same result as
  // hashing it whole, whatever the block sizes. The multiplication wraps at 64 bits, which is well
  // defined for unsigned values.
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// Both sides of a comparison must start from this value, or equal bytes would give different
// checksums.
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;
// 300 MiB, or 314572800 bytes, which fits in the single 32-bit word that carries a length. It is a
// multiple of 1 << 20, and the transfer loops below rely on that because they handle whole blocks.
constexpr uint32_t kLargeSize = 300u << 20;

std::vector<uint8_t> patternBlock(uint64_t start, size_t count) {
  std::vector<uint8_t> block(count);
  for (size_t i = 0; i < count; ++i) block[i] = patternByte(start + i);
  return block;
}

uint64_t patternChecksum(uint64_t size) {
  uint64_t hash = kFnvStart;
  // Makes the expected bytes one block at a time, so the 300 MiB are not held in memory at once.
  // The min shortens the last block for sizes that are not a multiple of it.
  for (uint64_t at = 0; at < size; at += 1 << 20) {
    auto block = patternBlock(at, std::min<uint64_t>(1 << 20, size - at));
    hash = fnv1a(hash, block.data(), block.size());
  }
  return hash;
}

TEST_F(FileServiceTest, LargeDownloadArrivesUnchanged) {
  fs::path source = folder / "large";
  {
    // The enclosing braces close the stream, and so write out its buffer, before the service opens
    // the file.
    std::ofstream out(source, std::ios::binary);
    for (uint64_t at = 0; at < kLargeSize; at += 1 << 20) {
      auto block = patternBlock(at, 1 << 20);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
  }
  ASSERT_EQ(openWith(source.string(), 1), kLargeSize);
  uint64_t received = kFnvStart;
  bool complete = false;
  // The reading needs a thread of its own because the service sends from a poll on the test's
  // thread, and 300 MiB do not fit into the connection's buffers. The loop returns early on a
  // failed read, which leaves `complete` false.
  std::thread reader([&] {
    std::vector<uint8_t> block(1 << 20);
    for (uint64_t at = 0; at < kLargeSize; at += block.size())
      if (!link.client->readExactly(block.data(), block.size(), 20000)) return;
      else received = fnv1a(received, block.data(), block.size());
    complete = link.client->readInt(20000) == 1u;
  });
  // This thread just sends on the client while the other one just receives, so they use the two
  // directions of the connection separately.
  link.client->putInt(100).putInt(kLargeSize).putInt(103).send();
  pollSent();
  // After the join the plain variables filled by the thread can be read without a lock.
  reader.join();
  EXPECT_TRUE(complete);
  EXPECT_EQ(received, patternChecksum(kLargeSize));
}

TEST_F(FileServiceTest, LargeUploadArrivesUnchanged) {
  // With 32000 bytes to a chunk, 300 MiB make 9831 lines, the last for 12800 bytes.
  ConsoleCapture quiet;  // one line per chunk
  fs::path target = folder / "uploaded";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  // Sending has to happen beside the polling: the connection takes in more data as the service
  // reads, and the service reads on the test's thread. If a send fails, the thread returns without
  // the 103 and the checks below fail.
  std::thread writer([&] {
    WireClient& c = *link.client;
    c.putInt(101).putInt(kLargeSize).send();
    for (uint64_t at = 0; at < kLargeSize; at += 1 << 20) {
      auto block = patternBlock(at, 1 << 20);
      if (!c.sendAll(block.data(), block.size())) return;
    }
    c.putInt(103).send();
  });
  // Chunks are taken as they arrive, so the service is polled while the client sends.
  pollUntilFinished(60000);
  // Joined before the reply is read, so two threads do not use the client at the same time.
  writer.join();
  EXPECT_EQ(link.client->readInt(), 1u);
  ASSERT_EQ(fs::file_size(target), kLargeSize);
  std::ifstream in(target, std::ios::binary);
  uint64_t written = kFnvStart;
  std::vector<char> block(1 << 20);
  // A read that comes up short fails but still reports how many bytes it got, and the second
  // condition lets that last block be hashed. The read after it gets 0 bytes and ends the loop.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    written = fnv1a(written, reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(in.gcount()));
  EXPECT_EQ(written, patternChecksum(kLargeSize));
}

}  // namespace
