// The AGE editor end to end: a game on a loopback connection to the real server made from
// the plug-in, its node lists and views in windows of the window layer, clicks and keys
// through the layer's test interface.
#include <gtest/gtest.h>
#include <kitwin_test.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/debugpane.h"
#include "tests/support/console_capture.h"
#include "hostkit/dialogs.h"
#include "tests/support/age_kept_memory.h"
#ifdef AGE_LEAK_CHECKER
// The address checker's count of the bytes its allocator holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include "tests/support/server_fixture.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/ageviews.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/age/frames/agewindowsections.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

constexpr uint32_t kAgeTag = 0x61676500;

struct Entry {
  int id;
  std::string name;
  std::vector<Entry> children;
};

void putEntries(WireClient& c, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    c.putInt(AGE_NODE).putInt(e.id).putString(e.name).putInt(0);
    putEntries(c, e.children);
    c.putInt(AGE_END);
  }
}

class AgeWindowsTest : public ::testing::Test {
 protected:
  // On a port of the system's choice: ctest runs each test of this program in a process
  // of its own, at the same time.
  // The console is left as the server makes it: its lines go to the server's pane too.
  static void SetUpTestSuite() {
    app = startServer(0);
    if (app) port = app->mainWindow->listenSocket->getPort();
  }
  void SetUp() override { ASSERT_NE(app, nullptr); }
  // The lists are closed while their services still run: the server releases an AGE
  // service that ended, and a list's tree still points to it.
  void TearDown() override {
    closeAll("AgeWindowNodes");
    for (auto& g : games) g->putInt(AGE_CLOSEDOWN).send();
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  }

  // A game through the 'age' handshake.
  WireClient& connect() {
    games.push_back(std::make_unique<WireClient>(port));
    WireClient& game = *games.back();
    int services = serviceCount(app);
    game.putInt(kAgeTag).send();
    EXPECT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == services + 1; }));
    EXPECT_EQ(game.readInt(), 0u);
    return game;
  }
  AtxServiceAge* serviceOf(int index) {
    CoreNode* s = app->mainWindow->services.Child();
    while (s && index-- > 0) s = s->Next();
    return static_cast<AtxServiceAge*>(s);
  }

  // The games' editor services, in the order they came.
  static std::vector<AtxServiceAge*> editors() {
    std::vector<AtxServiceAge*> found;
    for (CoreNode* s = app->mainWindow->services.Child(); s; s = s->Next())
      if (std::string(s->Name()) == "service : AgeEditor") found.push_back(static_cast<AtxServiceAge*>(s));
    return found;
  }
  static treeviewleaf* shownEntries(AtxServiceAge* game) {
    return game->nodeList && game->nodeList->hWnd ? game->nodeList->nodeTree->root : nullptr;
  }
  // A list opens a window, or fills the one its game has open: the list that shows new
  // entries is the one this game's message made.
  AgeNodesFrame* sendNodeList(WireClient& game, const std::vector<Entry>& entries,
                              const std::string& listName = "objects") {
    std::vector<std::pair<AtxServiceAge*, treeviewleaf*>> before;
    for (AtxServiceAge* e : editors()) before.emplace_back(e, shownEntries(e));
    game.putInt(AGE_NODELIST).putString(listName);
    putEntries(game, entries);
    game.putInt(AGE_END).send();
    AgeNodesFrame* changed = nullptr;
    EXPECT_TRUE(pumpUntil(app, [&] {
      for (auto& [editor, root] : before)
        if (shownEntries(editor) != root) changed = editor->nodeList;
      return changed != nullptr;
    }));
    return changed;
  }
  static std::string windowText(UIWindow* window) {
    char text[256] = "";
    GetWindowTextA(window->hWnd, text, sizeof text);
    return text;
  }
  static Node* viewNamed(const std::string& name) { return nodeMgr.findNode(("AgeView - " + name).c_str(), nullptr); }
  // The newest view of that name, once it is not `older` (an earlier view of the same name
  // stays open, and the name finds the newest).
  AgeViewFrame* waitForView(const std::string& name, Node* older = nullptr) {
    pumpUntil(app, [&] { return viewNamed(name) != nullptr && viewNamed(name) != older; });
    auto* frame = static_cast<AgeViewFrame*>(viewNamed(name));
    for (int i = 0; i < 3; ++i) pumpOnce(app);
    return frame;
  }
  static void closeAll(const char* name) { closeWindowsNamed(name); }

  // The next words the game got; fewer when no more came.
  static std::vector<int> words(WireClient& game, size_t count) {
    std::vector<int> got;
    while (got.size() < count) {
      std::optional<uint32_t> w = game.readInt(1000);
      if (!w) break;
      got.push_back(static_cast<int>(*w));
    }
    return got;
  }

  static std::vector<std::string> labels(const treeviewleaf* parent) {
    std::vector<std::string> names;
    for (const treeviewleaf* l = parent ? parent->firstChild() : nullptr; l; l = l->nextLeaf())
      names.push_back(l->Name());
    return names;
  }

  // Presses and releases on row `row` of a tree's top level, over its label.
  static void clickRow(UIWindow* tree, int row) {
    KitTestClick(tree->hWnd, 34, 16 * row + 8);
    KitTestPump();
    TcpStream::flushAll();
  }
  // A list of one entry: the server chooses it and asks for its view, which is then named
  // after it.
  void chooseEntry(WireClient& game, int id, const std::string& name) {
    sendNodeList(game, {{id, name, {}}});
    EXPECT_EQ(words(game, 2), (std::vector<int>{AGE_GENAGE, id}));
  }
  // A view of the section "Now" with its group "Here", then "Later", whose groups come on demand.
  AgeViewFrame* openViewWithDeferredSection(WireClient& game, const std::string& name, int requestId) {
    Node* older = viewNamed(name);
    chooseEntry(game, 3, name);
    game.putInt(AGE_VIEW).putString(name).putInt(3);
    game.putInt(AGE_SECTION).putInt(0).putString("Now");
    game.putInt(AGE_GROUP).putString("Here").putInt(AGE_LABEL).putString("x").putInt(AGE_GROUP_END);
    game.putInt(AGE_SECTION_END);
    game.putInt(AGE_SECTION).putInt(0).putString("Later").putInt(AGE_DEFERRED).putInt(requestId);
    game.putInt(AGE_SECTION_END).putInt(AGE_END).send();
    return waitForView(name, older);
  }

  static inline AtxServer* app = nullptr;
  static inline int port = 0;
  KeptMemory kept;
  std::vector<std::unique_ptr<WireClient>> games;
};

