// The tweak server end to end: its window, the handshake of every tag, client records,
// file clients, finishing services and closing, against real loopback connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/system.h"
#include "kitwin_test.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/server_fixture.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/server/atxservice.h"

namespace {

constexpr uint32_t kAgeTag = 0x61676500;
constexpr uint32_t kEnd = 0xFFFF;

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ConsoleCapture console;
    app = startServer(0);
    if (app) port = app->mainWindow->listenSocket->getPort();
    creationLines = new std::string(console.text());
  }
  void SetUp() override {
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(listed(app).empty());
  }
  // Every test leaves the list as it found it.
  void TearDown() override {
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
    SendMessageA(app->mainWindow->hWnd, WM_COMMAND, kCmdForgetEndedRecords, 0);
  }

  // Until each service's connection holds at least its count of bytes, in the order of the
  // list, without letting the server run.
  static bool awaitArrived(const std::vector<int>& counts) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
      bool all = true;
      CoreNode* s = app->mainWindow->services.Child();
      for (int count : counts) {
        all = all && s && static_cast<atxService*>(s)->stream->getPending() >= count;
        s = s ? s->Next() : nullptr;
      }
      if (all) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      kitloop::waitForMessages(0);  // the wait takes in what arrived; nothing is dispatched
    }
  }

  static AtxServer* app;
  static int port;
  static std::string* creationLines;
};

AtxServer* ServerTest::app = nullptr;
int ServerTest::port = 0;
std::string* ServerTest::creationLines = nullptr;

TEST_F(ServerTest, OpensItsWindowWithTheClientList) {
  AtxServerWindow* window = app->mainWindow;
  EXPECT_EQ(nodeMgr.findNode("AtxServer", nullptr), window);
  EXPECT_EQ(window->app, app);
  EXPECT_TRUE(IsWindowVisible(window->hWnd));
  char title[64] = "";
  GetWindowTextA(window->hWnd, title, sizeof title);
  EXPECT_STREQ(title, "AtxServer");
  EXPECT_EQ(window->frame, RectArea(690, 312, 1260, 518));
  EXPECT_EQ(window->clientList->frame.width(), 165);

  treeviewleaf* entry = clientsEntry(app);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->Name(), "Client applications");
  EXPECT_TRUE(entry->expanded);
  EXPECT_TRUE(entry->plain);
  EXPECT_EQ(entry->nextLeaf(), nullptr);
  EXPECT_STREQ(window->services.Name(), "services");

  char created[64];
  std::snprintf(created, sizeof created, "tweakdock: created window = %08x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(window->hWnd)));
  std::string host = std::string("tweakdock: Local host name is : '") + gsys.getHostName() + "'\n";
  EXPECT_NE(creationLines->find(created + host), std::string::npos) << *creationLines;
}

// 'app': 0 and 1, then the name; listed; a click sends 'age'; 0xFFFF ends it.
TEST_F(ServerTest, ClientApplicationRecord) {
  WireClient client(port);
  ASSERT_TRUE(appHandshake(app, client, "tester"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app) == std::vector<std::string>{"client : tester"}; }));

  POINT label = clientLabel(0);
  clickList(app, label.x, label.y);
  EXPECT_EQ(awaitInt(app, client), kAgeTag);
  Stream* record = static_cast<atxService*>(app->mainWindow->services.Child())->stream;
  EXPECT_TRUE(nothingSentBefore(record, client)) << "one click, one 'age'";
  clickList(app, 40, 8);  // "Client applications" itself
  EXPECT_TRUE(nothingSentBefore(record, client));

  // Any other value is dropped; everything pending is read, past the end.
  client.putInt(5).putInt(kEnd).putInt(7).send();
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).empty(); }));
  EXPECT_EQ(serviceCount(app), 0);
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerTest, LongClientNamesAreCut) {
  WireClient client(port);
  ASSERT_TRUE(appHandshake(app, client, std::string(1000, 'n')));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 1; }));
  EXPECT_EQ(listed(app)[0], "client : " + std::string(255 - 9, 'n'));
  client.putInt(kEnd).send();
}

