// The file access service over real loopback connections: open requests, the four commands,
// their edge cases, broken connections and transfers of several hundred megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/tweakdock/service_fixture.h"
#include "tweakdock/atxservicefile.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFailed = 0xFFFFFFFF;
const std::string kPrefix = "atxServiceFile: ";

std::string writingLines(std::vector<int> chunks) {
  std::string lines;
  for (int c : chunks) lines += kPrefix + "writing " + std::to_string(c) + " bytes\n";
  return lines;
}

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadTweakdock());
    ASSERT_NE(service.get(), nullptr);
  }
  // A test that leaves the file open ends it the way a client does.
  void TearDown() override {
    if (file()->state == 0) return;
    link.client->putInt(103).send();
    pollUntilFinished();
  }

  // Sends the open request and runs the service's open, as the handshake does.
  std::optional<uint32_t> openWith(const std::string& name, int mode) {
    link.client->putString(name).putInt(static_cast<uint32_t>(mode)).send();
    file()->open(link.server.get(), nullptr);
    link.server->flush();
    return link.client->readInt();
  }
  // Runs polls until the service has read everything the client sent (or it finished).
  void pollSent() {
    for (int i = 0; i < 200 && file()->state != 0 && link.server->getPending() == 0; ++i) usleep(1000);
    file()->poll(0);
    link.server->flush();
  }
  // Polls as the periodic update does until the service finished (at most about 2 s).
  void pollUntilFinished() {
    for (int i = 0; i < 2000 && file()->state != 0; ++i) {
      file()->poll(0);
      link.server->flush();
      usleep(1000);
    }
  }
  AtxServiceFile* file() { return service.get<AtxServiceFile>(); }

  ConsoleCapture console;
  LoopbackPair link;
  PluginService service{"AtxServiceFile"};
  ScratchFolder scratch;
  const fs::path& folder = scratch.path();
};

TEST_F(FileServiceTest, OpenNamesTheServiceAndReportsTheLength) {
  writeWholeFile(folder / "ten", "0123456789");
  EXPECT_EQ(openWith((folder / "ten").string(), 1), 10u);
  EXPECT_STREQ(file()->Name(), "service : FileAccess");
  EXPECT_EQ(file()->state, 1);
  EXPECT_EQ(console.text(), "");
}

// Every row opens the same 10-byte file, sends its commands and 103 in one burst, and
// expects the bytes that come back before the reply 1 to command 103.
TEST_F(FileServiceTest, ReadCommandsInOneBurst) {
  struct Row {
    const char* name;
    std::vector<uint32_t> commands;
    std::string expected;
  };
  const std::string z(1, '\0');
  const std::vector<Row> rows = {
      {"whole file", {100, 10}, "0123456789"},
      {"two reads continue", {100, 3, 100, 4}, "0123456"},
      {"seek then read", {102, 6, 100, 3}, "678"},
      {"seek back", {100, 5, 102, 1, 100, 2}, "0123412"},
      {"past the end gives zeros", {102, 8, 100, 5}, "89" + z + z + z},
      {"zero and negative counts send nothing", {100, 0, 100, uint32_t(-5), 100, 1}, "0"},
      {"unknown command is skipped", {104, 100, 2}, "01"},
      {"an upload to a file opened for reading changes nothing", {100, 2, 101, 4, 0x41424344, 102, 0, 100, 10},
       "01" "0123456789"},
  };
  writeWholeFile(folder / "ten", "0123456789");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackPair rowLink;
    PluginService rowService("AtxServiceFile");
    auto* file = rowService.get<AtxServiceFile>();
    rowLink.client->putString((folder / "ten").string()).putInt(1);
    for (uint32_t c : row.commands) rowLink.client->putInt(c);
    rowLink.client->putInt(103).send();
    file->open(rowLink.server.get(), nullptr);
    file->poll(0);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 10u);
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
    rowLink.client->putInt(101).putInt(row.count).putBytes(upload.data(), upload.size());
    rowLink.client->putInt(100).putInt(10).putInt(103).send();
    file->open(rowLink.server.get(), nullptr);
    file->poll(0);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 10u);
    auto bytes = rowLink.client->readBytes(10);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    EXPECT_EQ(rowLink.client->readInt(), 1u);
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
    EXPECT_EQ(rowConsole.text(), kPrefix + "could not find file : " + row.name + "\n");
  }
  EXPECT_EQ(readWholeFile(folder / "there"), "abc");
}

TEST_F(FileServiceTest, WriteSplitsIntoChunksAndKeepsBytes) {
  for (int mode : {2, 3, -2}) {
    SCOPED_TRACE(mode);
    ConsoleCapture rowConsole;
    LoopbackPair rowLink;
    PluginService rowService("AtxServiceFile");
    auto* file = rowService.get<AtxServiceFile>();
    fs::path target = folder / ("out" + std::to_string(mode));
    writeWholeFile(target, "old content is dropped");
    std::string data(2 * 32000 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    rowLink.client->putString(target.string()).putInt(static_cast<uint32_t>(mode)).send();
    file->open(rowLink.server.get(), nullptr);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 0u);
    rowLink.client->putInt(101).putInt(static_cast<uint32_t>(data.size())).putBytes(data.data(), data.size());
    rowLink.client->putInt(103).send();
    file->poll(0);
    rowLink.server->flush();
    EXPECT_EQ(rowLink.client->readInt(), 1u);
    EXPECT_EQ(file->state, 0);
    EXPECT_EQ(rowConsole.text(), writingLines({32000, 32000, 17}));
    EXPECT_TRUE(readWholeFile(target) == data);
  }
}

