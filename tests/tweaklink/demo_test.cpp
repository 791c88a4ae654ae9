// The demo game as a program of its own against the real server: its view, its trace of the
// editor's changes, the client application path, and its own end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgetbutton.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace linktest;

// SDL's video drivers keep memory they never give back; the leak check would count it.
const std::vector<std::string> kDemoEnvironment = {"SDL_VIDEODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};

// A program of its own, started afresh: under the sanitizers on a busy machine its start
// (SDL's included) takes seconds.
constexpr int kDemoStart = 30000;

class DemoTest : public LinkTest {
 protected:
  void TearDown() override {
    if (demo) {
      demo->signal(SIGTERM);  // SDL turns it into a quit; the game says goodbye on its way out
      std::optional<int> status = finish();
      EXPECT_EQ(status, 0) << demo->output();
    }
    LinkTest::TearDown();
  }

  void startDemo(std::vector<std::string> args) {
    args.insert(args.begin(), KIT_DEMO);
    demo = std::make_unique<Child>(args, kDemoEnvironment);
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port); }
  // Pumps the server until the demo printed `text`.
  bool printed(const std::string& text) {
    return pumpUntil(
        app, [&] { return demo->waitFor(text, std::chrono::milliseconds(1)); }, 10000);
  }
  // The demo's end, the server pumped meanwhile so the goodbye is read.
  std::optional<int> finish() {
    std::optional<int> status;
    pumpUntil(
        app,
        [&] {
          status = demo->wait(std::chrono::milliseconds(1));
          return status.has_value();
        },
        10000);
    return status;
  }

  std::unique_ptr<Child> demo;
};

TEST_F(DemoTest, TracePrintsEachChangeOfTheEditorAsItIsApplied) {
  startDemo({"--direct", "--trace", "--server", server()});
  ASSERT_NO_FATAL_FAILURE(awaitView("fountain", kDemoStart));
  EXPECT_STREQ(leaf->Name(), "Position");
  auto* spread = gadget<AgeGadgetEditorInt>(2);
  ASSERT_NE(spread, nullptr);
  EXPECT_STREQ(spread->Name(), "Spread");
  click(on(spread, 20, 10));
  key(VK_RIGHT);
  EXPECT_TRUE(printed("Spread = 26\n")) << demo->output();

  takeGroup(1);
  ASSERT_STREQ(leaf->Name(), "Flow");
  auto* burst = gadget<AgeGadgetButton>(3);
  ASSERT_NE(burst, nullptr);
  click(on(burst, 75, 8));
  EXPECT_TRUE(printed("Burst pressed\n")) << demo->output();
}

TEST_F(DemoTest, ByDefaultTheDemoIsAClientApplicationThatOpensItsEditorOnAClick) {
  startDemo({"--server", server()});
  ASSERT_TRUE(pumpUntil(
      app, [] { return listed(app) == std::vector<std::string>{"client : tweakdemo fountain"}; }, 10000))
      << demo->output();
  POINT label = clientLabel(0);
  clickList(app, label.x, label.y);
  ASSERT_NO_FATAL_FAILURE(awaitView("fountain", kDemoStart));
  EXPECT_EQ(left->root->firstChild() ? std::string(left->root->firstChild()->Name()) : "", "Emitter");
}

// Answers a save dialog with the path in context.
void answerWithPath(HWND dialog, void* context) {
  const auto* path = static_cast<const std::string*>(context);
  SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path->c_str()));
  HWND ok = dialogButton(dialog, IDOK);
  SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// "Save settings" asks for a name at the workstation, then writes there through the file
// service; "Load settings" reads a file back the same way and rebuilds the view from it.
TEST_F(DemoTest, SettingsGoToAWorkstationFileAndComeBack) {
  ScratchFolder folder;
  std::string path = (folder / "fountain.txt").string();
  startDemo({"--direct", "--server", server()});
  ASSERT_NO_FATAL_FAILURE(awaitView("fountain", kDemoStart));
  openSection(4);  // Emitter, World, Looks, Live, Settings
  takeGroup(0);
  ASSERT_NE(leaf, nullptr);
  ASSERT_STREQ(leaf->Name(), "Workstation files");
  setDialogHook(answerWithPath, &path);
  click(on(gadget(0), 75, 8));
  ASSERT_TRUE(pumpUntil(
      app, [] { return serviceCount(app) == 1; }, 10000))
      << "the call ended";
  std::string saved = readWholeFile(path);
  EXPECT_NE(saved.find("rate 600\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("gravity 380\n"), std::string::npos) << saved;

  writeWholeFile(path, "rate 1234\n");
  click(on(gadget(1), 75, 8));
  ASSERT_NO_FATAL_FAILURE(awaitView("fountain", kDemoStart));
  openSection(3);  // Live: its editor shows the rate loaded
  ASSERT_TRUE(awaitGroups()) << "the deferred section's groups came";
  takeGroup(0);
  auto* rate = gadget<AgeGadgetEditorInt>(3);
  ASSERT_NE(rate, nullptr);
  EXPECT_STREQ(rate->Name(), "Rate");
  EXPECT_STREQ(rate->value()->getText(0), "1234");
}

TEST_F(DemoTest, FramesEndTheDemoByItselfAndBadArgumentsAreRefused) {
  startDemo({"--frames", "20", "--server", server(), "--direct"});
  EXPECT_EQ(finish(), 0) << demo->output();
  demo.reset();
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--frames"}, "a count is missing"},
      {{"--frames", "-3"}, "a negative count"},
      {{"--server", "host:99999"}, "a port past 65535"},
      {{"--fast"}, "an unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    startDemo(c.args);
    EXPECT_EQ(finish(), 2);
    EXPECT_NE(demo->output().find("usage: tweakdemo"), std::string::npos) << demo->output();
    demo.reset();
  }
}

}  // namespace