// 'fil' with its request right behind the tag: served while listed, removed after 103.
TEST_F(ServerTest, FileClient) {
  ScratchFolder scratch;
  auto file = scratch / "ten";
  writeWholeFile(file, "0123456789");
  WireClient client(port);
  client.putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).send();
  EXPECT_EQ(awaitInt(app, client), 0u);
  EXPECT_EQ(awaitInt(app, client), 10u);
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app) == std::vector<std::string>{"service : FileAccess"}; }));
  POINT label = clientLabel(0);
  clickList(app, label.x, label.y);  // a running service does not react
  EXPECT_TRUE(nothingSentBefore(static_cast<atxService*>(app->mainWindow->services.Child())->stream, client));

  client.putInt(102).putInt(4).putInt(100).putInt(3).send();
  auto bytes = awaitBytes(app, client, 3);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "456");
  client.putInt(103).send();
  ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  EXPECT_EQ(client.readInt(), 1u);
  EXPECT_TRUE(client.closedByServer());
  EXPECT_TRUE(listed(app).empty());
}

TEST_F(ServerTest, FileClientWithAMissingFile) {
  ConsoleCapture console;
  WireClient client(port);
  client.putInt(WireClient::tag("fil")).putString("/no/such/file").putInt(1).send();
  EXPECT_EQ(awaitInt(app, client), 0u);
  EXPECT_EQ(awaitInt(app, client), 0xFFFFFFFFu);
  EXPECT_TRUE(client.closedByServer());
  ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  EXPECT_NE(console.text().find("atxServiceFile: could not find file : /no/such/file\n"), std::string::npos);
}

TEST_F(ServerTest, UnknownTagsAreRefusedAndClosed) {
  struct Row {
    const char* letters;
    uint32_t tag;
  };
  const std::vector<Row> rows = {
      {"xyz", WireClient::tag("xyz")},
      {"APP", WireClient::tag("APP")},         // tags are case-sensitive
      {"fil", WireClient::tag("fil") | 0x01},  // the low byte counts
      {"ag", WireClient::tag("ag\0")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.letters);
    ConsoleCapture console;
    WireClient client(port);
    client.putInt(row.tag).send();
    ASSERT_TRUE(pumpUntil(app, [&] { return console.text().find("unknown service") != std::string::npos; }));
    EXPECT_EQ(client.readInt(), kEnd);
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(console.text(), std::string("tweakdock: unknown service '") + row.letters + "', not adding\n");
    EXPECT_EQ(serviceCount(app), 0);
  }
}

// Services that finish in the same pass are all removed in it, the first poll included.
TEST_F(ServerTest, ServicesFinishingInOnePass) {
  WireClient first(port), second(port);
  ASSERT_TRUE(appHandshake(app, first, "first"));
  ASSERT_TRUE(appHandshake(app, second, "second"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 2; }));
  first.putInt(kEnd).send();
  second.putInt(9).putInt(kEnd).send();
  ASSERT_TRUE(awaitArrived({4, 8})) << "the clients' words never reached the server";
  app->appUpdate();  // one pass, no messages
  EXPECT_TRUE(listed(app).empty());
  EXPECT_EQ(serviceCount(app), 0);
  EXPECT_TRUE(first.closedByServer());
  EXPECT_TRUE(second.closedByServer());
}

// A client that stalls in its handshake holds nobody, and is dropped, never listed, once
// its name has not come for the read timeout.
TEST_F(ServerTest, StalledHandshakeIsDropped) {
  int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  auto start = std::chrono::steady_clock::now();
  WireClient stalled(port);
  stalled.putInt(WireClient::tag("app")).send();  // and no name
  WireClient next(port);
  ASSERT_TRUE(appHandshake(app, next, "next"));
  bool served = pumpUntil(app, [] { return listed(app) == std::vector<std::string>{"client : next"}; });
  auto servedAfter = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(stalled.readInt(), 0u);
  EXPECT_EQ(stalled.readInt(), 1u);
  bool dropped = pumpUntil(app, [&] { return stalled.closedByServer(0); });
  auto droppedAfter = std::chrono::steady_clock::now() - start;
  TcpStream::readTimeoutMs = savedTimeout;
  ASSERT_TRUE(served);
  EXPECT_LT(servedAfter, std::chrono::milliseconds(300));
  EXPECT_TRUE(dropped);
  EXPECT_GE(droppedAfter, std::chrono::milliseconds(300));
  EXPECT_EQ(listed(app), std::vector<std::string>{"client : next"});
  next.putInt(kEnd).send();
}