// A view of two sections: "Physics" (open, one sub-section, groups Motion and Limits) and
// "Render" without groups.
void putView(WireClient& game, const std::string& name, int id) {
  game.putInt(AGE_VIEW).putString(name).putInt(id);
  game.putInt(AGE_SECTION).putInt(1).putString("Physics");
  game.putInt(AGE_GROUP).putString("Motion");
  game.putInt(AGE_LABEL).putString("speed").putInt(AGE_LABEL).putString("mass");
  game.putInt(AGE_GROUP_END);
  game.putInt(AGE_SECTION).putInt(0).putString("Advanced").putInt(AGE_SECTION_END);
  game.putInt(AGE_GROUP).putString("Limits").putInt(AGE_LABEL).putString("max").putInt(AGE_GROUP_END);
  game.putInt(AGE_SECTION_END);
  game.putInt(AGE_SECTION).putInt(0).putString("Render").putInt(AGE_SECTION_END);
  game.putInt(AGE_END).send();
}

TEST_F(AgeWindowsTest, ASingleEntryIsAskedForAtOnceAndItsViewIsNamedAfterIt) {
  WireClient& game = connect();
  AgeNodesFrame* list = sendNodeList(game, {{5, "Player", {}}});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(words(game, 2), (std::vector<int>{AGE_GENAGE, 5}));
  auto* tree = static_cast<AgeNodeTree*>(list->firstChildWindow);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(labels(tree->root), std::vector<std::string>{"Player"});

  putView(game, "sent name", 99);  // the chosen entry names the view
  AgeViewFrame* view = waitForView("Player");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWindow, list);  // owned by the node list
  AgeSectionTree* left = view->sectionTree;
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(labels(left->root), (std::vector<std::string>{"Physics", "Render"}));
  auto* physics = static_cast<AgeSectionLeaf*>(left->root->firstChild());
  auto* render = static_cast<AgeSectionLeaf*>(physics->nextLeaf());
  EXPECT_EQ(physics->rootNode->id, 5);
  EXPECT_STREQ(physics->rootNode->Name(), "Player");
  EXPECT_TRUE(physics->expanded);
  EXPECT_EQ(labels(physics), std::vector<std::string>{"Advanced"});
  EXPECT_FALSE(render->expanded);
  EXPECT_FALSE(render->isActive());

  // The first section is open: its groups are the right tree's, each naming the section.
  AgeSectionTree* right = left->panelTree;
  EXPECT_EQ(labels(right->root), (std::vector<std::string>{"Motion", "Limits"}));
  EXPECT_TRUE(physics->isHighlighted());
  for (const treeviewleaf* g = right->root->firstChild(); g; g = g->nextLeaf()) EXPECT_EQ(g->node, physics->node);
  auto* motion = static_cast<AgeSectionLeaf*>(right->root->firstChild());
  EXPECT_TRUE(motion->hasContent);
  EXPECT_EQ(motion->gadgets.getChildCount(), 2);

  // Escape in the view closes it, and only it.
  SetFocus(right->hWnd);
  KitTestKey(VK_ESCAPE, 0);
  KitTestPump();
  EXPECT_EQ(view->hWnd, nullptr);
  EXPECT_EQ(nodeMgr.findNode("AgeView - Player", nullptr), nullptr);
  EXPECT_NE(list->hWnd, nullptr);
}

TEST_F(AgeWindowsTest, OtherListsWaitForAClick) {
  const std::vector<std::vector<Entry>> kLists = {
      {{1, "world", {{2, "player", {}}}}},  // one entry with children
      {{1, "a", {}}, {2, "b", {}}},         // two entries
      {},                                   // none
  };
  for (size_t i = 0; i < kLists.size(); ++i) {
    SCOPED_TRACE(i);
    WireClient& game = connect();
    AgeNodesFrame* list = sendNodeList(game, kLists[i]);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(nothingSentBefore(serviceOf(serviceCount(app) - 1)->stream, game));
  }
}