TEST_F(FileServiceTest, WriteThenSeekOverwrites) {
  fs::path target = folder / "patched";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  link.client->putInt(101).putInt(6).putBytes("abcdef", 6);
  link.client->putInt(102).putInt(2).putInt(101).putInt(2).putBytes("XY", 2).putInt(103).send();
  pollSent();
  EXPECT_EQ(link.client->readInt(), 1u);
  EXPECT_EQ(readWholeFile(target), "abXYef");
}

// A second client downloads the file while the first one still has it open for its upload.
TEST_F(FileServiceTest, ADownloadReadsWhatAnUploadStillOpenHasSent) {
  fs::path target = folder / "shared";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 5 + i / 301);
  link.client->putInt(101).putInt(static_cast<uint32_t>(data.size())).putBytes(data.data(), data.size()).send();
  pollSent();
  EXPECT_EQ(file()->state, 1);

  LoopbackPair reading;
  PluginService downloader("AtxServiceFile");
  auto* download = downloader.get<AtxServiceFile>();
  reading.client->putString(target.string()).putInt(1).send();
  download->open(reading.server.get(), nullptr);
  reading.server->flush();
  ASSERT_EQ(reading.client->readInt(), data.size());
  reading.client->putInt(100).putInt(static_cast<uint32_t>(data.size())).putInt(103).send();
  for (int i = 0; i < 2000 && download->state != 0; ++i) {
    download->poll(0);
    reading.server->flush();
    usleep(1000);
  }
  std::vector<uint8_t> got = reading.client->readBytes(data.size());
  EXPECT_TRUE(std::string(got.begin(), got.end()) == data);
  EXPECT_EQ(reading.client->readInt(), 1u);
}

// The service finishes when its connection breaks inside a request: the file is closed with
// every complete chunk in it, the connection is closed, and the main window can remove it.
TEST_F(FileServiceTest, ConnectionBrokenInsideAnUpload) {
  fs::path target = folder / "partial";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  std::string data(50000, 'q');
  link.client->putInt(101).putInt(100000).putBytes(data.data(), data.size()).send();
  link.client->closeNow();
  pollSent();
  EXPECT_EQ(file()->state, 0);
  EXPECT_EQ(file()->file, nullptr);
  EXPECT_EQ(readWholeFile(target), std::string(32000, 'q'));
  EXPECT_NE(console.text().find(writingLines({32000})), std::string::npos);
}

// A client that stops sending inside a request holds the service for the read timeout only.
TEST_F(FileServiceTest, StalledUploadEndsAtTheReadTimeout) {
  int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  fs::path target = folder / "stalled";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  link.client->putInt(101).putInt(10).putBytes("12345", 5).send();
  pollSent();
  TcpStream::readTimeoutMs = savedTimeout;
  EXPECT_EQ(file()->state, 0);
  EXPECT_TRUE(link.client->closedByServer());
  EXPECT_EQ(readWholeFile(target), "");
}

// Bytes of a large test file, cheap to make again on the other side of the connection.
uint8_t patternByte(uint64_t i) {
  uint64_t x = (i / 8 + 1) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<uint8_t>(x >> (8 * (i % 8)));
}

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;
constexpr uint32_t kLargeSize = 300u << 20;

std::vector<uint8_t> patternBlock(uint64_t start, size_t count) {
  std::vector<uint8_t> block(count);
  for (size_t i = 0; i < count; ++i) block[i] = patternByte(start + i);
  return block;
}

uint64_t patternChecksum(uint64_t size) {
  uint64_t hash = kFnvStart;
  for (uint64_t at = 0; at < size; at += 1 << 20) {
    auto block = patternBlock(at, std::min<uint64_t>(1 << 20, size - at));
    hash = fnv1a(hash, block.data(), block.size());
  }
  return hash;
}

TEST_F(FileServiceTest, LargeDownloadArrivesUnchanged) {
  fs::path source = folder / "large";
  {
    std::ofstream out(source, std::ios::binary);
    for (uint64_t at = 0; at < kLargeSize; at += 1 << 20) {
      auto block = patternBlock(at, 1 << 20);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
  }
  ASSERT_EQ(openWith(source.string(), 1), kLargeSize);
  uint64_t received = kFnvStart;
  bool complete = false;
  std::thread reader([&] {
    std::vector<uint8_t> block(1 << 20);
    for (uint64_t at = 0; at < kLargeSize; at += block.size())
      if (!link.client->readExactly(block.data(), block.size(), 20000)) return;
      else received = fnv1a(received, block.data(), block.size());
    complete = link.client->readInt(20000) == 1u;
  });
  link.client->putInt(100).putInt(kLargeSize).putInt(103).send();
  pollSent();
  reader.join();
  EXPECT_TRUE(complete);
  EXPECT_EQ(received, patternChecksum(kLargeSize));
}

TEST_F(FileServiceTest, LargeUploadArrivesUnchanged) {
  ConsoleCapture quiet;  // one line per chunk
  fs::path target = folder / "uploaded";
  ASSERT_EQ(openWith(target.string(), 2), 0u);
  std::thread writer([&] {
    WireClient& c = *link.client;
    c.putInt(101).putInt(kLargeSize).send();
    for (uint64_t at = 0; at < kLargeSize; at += 1 << 20) {
      auto block = patternBlock(at, 1 << 20);
      if (!c.sendAll(block.data(), block.size())) return;
    }
    c.putInt(103).send();
  });
  pollSent();
  writer.join();
  pollUntilFinished();
  EXPECT_EQ(link.client->readInt(), 1u);
  ASSERT_EQ(fs::file_size(target), kLargeSize);
  std::ifstream in(target, std::ios::binary);
  uint64_t written = kFnvStart;
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    written = fnv1a(written, reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(in.gcount()));
  EXPECT_EQ(written, patternChecksum(kLargeSize));
}

}  // namespace