// One slow peer per row sends its message a byte at a time. Halfway a new client connects
// and must be answered within a tenth of the read timeout; once all of the slow message has
// come it is handled as a message sent at once would be.
TEST_F(ServerTest, ASlowPeerHoldsNobody) {
  KeptMemory kept;  // the AGE rows' lists and views are kept by design
  int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 20000;
  ScratchFolder scratch;
  writeWholeFile(scratch / "ten", "0123456789");
  const std::string chunk(300, 'c');
  struct Row {
    const char* what;
    std::function<void(WireClient&)> message;
    std::function<bool(WireClient&)> handled;
  };
  auto viewOpen = [] { return nodeMgr.findNode("AgeView - slow view", nullptr) != nullptr; };
  const std::vector<Row> rows = {
      {"an application's name", [](WireClient& c) { c.putInt(WireClient::tag("app")).putString("slowpoke"); },
       [](WireClient& c) {
         bool listedNow = listed(app) == std::vector<std::string>{"client : slowpoke"};
         if (listedNow) c.putInt(kEnd).send();
         return listedNow;
       }},
      {"a file request",
       [&](WireClient& c) { c.putInt(WireClient::tag("fil")).putString((scratch / "ten").string()).putInt(1); },
       [](WireClient& c) {
         if (!c.hasBytes(8)) return false;
         bool answered = c.readInt() == 0u && c.readInt() == 10u;
         c.putInt(103).send();
         return answered;
       }},
      {"an upload's chunk",
       [&](WireClient& c) {
         c.putInt(WireClient::tag("fil")).putString((scratch / "up").string()).putInt(2);
         c.putInt(101).putInt(static_cast<uint32_t>(chunk.size())).putBytes(chunk.data(), chunk.size()).putInt(103);
       },
       [&](WireClient& c) { return c.hasBytes(12) && readWholeFile(scratch / "up") == chunk; }},
      {"an AGE view",
       [](WireClient& c) {
         c.putInt(WireClient::tag("age")).putInt(AGE_VIEW).putString("slow view").putInt(5);
         c.putInt(AGE_SECTION).putInt(1).putString("S").putInt(AGE_GROUP).putString("G");
         c.putInt(AGE_EDITOR)
             .putString("speed")
             .putInt(AGE_TYPE_INT)
             .putInt(7)
             .putInt(5)
             .putInt(0)
             .putInt(10)
             .putInt(100);
         c.putInt(AGE_LABEL).putString("note").putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
         c.putInt(AGE_END);  // the service's own end
       },
       [&](WireClient&) { return viewOpen(); }},
      {"an AGE node list",
       [](WireClient& c) {
         c.putInt(WireClient::tag("age")).putInt(AGE_NODELIST).putString("objects");
         c.putInt(AGE_NODE).putInt(1).putString("first").putInt(0).putInt(AGE_END);
         c.putInt(AGE_NODE).putInt(2).putString("second").putInt(0).putInt(AGE_END).putInt(AGE_END);
       },
       [](WireClient& c) {
         auto* list = static_cast<UIWindow*>(nodeMgr.findNode("AgeWindowNodes", nullptr));
         if (list) c.putInt(AGE_CLOSEDOWN).send();
         return list != nullptr;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WireClient slow(port);
    row.message(slow);
    std::vector<uint8_t> bytes = slow.takeQueued();
    size_t half = bytes.size() / 2;
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_TRUE(slow.sendAll(&bytes[i], 1));
      pumpOnce(app);
      if (i != half) continue;
      WireClient probe(port);
      auto before = std::chrono::steady_clock::now();
      EXPECT_TRUE(appHandshake(app, probe, "probe"));
      EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2000));
      probe.putInt(kEnd).send();
    }
    EXPECT_TRUE(pumpUntil(app, [&] { return row.handled(slow); }));
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  }
  TcpStream::readTimeoutMs = savedTimeout;
}

// A client that goes away without 0xFFFF keeps its record until it is told to end; its
// connection stays quiet and costs nothing of the others.
TEST_F(ServerTest, ClientClosingWithoutEndKeepsItsRecord) {
  auto gone = std::make_unique<WireClient>(port);
  ASSERT_TRUE(appHandshake(app, *gone, "gone"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 1; }));
  const int open = openDescriptors();
  gone.reset();
  // Both ends' descriptors go: the client's here, the server's once it saw the end. Where
  // the system counts none, the server's own socket is looked at.
  if (open >= 0) EXPECT_TRUE(pumpUntil(app, [&] { return openDescriptors() <= open - 2; })) << openDescriptors() - open;
  else EXPECT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == 0; })) << "the server kept its connection";
  // The server takes the next client only after it has dispatched what came before it, the
  // end of the first connection included.
  WireClient next(port);
  ASSERT_TRUE(appHandshake(app, next, "next"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 2; }));
  EXPECT_EQ(listed(app), (std::vector<std::string>{"client : gone", "client : next"}));
  next.putInt(kEnd).send();
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 1; }));
  EXPECT_EQ(listed(app), std::vector<std::string>{"client : gone"});
  EXPECT_EQ(serviceCount(app), 0) << "an ended record is no running service";
}