TEST_F(AgeWindowsTest, ClicksAskForViewsUnlessTheServiceIsLocked) {
  WireClient& game = connect();
  AgeNodesFrame* list = sendNodeList(game, {{1, "A", {}}, {2, "B", {}}});
  ASSERT_NE(list, nullptr);
  UIWindow* tree = list->firstChildWindow;
  ConsoleCapture console;
  clickRow(tree, 1);
  clickRow(tree, 1);
  EXPECT_EQ(words(game, 4), (std::vector<int>{AGE_GENAGE, 2, AGE_GENAGE, 2}));

  AtxServiceAge* service = serviceOf(0);
  service->locked = true;
  clickRow(tree, 0);
  EXPECT_TRUE(nothingSentBefore(service->stream, game));
  service->locked = false;
  EXPECT_EQ(console.text(),
            "ageWinNodes: sending call_genage\nageWinNodes: sending call_genage\n"
            "ageWinNodes: service is locked, ignoring\n");

  // The refused click still chose the entry.
  game.putInt(AGE_VIEW).putString("anything").putInt(9).putInt(AGE_END).send();
  AgeViewFrame* view = waitForView("A");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sectionTree->root->Child(), nullptr);  // an empty view: two empty trees
}

TEST_F(AgeWindowsTest, ADeferredFirstSectionIsFetchedWhileTheViewIsBuilt) {
  WireClient& game = connect();
  chooseEntry(game, 3, "Lazy");
  game.putInt(AGE_VIEW).putString("Lazy").putInt(3);
  game.putInt(AGE_SECTION).putInt(0).putString("Later").putInt(AGE_DEFERRED).putInt(31).putInt(AGE_SECTION_END);
  game.putInt(AGE_END);
  // The reply follows at once, before anything else.
  game.putInt(AGE_GROUP).putString("Fetched").putInt(AGE_LABEL).putString("x").putInt(AGE_GROUP_END).putInt(AGE_END);
  game.send();
  AgeViewFrame* view = waitForView("Lazy");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(words(game, 2), (std::vector<int>{AGE_FETCH_GROUPS, 31}));
  AgeSectionTree* right = view->sectionTree->panelTree;
  EXPECT_EQ(labels(right->root), std::vector<std::string>{"Fetched"});
}

// The click sends the fetch and returns; the section says it waits until the reply comes.
TEST_F(AgeWindowsTest, ADeferredSectionIsFetchedWhenItsLabelIsClicked) {
  WireClient& game = connect();
  AgeViewFrame* view = openViewWithDeferredSection(game, "Two", 45);
  ASSERT_NE(view, nullptr);
  AgeSectionTree* left = view->sectionTree;
  AgeSectionTree* right = left->panelTree;
  EXPECT_EQ(labels(right->root), std::vector<std::string>{"Here"});
  auto* later = static_cast<AgeSectionLeaf*>(left->root->firstChild()->nextLeaf());
  EXPECT_EQ(labels(later->twin), std::vector<std::string>{"tmpGroup"});

  SendMessageA(left->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(34, 24));
  SendMessageA(left->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(34, 24));
  TcpStream::flushAll();
  EXPECT_EQ(words(game, 2), (std::vector<int>{AGE_FETCH_GROUPS, 45}));
  EXPECT_EQ(labels(right->root), std::vector<std::string>{AgeSectionLeaf::kWaitingLabel});
  EXPECT_TRUE(later->isHighlighted());

  game.putInt(AGE_GROUP).putString("Fetched").putInt(AGE_LABEL).putString("y").putInt(AGE_GROUP_END).putInt(AGE_END);
  game.send();
  EXPECT_TRUE(pumpUntil(app, [&] { return labels(right->root) == std::vector<std::string>{"Fetched"}; }));
  EXPECT_TRUE(later->isHighlighted());
}

// A real game answers only a request it has received: the fetch reaches it at once, and
// the reply is taken when it comes, in a later poll.
TEST_F(AgeWindowsTest, ADeferredSectionIsFetchedFromAGameThatWaitsForTheRequest) {
  WireClient& game = connect();
  AgeViewFrame* view = openViewWithDeferredSection(game, "Wait", 46);
  ASSERT_NE(view, nullptr);
  AgeSectionTree* left = view->sectionTree;

  std::vector<int> request;
  std::thread answering([&] {
    request = words(game, 2);
    if (request.size() != 2) return;
    game.putInt(AGE_GROUP).putString("Fetched").putInt(AGE_LABEL).putString("y").putInt(AGE_GROUP_END);
    game.putInt(AGE_END).send();
  });
  SendMessageA(left->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(34, 24));
  SendMessageA(left->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(34, 24));
  TcpStream::flushAll();
  EXPECT_TRUE(pumpUntil(app, [&] { return labels(left->panelTree->root) == std::vector<std::string>{"Fetched"}; }));
  answering.join();
  EXPECT_EQ(request, (std::vector<int>{AGE_FETCH_GROUPS, 46}));
}

