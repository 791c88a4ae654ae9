#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostkit/app.h"
#include "hostkit/node.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A top-level frame whose children the tests lay out.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = std::make_unique<RecordingWindow>(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    frame_->setFrame(RectArea(40, 40, 640, 440));
    ASSERT_NE(frame_->createWindow("DUIGenWin", "LayoutFrame", nullptr), nullptr);
    pumpIdle();
  }
  // Children go before the frame they point to, and the last pump handles what their destruction
  // left queued. Running this twice does no harm, because clearing an empty vector and resetting
  // an empty pointer do nothing; the docking test relies on that.
  void TearDown() override {
    children_.clear();
    frame_.reset();
    pumpIdle();
  }

  // The log is set before createWindow, so whatever creation records lands in it too. The height
  // is fixed at 20, which is where the top strip case gets its 20. The returned pointer stays
  // valid while more children are added, because a growing vector moves the unique_ptrs and not
  // the windows; it ends with children_.clear().
  RecordingWindow* addChild(int layout, int width, const char* name) {
    children_.push_back(std::make_unique<RecordingWindow>(frame_.get(), layout, kChild));
    RecordingWindow* child = children_.back().get();
    child->log = &frame_->ownLog;
    child->sizeWindow(width, 20, 0);
    child->createWindow("DUIClearWin", name, nullptr);
    return child;
  }

  std::unique_ptr<RecordingWindow> frame_;
  std::vector<std::unique_ptr<RecordingWindow>> children_;
};