// Clients that leave without 0xFFFF cost nothing once gone: none of them is a service any
// more, and the list keeps the newest 200 of them.
TEST_F(ServerTest, ClientsThatLeaveWithoutAWordLeaveOnlyTheNewest200Entries) {
  WireClient first(port);  // the layer takes what it keeps for its own use on a first client
  ASSERT_TRUE(appHandshake(app, first, "first"));
  first.putInt(kEnd).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return listed(app).empty(); }));
  const int open = openDescriptors();
  const int leaving = 230;
  for (int i = 0; i < leaving; ++i) {
    auto client = std::make_unique<WireClient>(port);
    std::string name = "c";  // appended, not "c" + ...: GCC 12 at -O3 warns of an overlap that cannot be
    name += std::to_string(i);
    ASSERT_TRUE(appHandshake(app, *client, name));
    ASSERT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == 1; })) << i;
    client.reset();
    ASSERT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == 0; })) << i;
  }
  std::vector<std::string> expected;
  for (int i = leaving - 200; i < leaving; ++i) expected.push_back("client : c" + std::to_string(i));
  EXPECT_EQ(listed(app), expected);
  if (open >= 0) {
    EXPECT_TRUE(pumpUntil(app, [&] { return openDescriptors() <= open; })) << openDescriptors() - open;
  }
  WireClient live(port);
  ASSERT_TRUE(appHandshake(app, live, "live"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 201; }));
  EXPECT_EQ(listed(app).back(), "client : live");
  live.putInt(kEnd).send();
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 200; }));
}

// Pixels of the first client's label: how many are black, how many the grey of an ended one.
// The first client's label: how many pixels its text inks (darker than the list's face)
// and the darkest of them. Glyphs are anti-aliased, so only the darkest pixel is the text's
// own colour.
struct LabelInk {
  int inked = 0;
  int darkest = 255;
};

LabelInk firstLabelInk(AtxServer* server) {
  pumpOnce(server);  // the repaint
  HWND list = server->mainWindow->clientList->hWnd;
  LabelInk ink;
  for (int y = 18; y < 31; ++y) {
    for (int x = 48; x < 110; ++x) {
      const COLORREF c = KitTestClientPixel(list, x, y);
      if (GetRValue(c) >= 160) continue;
      ++ink.inked;
      ink.darkest = std::min<int>(ink.darkest, GetRValue(c));
    }
  }
  return ink;
}

// A record whose connection ended stays listed, drawn grey; a click on it sends nothing.
TEST_F(ServerTest, ARecordWhoseConnectionEndedIsGreyAndIgnoresClicks) {
  auto leaving = std::make_unique<WireClient>(port);
  ASSERT_TRUE(appHandshake(app, *leaving, "leaving"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 1; }));
  EXPECT_GT(firstLabelInk(app).inked, 20);
  EXPECT_EQ(firstLabelInk(app).darkest, 0) << "a live record is drawn black";
  leaving.reset();
  ASSERT_TRUE(pumpUntil(app, [&] { return firstLabelInk(app).darkest > 0; })) << "still drawn as live";
  EXPECT_EQ(firstLabelInk(app).darkest, 128) << "drawn grey";
  EXPECT_GT(firstLabelInk(app).inked, 20);
  EXPECT_EQ(serviceCount(app), 0) << "the ended record was released; its entry stays";
  ConsoleCapture console;
  POINT label = clientLabel(0);
  clickList(app, label.x, label.y);
  EXPECT_EQ(listed(app), std::vector<std::string>{"client : leaving"});
  EXPECT_EQ(console.text(), "");
}

// Reads every byte that has come, without waiting.
size_t takeArrived(WireClient& client, std::vector<uint8_t>& into) {
  uint8_t chunk[65536];
  size_t took = 0;
  for (;;) {
    const long n = receiveNow(client.fd(), chunk, sizeof chunk);
    if (n <= 0) return took;
    into.insert(into.end(), chunk, chunk + n);
    took += static_cast<size_t>(n);
  }
}