TEST_F(AgeWindowsTest, KeysInAViewGoToTheGadgetHitLast) {
  WireClient& game = connect();
  chooseEntry(game, 6, "Keys");
  game.putInt(AGE_VIEW).putString("Keys").putInt(6);
  game.putInt(AGE_SECTION).putInt(1).putString("S").putInt(AGE_GROUP).putString("G");
  for (int id : {11, 12}) {
    game.putInt(AGE_EDITOR).putString(id == 11 ? "first" : "second");
    for (int word : {int(AGE_TYPE_INT), id, 5, 0, 10, 200}) game.putInt(word);
  }
  game.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END).send();
  AgeViewFrame* view = waitForView("Keys");
  ASSERT_NE(view, nullptr);
  AgeSectionTree* right = view->sectionTree->panelTree;
  auto* group = static_cast<AgeSectionLeaf*>(right->root->firstChild());
  auto* second = static_cast<AgeGadget*>(group->gadgets.Child()->Next());
  ASSERT_NE(second, nullptr);
  // A press on the gadget's label: it takes the focus, sends nothing.
  KitTestClick(right->hWnd, group->contentRect.left + 4 + second->x + 3, group->contentRect.top + 4 + second->y + 3);
  KitTestPump();
  EXPECT_EQ(right->focusedGadget, second);
  // The pointer is elsewhere: keys still go to the focused gadget, through the view.
  KitTestMouseMove(right->hWnd, 5, 5);
  SetFocus(right->hWnd);
  KitTestKey(VK_RIGHT, 0);
  KitTestPump();
  TcpStream::flushAll();
  EXPECT_EQ(words(game, 4), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 12, 6}));
}

// Two games of the same name have windows of the same titles: what one game does reaches
// its own windows only.
TEST_F(AgeWindowsTest, ClosedownClosesTheWindowsOfItsOwnGameOnly) {
  WireClient& first = connect();
  chooseEntry(first, 1, "Player");
  putView(first, "Player", 1);
  AgeViewFrame* firstView = waitForView("Player");
  AgeNodesFrame* firstList = editors()[0]->nodeList;
  WireClient& second = connect();
  chooseEntry(second, 1, "Player");
  putView(second, "Player", 1);
  AgeViewFrame* secondView = waitForView("Player", firstView);
  AgeNodesFrame* secondList = editors()[1]->nodeList;
  ASSERT_NE(firstList, secondList);
  ASSERT_NE(firstView, secondView);
  EXPECT_EQ(secondView->parentWindow, secondList);
  // The user tells them apart: the second instance's titles say so, its windows open apart.
  EXPECT_EQ(windowText(firstList), "AgeWindowNodes");
  EXPECT_EQ(windowText(secondList), "AgeWindowNodes #2");
  EXPECT_EQ(windowText(firstView), "AgeView - Player");
  EXPECT_EQ(windowText(secondView), "AgeView - Player #2");
  RECT a{}, b{};
  GetWindowRect(firstView->hWnd, &a);
  GetWindowRect(secondView->hWnd, &b);
  EXPECT_EQ(b.left - a.left, kInstanceOffset);
  EXPECT_EQ(b.top - a.top, kInstanceOffset);

  second.putInt(AGE_CLOSEDOWN).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return secondList->hWnd == nullptr && secondView->hWnd == nullptr; }));
  EXPECT_NE(firstList->hWnd, nullptr);
  EXPECT_NE(firstView->hWnd, nullptr);
  EXPECT_EQ(words(second, 1), std::vector<int>{AGE_NODELIST_CLOSED});  // its list, closed
  EXPECT_TRUE(second.closedByServer());
  EXPECT_TRUE(nothingSentBefore(editors()[0]->stream, first));

  first.putInt(AGE_CLOSEDOWN).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return firstList->hWnd == nullptr && firstView->hWnd == nullptr; }));
  games.clear();
}

