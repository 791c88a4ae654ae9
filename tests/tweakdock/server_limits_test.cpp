// The tweak server's limits against real loopback connections: what all connections together
// may hold, and descriptions larger than a connection's usual buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/server_fixture.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/server/atxservicefile.h"

namespace {

constexpr uint32_t kEnd = 0xFFFF;

class ServerLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app = startServer(0);
    if (app) port = app->mainWindow->listenSocket->getPort();
  }
  void SetUp() override {
    ASSERT_NE(app, nullptr);
    savedLimit = TcpStream::heldLimit;
  }
  void TearDown() override {
    TcpStream::heldLimit = savedLimit;
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  }

  static AtxServiceAge* editorOf(size_t index) {
    std::vector<AtxServiceAge*> found;
    for (CoreNode* s = app->mainWindow->services.Child(); s; s = s->Next())
      if (std::string(s->Name()) == "service : AgeEditor") found.push_back(static_cast<AtxServiceAge*>(s));
    return index < found.size() ? found[index] : nullptr;
  }

  // A game through the 'age' handshake, answered.
  std::unique_ptr<WireClient> connectGame() {
    auto game = std::make_unique<WireClient>(port);
    const int services = serviceCount(app);
    game->putInt(WireClient::tag("age")).send();
    EXPECT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == services + 1; }));
    EXPECT_EQ(game->readInt(), 0u);
    return game;
  }

  // The start of a node list with `entries` entries named by `nameBytes` bytes each.
  static void putEntries(WireClient& game, int entries, size_t nameBytes) {
    game.putInt(AGE_NODELIST).putString("objects");
    for (int i = 0; i < entries; ++i)
      game.putInt(AGE_NODE).putInt(i + 1).putString(std::string(nameBytes, 'a' + i % 26)).putInt(0).putInt(AGE_END);
  }

  // Sends on a thread of its own while the server is pumped: the server reads as it goes.
  static bool sendWhilePumping(WireClient& game) {
    bool sent = false, done = false;
    std::thread sender([&] {
      sent = game.send();
      done = true;
    });
    pumpUntil(
        app, [&] { return done; }, 60000);
    sender.join();
    return sent;
  }

  static int shownEntries(AtxServiceAge* game) {
    if (!game || !game->nodeList || !game->nodeList->hWnd) return -1;
    int count = 0;
    for (treeviewleaf* leaf = game->nodeList->nodeTree->root->firstChild(); leaf; leaf = leaf->nextLeaf()) ++count;
    return count;
  }

  static AtxServer* app;
  static int port;
  size_t savedLimit = 0;
};

AtxServer* ServerLimitsTest::app = nullptr;
int ServerLimitsTest::port = 0;

// Two unfinished descriptions past the limit: the larger goes, with a line saying why; the
// other is kept and, once finished, opens its list.
TEST_F(ServerLimitsTest, OverTheLimitTheConnectionHoldingTheMostIsDropped) {
  TcpStream::heldLimit = size_t(4) << 20;
  auto small = connectGame();
  auto large = connectGame();
  putEntries(*small, 3, 500000);
  ASSERT_TRUE(small->send());
  ASSERT_TRUE(pumpUntil(app, [] { return TcpStream::heldBytes() >= 1500000; }));

  ConsoleCapture console;
  putEntries(*large, 6, 1000000);
  EXPECT_TRUE(sendWhilePumping(*large)) << "the server read on until it dropped the holder";
  // The send may end in the system's buffers before the server reads past the limit.
  EXPECT_TRUE(pumpUntil(app, [&] { return large->closedByServer(0); }));
  EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 1; }));
  EXPECT_NE(console.text().find("was dropped: it held "), std::string::npos) << console.text();
  EXPECT_NE(console.text().find("when all connections held more than 4 MiB"), std::string::npos) << console.text();
  EXPECT_LE(TcpStream::heldBytes(), TcpStream::heldLimit);

  small->putInt(AGE_END).send();
  EXPECT_TRUE(pumpUntil(app, [] { return shownEntries(editorOf(0)) == 3; })) << "the smaller holder was kept";
  closeWindowsNamed("AgeWindowNodes");
  small->putInt(AGE_CLOSEDOWN).send();
}

// A description larger than 64 MiB, all of it sent, is read whole within the limit.
TEST_F(ServerLimitsTest, ADescriptionOfEightyMegabytesIsReadWhole) {
  auto game = connectGame();
  ConsoleCapture console;
  putEntries(*game, 80, 1000000);
  game->putInt(AGE_END);
  ASSERT_TRUE(sendWhilePumping(*game));
  EXPECT_TRUE(pumpUntil(
      app, [] { return shownEntries(editorOf(0)) == 80; }, 30000))
      << console.text();
  EXPECT_EQ(console.text().find("the connection is closed"), std::string::npos) << console.text();
  closeWindowsNamed("AgeWindowNodes");
  game->putInt(AGE_CLOSEDOWN).send();
}

