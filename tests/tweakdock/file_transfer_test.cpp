// The file service inside the tweak server, run by the host's loop: uploads are taken in
// whole chunks as they arrive, every byte taken is in the file before the loop waits, and
// large downloads arrive whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/loop.h"
#include "tests/support/console_capture.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire_client.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChunk = 32000;

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4099);
  return bytes;
}

// The service's lines for the chunks it wrote, in order.
std::vector<int> writtenChunks(const std::string& console) {
  const std::string line = "atxServiceFile: writing ";
  std::vector<int> chunks;
  for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1))
    chunks.push_back(std::stoi(console.substr(at + line.size())));
  return chunks;
}

// The new file a session writes beside its target until its 103; 0 when there is none.
uintmax_t partialSize(const fs::path& target) {
  const std::string prefix = target.filename().string() + ".partial-";
  for (const auto& entry : fs::directory_iterator(target.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return fs::file_size(entry.path());
  return 0;
}

class FileTransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ConsoleCapture console;
    app = startServer(0);
    if (app) port = app->mainWindow->listenSocket->getPort();
  }
  void SetUp() override { ASSERT_NE(app, nullptr); }
  void TearDown() override {
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  }

  // Rounds of the host's loop without the periodic update: only what the sockets report
  // runs the service. `afterRound` looks at each round's outcome.
  template <class Done, class AfterRound>
  static bool pumpMessagesUntil(Done done, AfterRound afterRound, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      kitloop::dispatchPending();
      TcpStream::flushAll();
      afterRound();
      if (done()) return true;
      kitloop::waitForMessages(5);
    }
    return false;
  }
  template <class Done>
  static bool pumpMessagesUntil(Done done) {
    return pumpMessagesUntil(done, [] {});
  }

  static AtxServer* app;
  static int port;
  ScratchFolder scratch;
};

AtxServer* FileTransferTest::app = nullptr;
int FileTransferTest::port = 0;

// Read and sent in large pieces, far past what the connection takes at once, a download
// arrives whole and in order.
TEST_F(FileTransferTest, ALargeDownloadArrivesWholeInOrder) {
  const std::string data = pattern(48u << 20);
  const fs::path source = scratch / "source";
  writeWholeFile(source, data);
  WireClient client(port);
  client.putInt(WireClient::tag("fil")).putString(source.string()).putInt(1);
  client.putInt(100).putInt(static_cast<uint32_t>(data.size())).putInt(103).send();
  std::atomic<bool> done{false};
  std::string received(data.size(), '\0');
  std::optional<uint32_t> tagReply, length, closeReply;
  std::thread reader([&] {
    tagReply = client.readInt(20000);
    length = client.readInt(20000);
    if (client.readExactly(received.data(), received.size(), 20000)) closeReply = client.readInt(20000);
    done = true;
  });
  EXPECT_TRUE(pumpUntil(
      app, [&] { return done.load(); }, 20000));
  reader.join();
  EXPECT_EQ(tagReply, 0u);
  EXPECT_EQ(length, data.size());
  EXPECT_TRUE(received == data);
  EXPECT_EQ(closeReply, 1u);
}

// However the client cuts an upload into commands, each chunk is taken whole and said
// once, and the file holds exactly what was sent.
TEST_F(FileTransferTest, AnUploadKeepsItsChunksAndLinesWhateverItsCommands) {
  struct Case {
    const char* name;
    size_t size;
    size_t perCommand;
    std::vector<int> chunks;
  };
  std::vector<int> thirtyTwoThousands(65, kChunk);
  auto withLast = [](std::vector<int> chunks, int last) {
    chunks.push_back(last);
    return chunks;
  };
  std::vector<int> fiftyThousands;
  for (int i = 0; i < 42; ++i) fiftyThousands.insert(fiftyThousands.end(), {kChunk, 18000});
  const std::vector<Case> cases = {
      {"one command", 65 * kChunk + 20017, 65 * kChunk + 20017, withLast(thirtyTwoThousands, 20017)},
      {"commands of 32000 bytes", 65 * kChunk + 20017, kChunk, withLast(thirtyTwoThousands, 20017)},
      {"commands of 50000 bytes", 42 * 50000, 50000, fiftyThousands},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    const std::string data = pattern(c.size);
    const fs::path target = scratch / "upload";
    WireClient client(port);
    std::optional<uint32_t> tagReply, length, closeReply;
    std::atomic<bool> done{false};
    std::thread writer([&] {
      client.putInt(WireClient::tag("fil")).putString(target.string()).putInt(2).send();
      for (size_t at = 0; at < data.size(); at += c.perCommand) {
        const size_t count = std::min(c.perCommand, data.size() - at);
        client.putInt(101).putInt(static_cast<uint32_t>(count)).putBytes(data.data() + at, count).send();
      }
      client.putInt(103).send();
      tagReply = client.readInt(20000);
      length = client.readInt(20000);
      closeReply = client.readInt(20000);
      done = true;
    });
    EXPECT_TRUE(pumpMessagesUntil([&] { return done.load(); }));
    writer.join();
    EXPECT_EQ(tagReply, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(closeReply, 1u);
    EXPECT_EQ(writtenChunks(console.text()), c.chunks);
    EXPECT_TRUE(readWholeFile(target) == data);
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  }
}

// Chunks gather in the file's buffer for large writes, yet after every round of the loop
// the file holds every chunk taken so far: nothing waits in memory while the host sleeps.
TEST_F(FileTransferTest, EveryChunkTakenIsInTheFileBeforeTheLoopWaits) {
  ConsoleCapture console;
  constexpr int kChunks = 100;
  const std::string data = pattern(kChunks * kChunk);
  const fs::path target = scratch / "upload";
  WireClient client(port);
  client.putInt(WireClient::tag("fil")).putString(target.string()).putInt(2).send();
  std::thread writer([&] {
    for (size_t at = 0; at < data.size(); at += kChunk)
      client.putInt(101).putInt(kChunk).putBytes(data.data() + at, kChunk).send();
  });
  int rounds = 0;
  int behind = 0;
  auto taken = [&] { return static_cast<uintmax_t>(writtenChunks(console.text()).size()) * kChunk; };
  EXPECT_TRUE(pumpMessagesUntil([&] { return taken() == data.size(); },
                                [&] {
                                  ++rounds;
                                  if (partialSize(target) != taken()) ++behind;
                                }));
  writer.join();
  EXPECT_EQ(behind, 0) << "of " << rounds << " rounds, the file was behind what was taken";
  EXPECT_EQ(partialSize(target), data.size());
  client.putInt(103).send();
  EXPECT_EQ(awaitInt(app, client), 0u);  // the tag's reply
  EXPECT_EQ(awaitInt(app, client), 0u);  // the length
  EXPECT_EQ(awaitInt(app, client), 1u);
  EXPECT_TRUE(readWholeFile(target) == data);
}

}  // namespace