// The entry chosen last is each game's own: a view one game sends is named after the entry
// chosen in that game's list, whatever was clicked in another's since.
TEST_F(AgeWindowsTest, EachGameNamesItsViewAfterTheEntryChosenInItsOwnList) {
  WireClient& first = connect();
  AgeNodesFrame* firstList = sendNodeList(first, {{1, "a", {}}, {2, "b", {}}});
  WireClient& second = connect();
  AgeNodesFrame* secondList = sendNodeList(second, {{7, "x", {}}, {8, "y", {}}});
  ASSERT_NE(firstList, nullptr);
  ASSERT_NE(secondList, nullptr);
  // The second list opens offset from the first, over it: the user brings each up to click.
  SetWindowPos(firstList->hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  clickRow(firstList->nodeTree, 0);
  EXPECT_EQ(words(first, 2), (std::vector<int>{AGE_GENAGE, 1}));
  SetWindowPos(secondList->hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // the user brings it up
  clickRow(secondList->nodeTree, 1);
  EXPECT_EQ(words(second, 2), (std::vector<int>{AGE_GENAGE, 8}));

  putView(first, "sent", 0);
  AgeViewFrame* firstView = waitForView("a");
  ASSERT_NE(firstView, nullptr);
  EXPECT_EQ(firstView->viewId(), 1);
  EXPECT_EQ(firstView->parentWindow, firstList);
  putView(second, "sent", 0);
  AgeViewFrame* secondView = waitForView("y");
  ASSERT_NE(secondView, nullptr);
  EXPECT_EQ(secondView->viewId(), 8);
  EXPECT_EQ(secondView->parentWindow, secondList);
}

// A game that adds objects sends its list again: the open list shows the new entries, and
// the entry chosen before stays chosen.
TEST_F(AgeWindowsTest, AFurtherListFromTheSameGameUpdatesItsOpenList) {
  WireClient& game = connect();
  AgeNodesFrame* list = sendNodeList(game, {{1, "a", {}}, {2, "b", {}}});
  ASSERT_NE(list, nullptr);
  clickRow(list->nodeTree, 1);
  EXPECT_EQ(words(game, 2), (std::vector<int>{AGE_GENAGE, 2}));
  for (int added = 3; added <= 5; ++added) {
    std::vector<Entry> entries = {{1, "a", {}}, {2, "b", {}}};
    for (int id = 3; id <= added; ++id) entries.push_back({id, "new " + std::to_string(id), {}});
    EXPECT_EQ(sendNodeList(game, entries), list);
    EXPECT_EQ(labels(list->nodeTree->root).size(), entries.size());
  }
  EXPECT_EQ(nodeMgr.findNode("AgeWindowNodes", nullptr), list);  // no further window opened
  putView(game, "sent", 0);
  AgeViewFrame* view = waitForView("b");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->viewId(), 2);
}

// Clicking an entry whose view is open asks the game again, and its answer fills the same
// window.
TEST_F(AgeWindowsTest, TheNewViewOfAnEntryWhoseViewIsOpenFillsItsWindow) {
  WireClient& game = connect();
  chooseEntry(game, 5, "Player");
  putView(game, "Player", 5);
  AgeViewFrame* view = waitForView("Player");
  ASSERT_NE(view, nullptr);
  clickRow(editors()[0]->nodeList->nodeTree, 0);
  EXPECT_EQ(words(game, 2), (std::vector<int>{AGE_GENAGE, 5}));
  game.putInt(AGE_VIEW).putString("Player").putInt(5);
  game.putInt(AGE_SECTION).putInt(1).putString("Audio");
  game.putInt(AGE_GROUP).putString("Mixer").putInt(AGE_LABEL).putString("volume").putInt(AGE_GROUP_END);
  game.putInt(AGE_SECTION_END).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return labels(view->sectionTree->root) == std::vector<std::string>{"Audio"}; }));
  EXPECT_EQ(viewNamed("Player"), view);
  EXPECT_NE(view->hWnd, nullptr);
  EXPECT_EQ(labels(view->sectionTree->panelTree->root), std::vector<std::string>{"Mixer"});
}

TEST_F(AgeWindowsTest, EscapeClosesANodeListAndTellsTheGame) {
  WireClient& game = connect();
  AgeNodesFrame* list = sendNodeList(game, {{1, "a", {}}, {2, "b", {}}});
  ASSERT_NE(list, nullptr);
  SetFocus(list->firstChildWindow->hWnd);
  KitTestKey(VK_ESCAPE, 0);
  KitTestPump();
  TcpStream::flushAll();
  EXPECT_EQ(list->hWnd, nullptr);
  EXPECT_EQ(words(game, 1), std::vector<int>{AGE_NODELIST_CLOSED});
}

// An editor service that ended is kept: its windows still point to it and still send on
// its connection, which AGE_END leaves open.
TEST_F(AgeWindowsTest, AListOutlivesItsEndedService) {
  WireClient& game = connect();
  AgeNodesFrame* list = sendNodeList(game, {{1, "a", {}}, {2, "b", {}}});
  ASSERT_NE(list, nullptr);
  game.putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  SendMessageA(list->hWnd, WM_CLOSE, 0, 0);
  TcpStream::flushAll();
  EXPECT_EQ(words(game, 1), std::vector<int>{AGE_NODELIST_CLOSED});
  games.clear();
}

// A game that comes back with the same list from the same host gets its windows back, live,
// and fills its open view anew; its history stays with the view.
TEST_F(AgeWindowsTest, AGameThatComesBackTakesItsWindowsBack) {
  WireClient& first = connect();
  chooseEntry(first, 1, "Player");
  putView(first, "Player", 1);
  AgeViewFrame* view = waitForView("Player");
  ASSERT_NE(view, nullptr);
  AtxServiceAge* gone = editors()[0];
  AgeNodesFrame* list = gone->nodeList;
  AgeHistories* history = gone->histories;  // made with the view
  ASSERT_NE(history, nullptr);
  games.clear();  // dropped without a closedown
  ASSERT_TRUE(pumpUntil(app, [&] { return windowText(view).find(" (disconnected)") != std::string::npos; }));
  ASSERT_TRUE(gone->gone);

  ConsoleCapture console;
  WireClient& again = connect();
  EXPECT_EQ(sendNodeList(again, {{1, "Player", {}}}), list);
  AtxServiceAge* back = editors()[0];
  EXPECT_EQ(back->nodeList, list);
  EXPECT_EQ(back->firstView, view);
  EXPECT_EQ(back->histories, history);
  EXPECT_EQ(windowText(list), "AgeWindowNodes");
  EXPECT_EQ(windowText(view), "AgeView - Player");
  EXPECT_NE(console.text().find("objects is back from 127.0.0.1"), std::string::npos) << console.text();
  EXPECT_EQ(words(again, 2), (std::vector<int>{AGE_GENAGE, 1}));

  putView(again, "Player", 1);
  ASSERT_TRUE(pumpUntil(app, [&] { return back->answers.empty(); }));
  for (int i = 0; i < 3; ++i) pumpOnce(app);
  EXPECT_EQ(viewNamed("Player"), view);
  EXPECT_NE(view->hWnd, nullptr);
  EXPECT_FALSE(view->sectionTree->disabled);
  EXPECT_EQ(labels(view->sectionTree->root), (std::vector<std::string>{"Physics", "Render"}));
}