// With the read timeout long, a new client is answered within a tenth of it while many
// silent connections wait and a download goes to a peer that does not read it; the
// download then arrives whole and in order once the peer reads.
TEST_F(ServerTest, ANewClientIsAnsweredWhileSilentAndNonReadingPeersStay) {
  const int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 20000;
  ScratchFolder scratch;
  auto file = scratch / "ten";
  writeWholeFile(file, "0123456789");
  std::vector<std::unique_ptr<WireClient>> silent;
  for (int i = 0; i < 150; ++i) silent.push_back(std::make_unique<WireClient>(port));
  WireClient downloader(port);
  constexpr uint32_t kDownload = 32u << 20;
  downloader.putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).putInt(100).putInt(kDownload).send();
  ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 1; }));

  WireClient next(port);
  next.putInt(WireClient::tag("app")).putString("next").send();
  const bool answered = pumpUntil(
      app, [&] { return next.hasBytes(8); }, TcpStream::readTimeoutMs / 10);
  EXPECT_TRUE(answered) << "a silent or non-reading peer held the server";
  EXPECT_EQ(next.readInt(0), 0u);
  EXPECT_EQ(next.readInt(0), 1u);

  std::vector<uint8_t> got;
  EXPECT_TRUE(pumpUntil(
      app,
      [&] {
        takeArrived(downloader, got);
        return got.size() >= 8 + kDownload;
      },
      20000));
  TcpStream::readTimeoutMs = savedTimeout;
  ASSERT_EQ(got.size(), 8 + kDownload);
  const std::vector<uint8_t> head = {0, 0, 0, 0, 0, 0, 0, 10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin())) << "the replies and the file's bytes come first";
  EXPECT_EQ(std::count(got.begin() + 18, got.end(), 0), static_cast<long>(kDownload - 10))
      << "then the zeros past its end";
  downloader.putInt(103).send();
  EXPECT_EQ(awaitInt(app, downloader), 1u);
  next.putInt(kEnd).send();
}

atxService* fileService(AtxServer* server) {
  for (CoreNode* node = server->mainWindow->services.Child(); node; node = node->Next())
    if (std::string(static_cast<atxService*>(node)->Name()) == "service : FileAccess")
      return static_cast<atxService*>(node);
  return nullptr;
}

// A download larger than a connection's whole write queue, to a peer that never reads, is
// sent only as the peer takes it: the new client's answer and the download's start both come
// within a tenth of the read timeout.
TEST_F(ServerTest, ADownloadLargerThanTheQueueHoldsNobody) {
  const int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 20000;
  ScratchFolder scratch;
  auto file = scratch / "ten";
  writeWholeFile(file, "0123456789");
  auto stuck = std::make_unique<WireClient>(port);
  stuck->putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).send();
  ASSERT_TRUE(pumpUntil(app, [] { return fileService(app) != nullptr; }));
  auto* connection = static_cast<TcpStream*>(fileService(app)->stream);

  WireClient next(port);
  next.putInt(WireClient::tag("app")).putString("next").send();
  stuck->putInt(100).putInt(128u << 20).send();
  const auto start = std::chrono::steady_clock::now();
  const bool served = pumpUntil(
      app, [&] { return next.hasBytes(8) && connection->queuedBytes() > 0; }, TcpStream::readTimeoutMs / 10);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  TcpStream::readTimeoutMs = savedTimeout;
  EXPECT_TRUE(served);
  EXPECT_LT(took.count(), 2000) << "the non-reading peer held the server";
  EXPECT_EQ(next.readInt(0), 0u);
  EXPECT_EQ(next.readInt(0), 1u);
  EXPECT_EQ(stuck->readInt(0), 0u);
  EXPECT_EQ(stuck->readInt(0), 10u);
  stuck.reset();
  next.putInt(kEnd).send();
}

// Byte i of a test file.
uint8_t patternByte(size_t i) { return static_cast<uint8_t>(i * 131 + (i >> 9)); }