TEST_F(LayoutTest, DockingCodesShareTheClientAreaInCreationOrder) {
  using Frames = std::vector<RectArea>;
  struct Child {
    int layout;
    int width;
  };
  struct Case {
    const char* name;
    std::vector<Child> children;
    // The frames expected in a client area of w x h.
    Frames (*expected)(int w, int h);
  } cases[] = {
      {"left pane, then fill",
       {{13, 165}, {15, 0}},
       [](int w, int h) {
         return Frames{{0, 0, 165, h}, {165, 0, w, h}};
       }},
      {"right pane, bar, fill",
       {{14, 500}, {14, 5}, {15, 0}},
       [](int w, int h) {
         return Frames{{w - 500, 0, w, h}, {w - 505, 0, w - 500, h}, {0, 0, w - 505, h}};
       }},
      {"left and right around fill",
       {{13, 100}, {14, 50}, {15, 0}},
       [](int w, int h) {
         return Frames{{0, 0, 100, h}, {w - 50, 0, w, h}, {100, 0, w - 50, h}};
       }},
      {"fill takes all, a later dock gets nothing",
       {{15, 0}, {13, 80}},
       [](int w, int h) {
         return Frames{{0, 0, w, h}, {w, 0, w, h}};
       }},
      {"too wide a pane is cut to the client area",
       {{13, 5000}, {15, 0}},
       [](int w, int h) {
         return Frames{{0, 0, w, h}, {w, 0, w, h}};
       }},
      {"top strip, then fill",
       {{11, 0}, {15, 0}},
       [](int w, int h) {
         return Frames{{0, 0, w, 20}, {0, 20, w, h}};
       }},
      {"bottom strip, left pane, fill",
       {{12, 0}, {13, 100}, {15, 0}},
       [](int w, int h) {
         return Frames{{0, h - 20, w, h}, {0, 0, 100, h - 20}, {100, 0, w, h - 20}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<RecordingWindow*> made;
    for (const Child& child : c.children) made.push_back(addChild(child.layout, child.width, "child"));
    pumpIdle();
    ASSERT_GT(frame_->clientWidth, 500);
    Frames want = c.expected(frame_->clientWidth, frame_->clientHeight);
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE("child " + std::to_string(i));
      EXPECT_EQ(made[i]->frame, want[i]);
      EXPECT_EQ(placeInParent(made[i]->hWnd, frame_->hWnd), want[i]) << "native window";
    }
    TearDown();
  }
}

TEST_F(LayoutTest, FrameCodeKeepsTheFrameThatSetFrameGave) {
  children_.push_back(std::make_unique<RecordingWindow>(frame_.get(), kLayoutFrame, kChild));
  RecordingWindow* child = children_.back().get();
  child->setFrame(RectArea(10, 20, 110, 70));
  child->createWindow("DUIClearWin", "fixed", nullptr);
  // A fill child gives the layout pass something to place, so the refresh shows that docking
  // passes over the fixed child.
  addChild(15, 0, "fill");
  frame_->refreshWindow();
  pumpIdle();
  EXPECT_EQ(placeInParent(child->hWnd, frame_->hWnd), RectArea(10, 20, 110, 70));
  child->setFrame(RectArea(30, 30, 60, 90));
  EXPECT_EQ(placeInParent(child->hWnd, frame_->hWnd), RectArea(30, 30, 60, 90)) << "a live window moves at once";
}

TEST_F(LayoutTest, ResizingTheFrameLaysTheChildrenOutAgain) {
  RecordingWindow* left = addChild(13, 165, "left");
  RecordingWindow* fill = addChild(15, 0, "fill");
  frame_->setFrame(RectArea(40, 40, 840, 340));
  pumpIdle();
  EXPECT_EQ(frame_->frame, RectArea(40, 40, 840, 340));
  // The sizes are read after the pump, so they belong to the resized frame and not to the old one.
  int w = frame_->clientWidth;
  int h = frame_->clientHeight;
  EXPECT_EQ(placeInParent(left->hWnd, frame_->hWnd), RectArea(0, 0, 165, h));
  EXPECT_EQ(placeInParent(fill->hWnd, frame_->hWnd), RectArea(165, 0, w, h));
  EXPECT_EQ(fill->clientWidth, w - 165);
}

TEST_F(LayoutTest, RefreshWindowAppliesANewDockingSize) {
  RecordingWindow* left = addChild(13, 165, "left");
  RecordingWindow* fill = addChild(15, 0, "fill");
  // sizeWindow on a live docked child only changes the size wanted; the old frame stays until the
  // parent's refreshWindow lays the children out.
  left->sizeWindow(240, 20, 0);
  EXPECT_EQ(left->frame.width(), 165) << "nothing moves before the refresh";
  frame_->refreshWindow();
  pumpIdle();
  EXPECT_EQ(placeInParent(left->hWnd, frame_->hWnd).width(), 240);
  EXPECT_EQ(placeInParent(fill->hWnd, frame_->hWnd).left, 240);
}

TEST_F(LayoutTest, AFrameMovedByItsUserFollowsTheWindow) {
  // What a title-bar drag does: the layer moves the native window.
  SetWindowPos(frame_->hWnd, nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  pumpIdle();
  // The move keeps the size of 600 by 400, so the right edge is 140 + 600 = 740 and the bottom 90
  // + 400 = 490.
  EXPECT_EQ(frame_->frame, RectArea(140, 90, 740, 490));
}

TEST_F(LayoutTest, TheTitleBecomesTheNodeNameAndTheWindowText) {
  EXPECT_STREQ(frame_->Name(), "LayoutFrame");
  EXPECT_EQ(nodeMgr.findNode("LayoutFrame", nullptr), frame_.get());
  char text[64] = {};
  GetWindowTextA(frame_->hWnd, text, sizeof text);
  EXPECT_STREQ(text, "LayoutFrame");
  EXPECT_EQ(UIWindow::fromHandle(frame_->hWnd), frame_.get());
}

TEST_F(LayoutTest, ClosingAFrameClosesItsChildrenFirstAndKeepsTheObjects) {
  RecordingWindow* left = addChild(13, 100, "left");
  RecordingWindow* fill = addChild(15, 0, "fill");
  HWND leftHandle = left->hWnd;
  // Creating the windows may already have logged something; clearing makes index 0 the first event
  // of the close.
  frame_->ownLog.clear();
  SendMessageA(frame_->hWnd, WM_CLOSE, 0, 0);
  pumpIdle();
  std::vector<std::string> log = frame_->ownLog;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "LayoutFrame close");
  EXPECT_EQ(log[1], "left close");
  EXPECT_EQ(log[2], "left destroy") << "a child's default close ends its window";
  // Only the first three entries have a fixed place. The second child and the frame's own end are
  // looked up anywhere in the log.
  EXPECT_NE(std::find(log.begin(), log.end(), "fill close"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "LayoutFrame destroy"), log.end());
  EXPECT_FALSE(IsWindow(leftHandle));
  EXPECT_EQ(frame_->hWnd, nullptr);
  EXPECT_EQ(left->hWnd, nullptr);
  EXPECT_EQ(fill->hWnd, nullptr);
  EXPECT_STREQ(left->Name(), "left") << "the object outlives its window";
}

TEST_F(LayoutTest, AChildObjectMayOutliveItsParentObject) {
  RecordingWindow* left = addChild(13, 100, "left");
  left->log = &left->ownLog;  // the frame's log goes with the frame
  frame_.reset();
  EXPECT_EQ(left->parentWindow, nullptr);
  EXPECT_EQ(left->hWnd, nullptr) << "its window went with the frame's";
  children_.clear();  // unlinking from a gone parent must not touch it
}

TEST_F(LayoutTest, KeysAChildLeavesAloneReachItsParent) {
  RecordingWindow* view = addChild(15, 0, "view");
  view->handledKey = 'A';
  frame_->ownLog.clear();
  SendMessageA(view->hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageA(view->hWnd, WM_KEYDOWN, 'A', 0);
  // Escape is 27: the view records it, does not handle it, and the frame gets it next. 'A' is 65
  // and equals handledKey, so it stops at the view.
  std::vector<std::string> want = {"view key 27", "LayoutFrame key 27", "view key 65"};
  EXPECT_EQ(frame_->ownLog, want);
}

TEST_F(LayoutTest, AnOwnedPopupKeepsItsKeys) {
  // WS_POPUP instead of WS_CHILD makes the frame an owner. As a local, the popup is destroyed at
  // the end of the test, before TearDown destroys that owner.
  RecordingWindow popup(frame_.get(), kLayoutFrame, WS_POPUP | WS_VISIBLE);
  popup.log = &frame_->ownLog;
  popup.setFrame(RectArea(100, 100, 200, 200));
  ASSERT_NE(popup.createWindow("DUIGenWin", "popup", nullptr), nullptr);
  frame_->ownLog.clear();
  SendMessageA(popup.hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  std::vector<std::string> want = {"popup key 27"};
  EXPECT_EQ(frame_->ownLog, want) << "an owner is not a parent";
}

// Constructing a BaseApp registers it, so a test only has to keep one of these alive to receive
// keys.
class KeyCountingApp : public BaseApp {
 public:
  void keyDown(int key) override { keys.push_back(key); }
  std::vector<int> keys;
};

TEST(AppWindowTest, KeysNothingHandledReachTheApplications) {
  KeyCountingApp app;
  AppWindow window(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_APPWINDOW, false);
  window.setFrame(RectArea(0, 0, 300, 200));
  ASSERT_NE(window.createWindow("DUIGenWin", "AppWindowKeys", nullptr), nullptr);
  // Declared last, the view is destroyed first, then its parent window, and the application after
  // both.
  RecordingWindow view(&window, kLayoutFill, kChild);
  view.createWindow("DUIClearWin", "view", nullptr);
  view.handledKey = VK_LEFT;
  SendMessageA(view.hWnd, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageA(view.hWnd, WM_KEYDOWN, VK_LEFT, 0);
  // The right arrow passes from the view through the window to the application; the left arrow
  // equals handledKey and ends at the view.
  EXPECT_EQ(app.keys, std::vector<int>{VK_RIGHT});
}

TEST(BaseAppTest, ApplicationsRegisterWhileTheyLive) {
  // Counting from here keeps the test independent of applications that are already registered. New
  // ones are appended, so they sit at before and before + 1, and an index past the end gives null.
  int before = BaseApp::count();
  {
    BaseApp first;
    KeyCountingApp second;
    ASSERT_EQ(BaseApp::count(), before + 2);
    EXPECT_EQ(BaseApp::at(before), &first);
    EXPECT_EQ(BaseApp::at(before + 1), &second);
    EXPECT_EQ(BaseApp::at(before + 2), nullptr);
  }
  EXPECT_EQ(BaseApp::count(), before);
}

}  // namespace