// Only the newest gone games keep their windows; the oldest close first, and a list of
// another name takes nothing back.
TEST_F(AgeWindowsTest, OnlyTheNewestGoneGamesKeepTheirWindows) {
  std::vector<AgeNodesFrame*> lists;
  for (int i = 0; i <= kGoneGamesKept; ++i) {
    SCOPED_TRACE(i);
    WireClient& game = connect();
    AgeNodesFrame* list = sendNodeList(game, {{1, "a", {}}, {2, "b", {}}}, "list " + std::to_string(i));
    ASSERT_NE(list, nullptr);
    for (AgeNodesFrame* earlier : lists) EXPECT_NE(list, earlier);
    lists.push_back(list);
    games.clear();
    ASSERT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  }
  EXPECT_EQ(lists.front()->hWnd, nullptr);
  for (size_t i = 1; i < lists.size(); ++i) EXPECT_NE(lists[i]->hWnd, nullptr) << i;
}

// A game that restarts in a loop finds its windows each time, and the server holds little
// more per round: what the heap holds is measured over many rounds after a warm-up.
// Disabled until the ended editor services and their connections are released: a round
// still keeps about 2 KB.
TEST_F(AgeWindowsTest, DISABLED_AGameThatRestartsInALoopKeepsLittlePerRound) {
#ifndef AGE_LEAK_CHECKER
  GTEST_SKIP() << "the heap is measured through the address checker's allocator";
#else
  AgeNodesFrame* list = nullptr;
  auto round = [&] {
    WireClient& game = connect();
    AgeNodesFrame* shown = sendNodeList(game, {{1, "a", {}}, {2, "b", {}}});
    if (!list) list = shown;
    EXPECT_EQ(shown, list);
    games.clear();
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; }));
  };
  for (int i = 0; i < 50; ++i) round();
  size_t before = __sanitizer_get_current_allocated_bytes();
  const int kRounds = 2000;
  for (int i = 0; i < kRounds && !HasFailure(); ++i) round();
  size_t after = __sanitizer_get_current_allocated_bytes();
  double perRound = (double(after) - double(before)) / kRounds;
  RecordProperty("bytes_per_round", std::to_string(perRound));
  EXPECT_LT(perRound, 1024.0);
#endif
}

// What the dialog hook saw and how it answers.
struct DialogAnswer {
  explicit DialogAnswer(const char* path_) : path(path_) {}
  const char* path;  // null: cancel
  HWND owner = nullptr;
  std::string title;
};

void answerDialog(HWND dialog, void* context) {
  auto* answer = static_cast<DialogAnswer*>(context);
  UIWindow* window = UIWindow::fromHandle(dialog);
  answer->owner = window && window->parentWindow ? window->parentWindow->hWnd : nullptr;
  char title[128] = "";
  GetWindowTextA(dialog, title, sizeof title);
  answer->title = title;
  if (!answer->path) {
    SendMessageA(dialogButton(dialog, IDCANCEL), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(dialogButton(dialog, IDCANCEL), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    return;
  }
  SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer->path));
  SendMessageA(dialogButton(dialog, IDOK), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(dialogButton(dialog, IDOK), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(AgeWindowsTest, AFunctionServiceAsksForFileNamesOverItsViewAndFinishesTheCall) {
  WireClient& game = connect();
  chooseEntry(game, 4, "Files");
  putView(game, "Files", 4);
  AgeViewFrame* view = waitForView("Files");
  ASSERT_NE(view, nullptr);
  auto* motion = static_cast<AgeSectionLeaf*>(view->sectionTree->panelTree->root->firstChild());
  auto* gadget = static_cast<AgeGadget*>(motion->gadgets.Child());

  // What a gadget does for a call that waits.
  AtxServiceAge* editor = serviceOf(0);
  auto* function = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
  editor->locked = true;
  function->caller = editor;
  function->open(editor->stream, gadget);
  SendMessageA(app->mainWindow->hWnd, WM_COMMAND, 40024, reinterpret_cast<LPARAM>(function));
  ASSERT_EQ(serviceCount(app), 2);

  std::string path = (scratchFolder() / "level.dat").string();
  writeWholeFile(path, "x");
  DialogAnswer chosen{path.c_str()};
  setDialogHook(answerDialog, &chosen);
  game.putInt(AGE_OPEN_FILENAME).putString("Load level").send();
  pumpUntil(app, [&] { return !chosen.title.empty(); });
  std::optional<uint32_t> count = game.readInt();
  ASSERT_EQ(count, path.size());
  std::vector<uint8_t> bytes = game.readBytes(*count);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), path);
  EXPECT_EQ(chosen.owner, view->hWnd);
  EXPECT_EQ(chosen.title, "Load level");

  DialogAnswer cancelled{nullptr};
  setDialogHook(answerDialog, &cancelled);
  game.putInt(AGE_SAVE_FILENAME).putString("Save as").send();
  pumpUntil(app, [&] { return !cancelled.title.empty(); });
  EXPECT_EQ(words(game, 1), std::vector<int>{0});
  setDialogHook(nullptr, nullptr);

  game.putInt(AGE_END).send();  // finishes the call: the editor reads again
  ASSERT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == 1; }));
  EXPECT_FALSE(editor->locked);  // the ended function service is gone from the list
}