// A download of several megabytes goes out over many polls, and the replies to the commands
// behind it follow it in order.
TEST_F(ServerTest, ADownloadOfSeveralMegabytesArrivesWholeAndInOrder) {
  constexpr uint32_t kSize = 6u << 20, kPast = 1000, kSeek = 1000, kAgain = 70000;
  ScratchFolder scratch;
  auto file = scratch / "six";
  std::string content(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) content[i] = static_cast<char>(patternByte(i));
  writeWholeFile(file, content);
  WireClient client(port);
  client.putInt(WireClient::tag("fil")).putString(file.string()).putInt(1);
  client.putInt(100).putInt(kSize + kPast).putInt(102).putInt(kSeek).putInt(100).putInt(kAgain).putInt(103).send();

  std::vector<uint8_t> expected = {0,
                                   0,
                                   0,
                                   0,
                                   static_cast<uint8_t>(kSize >> 24),
                                   static_cast<uint8_t>(kSize >> 16),
                                   static_cast<uint8_t>(kSize >> 8),
                                   static_cast<uint8_t>(kSize)};
  expected.insert(expected.end(), content.begin(), content.end());
  expected.insert(expected.end(), kPast, 0);
  expected.insert(expected.end(), content.begin() + kSeek, content.begin() + kSeek + kAgain);
  expected.insert(expected.end(), {0, 0, 0, 1});
  std::vector<uint8_t> got;
  EXPECT_TRUE(pumpUntil(
      app,
      [&] {
        takeArrived(client, got);
        return got.size() >= expected.size();
      },
      20000));
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(client.closedByServer());
}

// A peer that takes nothing of a download larger than the queue is dropped after the read
// timeout, with a console line, and the others are served again.
TEST_F(ServerTest, APeerWhoseQueueStaysFullIsDropped) {
  const int savedTimeout = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  ConsoleCapture console;
  ScratchFolder scratch;
  auto file = scratch / "one";
  writeWholeFile(file, "1");
  WireClient stuck(port);
  stuck.putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).send();
  ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 1; }));
  stuck.putInt(100).putInt(100u << 20).send();
  const bool dropped = pumpUntil(app, [] { return serviceCount(app) == 0; });
  TcpStream::readTimeoutMs = savedTimeout;
  EXPECT_TRUE(dropped);
  EXPECT_NE(console.text().find("stopped taking data"), std::string::npos) << console.text();
  WireClient after(port);
  EXPECT_TRUE(appHandshake(app, after, "after"));
  after.putInt(kEnd).send();
}

TEST_F(ServerTest, TwoHundredClientsInTurnLeaveNoDescriptor) {
  auto cycle = [](int i) {
    WireClient client(port);
    // Appended, not "..." + to_string(): GCC 12 at -O3 reports a false -Wrestrict on that form.
    std::string number = "n";
    number += std::to_string(i);
    const std::string name = "client : " + number;
    if (!appHandshake(app, client, number)) return false;
    if (!pumpUntil(app, [&] { return listed(app) == std::vector<std::string>{name}; })) return false;
    client.putInt(kEnd).send();
    return pumpUntil(app, [] { return listed(app).empty(); }) && client.closedByServer();
  };
  ASSERT_TRUE(cycle(-1));  // the loop's own descriptors are made by now
  int before = openDescriptors();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(cycle(i)) << "client " << i;
  EXPECT_EQ(serviceCount(app), 0);
  if (before < 0) GTEST_SKIP() << "no count of descriptors here: only the clients' ends were checked";
  EXPECT_EQ(openDescriptors(), before);
}

// Only command 40024 registers; any other command is the host's.
TEST_F(ServerTest, OtherCommandsRegisterNothing) {
  WireClient client(port);
  ASSERT_TRUE(appHandshake(app, client, "registered"));
  ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 1; }));
  auto* record = app->mainWindow->services.Child();
  SendMessageA(app->mainWindow->hWnd, WM_COMMAND, kCmdRegisterService + 1, reinterpret_cast<LPARAM>(record));
  EXPECT_EQ(serviceCount(app), 1);
  EXPECT_EQ(listed(app).size(), 1u);
  client.putInt(kEnd).send();
}