// Peers that ask for large downloads and never read: what is queued for them all stays
// within half the limit, nobody is dropped for it, and a new client is answered meanwhile.
TEST_F(ServerLimitsTest, DownloadsToPeersThatDoNotReadStayWithinTheLimit) {
  TcpStream::heldLimit = size_t(8) << 20;
  ScratchFolder scratch;
  auto file = scratch / "ten";
  writeWholeFile(file, "0123456789");
  std::vector<std::unique_ptr<WireClient>> stuck;
  for (int i = 0; i < 6; ++i) {
    stuck.push_back(std::make_unique<WireClient>(port));
    stuck.back()->putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).putInt(100).putInt(64u << 20);
    ASSERT_TRUE(stuck.back()->send());
  }
  ASSERT_TRUE(pumpUntil(app, [&] {
    for (auto& peer : stuck)
      if (!peer->hasBytes(8)) return false;
    return serviceCount(app) == 6;
  }));
  for (int i = 0; i < 50; ++i) pumpOnce(app);
  EXPECT_LE(TcpStream::queuedOfAll(), TcpStream::heldLimit / 2 + AtxServiceFile::kChunkSize);
  EXPECT_EQ(serviceCount(app), 6) << "no download was dropped";

  WireClient next(port);
  next.putInt(WireClient::tag("app")).putString("next").send();
  EXPECT_TRUE(pumpUntil(app, [&] { return next.hasBytes(8); }));
  next.putInt(kEnd).send();
  stuck.clear();
}

// Downloads to peers that stopped reading cost the passes nothing while their queues stand
// still: such a download is visited when its peer takes some or its deadline comes, not
// in every pass, and a peer that reads still gets all of its own meanwhile.
TEST_F(ServerLimitsTest, DownloadsWaitingOnTheirPeersAreLeftOutOfThePasses) {
  ScratchFolder scratch;
  auto file = scratch / "ten";
  writeWholeFile(file, "0123456789");
  constexpr int kStuck = 4;
  std::vector<std::unique_ptr<WireClient>> stuck;
  for (int i = 0; i < kStuck; ++i) {
    stuck.push_back(std::make_unique<WireClient>(port));
    stuck.back()->putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).putInt(100).putInt(64u << 20);
    ASSERT_TRUE(stuck.back()->send());
  }
  auto downloads = [] {
    std::vector<atxService*> found;
    for (CoreNode* s = app->mainWindow->services.Child(); s; s = s->Next())
      if (std::string(s->Name()) == "service : FileAccess") found.push_back(static_cast<atxService*>(s));
    return found;
  };
  auto allWaitOnTheirPeers = [&] {
    std::vector<atxService*> found = downloads();
    if (found.size() != size_t(kStuck)) return false;
    for (atxService* download : found)
      if (auto* connection = dynamic_cast<TcpStream*>(download->stream);
          !connection || connection->queuedBytes() < size_t(AtxServiceFile::kQueueAhead))
        return false;
    return true;
  };
  ASSERT_TRUE(pumpUntil(app, allWaitOnTheirPeers, 20000));

  constexpr int kPasses = 200;
  int visitsAhead = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    pumpOnce(app);
    for (atxService* download : downloads()) visitsAhead += download->due ? 1 : 0;
    kitloop::waitForMessages(1);
  }
  // Every pass visited each of them before; a stray notice from the system may wake one.
  EXPECT_LE(visitsAhead, kPasses * kStuck / 10);
  EXPECT_EQ(serviceCount(app), kStuck) << "no download was dropped";
  EXPECT_LE(TcpStream::heldBytes(), TcpStream::heldLimit);

  const size_t wanted = size_t(16) << 20;
  WireClient reader(port);
  reader.putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).putInt(100);
  reader.putInt(static_cast<uint32_t>(wanted)).send();
  std::vector<char> received(wanted + 8);
  std::atomic<bool> done{false};
  bool whole = false;
  std::thread take([&] {
    whole = reader.readExactly(received.data(), received.size(), 20000);
    done = true;
  });
  EXPECT_TRUE(pumpUntil(
      app, [&] { return done.load(); }, 25000));
  take.join();
  EXPECT_TRUE(whole) << "both answer words and every byte asked for";
  reader.putInt(103).send();
  EXPECT_EQ(awaitInt(app, reader), 1u);
  stuck.clear();
}

}  // namespace