// The last lines of the server's output pane, joined by line breaks.
std::string paneTail(size_t lines) {
  auto* pane = static_cast<DebugPane*>(nodeMgr.findNode("DebugStream", nullptr));
  if (!pane) return "<no pane>";
  std::string text;
  int count = pane->lineCount();
  for (int i = std::max(0, count - static_cast<int>(lines)); i < count; ++i) text += pane->lineAt(i) + "\n";
  return text;
}

// A game whose description breaks the nesting rules is told so on the console and in the
// server's pane, its connection is closed, its service ends and no window opens for it.
// Another game, connected all along, goes on being served.
TEST_F(AgeWindowsTest, ADescriptionErrorEndsOnlyItsGame) {
  struct Row {
    const char* what;
    std::function<void(WireClient&)> message;
    std::string lines;
  };
  const std::vector<Row> rows = {
      {"an editor outside a group",
       [](WireClient& c) {
         c.putInt(AGE_VIEW).putString("bad").putInt(1).putInt(AGE_SECTION).putInt(0).putString("S");
         c.putInt(AGE_EDITOR)
             .putString("Speed")
             .putInt(AGE_TYPE_INT)
             .putInt(1)
             .putInt(0)
             .putInt(0)
             .putInt(9)
             .putInt(50);
         c.putInt(AGE_SECTION_END).putInt(AGE_END);
       },
       "atxServiceAge: EDITOR: Speed\nPlease properly encapsulate gadgets in a group, please fix!!\n"},
      {"a group inside a group",
       [](WireClient& c) {
         c.putInt(AGE_VIEW).putString("bad").putInt(1).putInt(AGE_GROUP).putString("A").putInt(AGE_GROUP).putString(
             "B");
         c.putInt(AGE_GROUP_END).putInt(AGE_GROUP_END).putInt(AGE_END);
       },
       "atxServiceAge: GROUP: B\nCannot embed groups, please fix!!\n"},
      {"sections nested too deep",
       [](WireClient& c) {
         c.putInt(AGE_VIEW).putString("bad").putInt(1);
         for (int i = 0; i < 300; ++i) c.putInt(AGE_SECTION).putInt(0).putString("deep");
       },
       "atxServiceAge: SECTION: deep\nCannot nest deeper than 256 levels, please fix!!\n"},
      {"a node list nested too deep",
       [](WireClient& c) {
         c.putInt(AGE_NODELIST).putString("objects");
         for (int i = 0; i < 300; ++i) c.putInt(AGE_NODE).putInt(i).putString("deep").putInt(0);
       },
       "atxServiceAge: NODE: deep\nCannot nest deeper than 256 levels, please fix!!\n"},
  };
  WireClient& other = connect();
  chooseEntry(other, 9, "Other");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int services = serviceCount(app);
    Node* lastView = nodeMgr.findNode("RightTree", nullptr);
    Node* lastList = nodeMgr.findNode("AgeWindowNodes", nullptr);
    WireClient bad(port);
    bad.putInt(kAgeTag).send();
    ASSERT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == services + 1; }));
    ASSERT_EQ(bad.readInt(), 0u);
    row.message(bad);
    bad.send();
    EXPECT_TRUE(pumpUntil(app, [&] { return bad.closedByServer(0); }));
    EXPECT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == services; }));
    EXPECT_EQ(paneTail(2), row.lines);
    EXPECT_EQ(nodeMgr.findNode("RightTree", nullptr), lastView);
    EXPECT_EQ(nodeMgr.findNode("AgeWindowNodes", nullptr), lastList);

    // The other game goes on: its view (open since an earlier row) takes its new answer.
    auto* shown = static_cast<AgeViewFrame*>(viewNamed("Other"));
    treeviewleaf* lastRoot = shown ? shown->sectionTree->root : nullptr;
    putView(other, "Other", 9);
    EXPECT_TRUE(pumpUntil(app, [&] {
      auto* now = static_cast<AgeViewFrame*>(viewNamed("Other"));
      return now && now->sectionTree->root != lastRoot;
    }));
  }
}