// What the main window shows with two clients listed, region by region.
TEST_F(ServerTest, MainWindowWithTwoClients) {
  WireClient one(port), two(port);
  ASSERT_TRUE(appHandshake(app, one, "one"));
  ASSERT_TRUE(appHandshake(app, two, "two"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 2; }));
  pumpOnce(app);  // the repaint
  HWND list = app->mainWindow->clientList->hWnd;
  auto count = [&](HWND window, RectArea area, COLORREF colour) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += KitTestClientPixel(window, x, y) == colour;
    return n;
  };
  const COLORREF black = RGB(0, 0, 0), grey = RGB(192, 192, 192), dark = RGB(64, 64, 64);
  const COLORREF ring = RGB(128, 128, 128);
  // Ink of anti-aliased black text: pixels well darker than the face, the darkest black.
  auto inked = [&](HWND window, RectArea area) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += GetRValue(KitTestClientPixel(window, x, y)) < 128;
    return n;
  };
  // Labels: "Client applications" at the left, the two clients one step in, nothing after.
  for (const RectArea& label : {RectArea(32, 2, 100, 15), RectArea(48, 18, 110, 31), RectArea(48, 34, 110, 47)}) {
    SCOPED_TRACE(label.top);
    EXPECT_GT(inked(list, label), 20);
    EXPECT_GT(count(list, label, black), 0);
  }
  EXPECT_EQ(count(list, RectArea(0, 48, 140, 100), black), 0);
  EXPECT_EQ(count(list, RectArea(0, 48, 140, 100), grey), 140 * 52);
  // Buttons: the open entry's minus, the clients' empty rings; plain state squares.
  EXPECT_EQ(KitTestClientPixel(list, 7, 7), dark);
  EXPECT_EQ(KitTestClientPixel(list, 16 + 7, 16 + 2), ring);
  EXPECT_EQ(KitTestClientPixel(list, 16 + 7, 16 + 7), grey);
  EXPECT_EQ(KitTestClientPixel(list, 16 + 3, 8), ring);
  EXPECT_EQ(KitTestClientPixel(list, 32 + 3, 32 + 8), ring);
  // The split bar right of the 165-pixel panel, then the debug pane with the console lines.
  HWND window = app->mainWindow->hWnd;
  EXPECT_EQ(KitTestClientPixel(window, 167, 100), COLORREF(0xCD7B43));
  EXPECT_GT(count(window, RectArea(175, 0, 400, 16), black), 20);
  one.putInt(kEnd).send();
  two.putInt(kEnd).send();
}

// A second application tries the same port; its listening fails without a word.
TEST_F(ServerTest, SecondServerOnTheSamePort) {
  ConsoleCapture console;
  AtxServer* second = startServer(port);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->mainWindow, app->mainWindow);
  EXPECT_LT(second->mainWindow->listenSocket->getHandle(), 0);
  EXPECT_EQ(console.text().find("tweakdock: created window"), 0u);
  SendMessageA(second->mainWindow->hWnd, WM_CLOSE, 0, 0);
  // The first one still serves.
  WireClient client(port);
  ASSERT_TRUE(appHandshake(app, client, "still"));
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 1; }));
  client.putInt(kEnd).send();
}

// Closing the window tells every client the server goes away and closes its connection.
TEST(ServerCloseTest, ClosingTheWindowEndsEveryConnection) {
  ConsoleCapture console;
  AtxServer* server = startServer(0);
  ASSERT_NE(server, nullptr);
  const int otherPort = server->mainWindow->listenSocket->getPort();
  ScratchFolder scratch;
  auto file = scratch / "three";
  writeWholeFile(file, "abc");
  WireClient one(otherPort), two(otherPort), reader(otherPort);
  ASSERT_TRUE(appHandshake(server, one, "one"));
  ASSERT_TRUE(appHandshake(server, two, "two"));
  reader.putInt(WireClient::tag("fil")).putString(file.string()).putInt(1).send();
  ASSERT_EQ(awaitInt(server, reader), 0u);
  ASSERT_EQ(awaitInt(server, reader), 3u);
  ASSERT_TRUE(pumpUntil(server, [&] { return serviceCount(server) == 3; }));

  SendMessageA(server->mainWindow->hWnd, WM_CLOSE, 0, 0);
  for (WireClient* c : {&one, &two, &reader}) {
    EXPECT_EQ(c->readInt(), kEnd);
    EXPECT_TRUE(c->closedByServer());
  }
  EXPECT_EQ(server->mainWindow->hWnd, nullptr);
  EXPECT_EQ(serviceCount(server), 3);  // they stay listed until the host ends
  EXPECT_FALSE(WireClient(otherPort).connected());

  // Later passes still end what finishes: the file service's connection is broken, and the
  // records, whose connections ended, are released and only their entries stay.
  pumpOnce(server);
  EXPECT_EQ(serviceCount(server), 0);
  EXPECT_EQ(listed(server), (std::vector<std::string>{"client : one", "client : two"}));
}

}  // namespace