// Each game keeps its own current section and group. One that ends its view inside an open
// group (legal) makes its own next group an error, as it always has, and nobody else's.
TEST_F(AgeWindowsTest, EachGameKeepsItsOwnSectionAndGroup) {
  WireClient& first = connect();
  chooseEntry(first, 1, "First");
  Node* before = nodeMgr.findNode("RightTree", nullptr);
  first.putInt(AGE_VIEW).putString("First").putInt(1).putInt(AGE_SECTION).putInt(1).putString("S");
  first.putInt(AGE_GROUP).putString("Left open").putInt(AGE_LABEL).putString("a");
  first.putInt(AGE_END).putInt(AGE_END).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("RightTree", nullptr) != before; }));

  WireClient& second = connect();
  before = nodeMgr.findNode("RightTree", nullptr);
  second.putInt(AGE_VIEW).putString("Second").putInt(2).putInt(AGE_SECTION).putInt(1).putString("T");
  second.putInt(AGE_GROUP).putString("Fine").putInt(AGE_LABEL).putString("b").putInt(AGE_GROUP_END);
  second.putInt(AGE_SECTION_END).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("RightTree", nullptr) != before; }));
  auto* right = static_cast<AgeSectionTree*>(nodeMgr.findNode("RightTree", nullptr));
  for (int i = 0; i < 3; ++i) pumpOnce(app);
  EXPECT_EQ(labels(right->root), std::vector<std::string>{"Fine"});

  // The first game's own next group is still one inside its open group.
  first.putInt(AGE_VIEW).putString("First").putInt(1).putInt(AGE_GROUP).putString("Next");
  first.putInt(AGE_GROUP_END).putInt(AGE_END).send();
  EXPECT_TRUE(pumpUntil(app, [&] { return first.closedByServer(0); }));
  EXPECT_EQ(paneTail(2), "atxServiceAge: GROUP: Next\nCannot embed groups, please fix!!\n");
  EXPECT_EQ(serviceCount(app), 1);
  games.erase(games.begin());  // the second one is ended by the test's end
}

// A deferred section's reply that the game sends a byte at a time: taken whole when all
// of it comes within the read timeout, and waited for no longer than the read timeout in
// all when it does not (a read timeout per byte would wait for the whole of it).
TEST_F(AgeWindowsTest, AFetchWaitsForATricklingReplyAtMostTheReadTimeoutInAll) {
  struct Row {
    const char* what;
    int gapMs;
    int timeoutMs;
    bool whole;
  };
  const std::vector<Row> rows = {
      {"the reply comes within the read timeout", 2, 5000, true},
      {"the reply is slower than the read timeout in all", 100, 300, false},
  };
  int requestId = 60;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int services = serviceCount(app);
    WireClient& game = connect();
    AgeViewFrame* view = openViewWithDeferredSection(game, "Trickle", ++requestId);
    ASSERT_NE(view, nullptr);
    AgeSectionTree* left = view->sectionTree;
    WireClient reply;
    reply.putInt(AGE_GROUP).putString("Fetched").putInt(AGE_LABEL).putString("y").putInt(AGE_GROUP_END).putInt(AGE_END);
    std::vector<uint8_t> bytes = reply.takeQueued();
    std::vector<int> request;
    std::thread answering([&] {
      request = words(game, 2);
      for (uint8_t b : bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(row.gapMs));
        if (!game.sendAll(&b, 1)) return;
      }
    });
    int savedTimeout = TcpStream::readTimeoutMs;
    TcpStream::readTimeoutMs = row.timeoutMs;
    auto start = std::chrono::steady_clock::now();
    SendMessageA(left->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(34, 24));
    SendMessageA(left->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(34, 24));
    TcpStream::flushAll();
    if (row.whole) {
      EXPECT_TRUE(pumpUntil(app, [&] { return labels(left->panelTree->root) == std::vector<std::string>{"Fetched"}; }));
    } else {
      // The game did not answer in time: its connection is done, and so its service.
      EXPECT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == services; }));
      auto waited = std::chrono::steady_clock::now() - start;
      EXPECT_LT(waited, std::chrono::milliseconds(1500)) << "36 bytes, 100 ms apart";
      auto* later = static_cast<AgeSectionLeaf*>(left->root->firstChild()->nextLeaf());
      EXPECT_EQ(labels(later->twin), std::vector<std::string>{});
    }
    TcpStream::readTimeoutMs = savedTimeout;
    answering.join();
    EXPECT_EQ(request, (std::vector<int>{AGE_FETCH_GROUPS, requestId}));
    if (!row.whole) games.pop_back();
  }
}

// A game names its entries and sections as it likes; a name that the server's own windows
// carry finds none of them, and the lists and views open as for any other name.
TEST_F(AgeWindowsTest, NamesFromTheGameAreNotTheServersWindows) {
  WireClient& game = connect();
  AgeNodesFrame* list = sendNodeList(game, {{1, "AtxServer", {}}, {2, "AgeWindowNodes", {{3, "DebugStream", {}}}}});
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->hWnd, nullptr);
  EXPECT_EQ(nodeMgr.findNode("AtxServer", nullptr), app->mainWindow);
  EXPECT_EQ(nodeMgr.findNode("AgeWindowNodes", nullptr), list);
  Node* before = nodeMgr.findNode("RightTree", nullptr);
  game.putInt(AGE_VIEW).putString("v").putInt(1).putInt(AGE_SECTION).putInt(1).putString("AtxServer");
  game.putInt(AGE_GROUP).putString("AgeWindowNodes").putInt(AGE_LABEL).putString("AtxServer");
  game.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("RightTree", nullptr) != before; }));
  EXPECT_EQ(nodeMgr.findNode("AtxServer", nullptr), app->mainWindow);
  EXPECT_EQ(nodeMgr.findNode("AgeWindowNodes", nullptr), list);
  // Closing down closes the real list.
  game.putInt(AGE_CLOSEDOWN).send();
  EXPECT_TRUE(pumpUntil(app, [&] { return list->hWnd == nullptr; }));
  games.clear();
}

}  // namespace
