// Buttons on the real server: plain calls, and waiting calls whose handlers end them with a
// refresh of the section or a regeneration of the view, or ask the user for file names first.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgetbutton.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace linktest;
using tweaklink::Call;
using tweaklink::Group;
using tweaklink::Groups;
using tweaklink::Section;
using tweaklink::View;

// Answers the file dialogs in turn: a path, or cancel for none; keeps their titles.
struct Dialogs {
  // Taken from the front, one for each dialog. Once the queue is empty, further dialogs are
  // cancelled.
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> titles;

  // Static, so that it can serve as a plain function pointer; the Dialogs object comes back
  // through the context given to setDialogHook().
  static void answer(HWND dialog, void* context) {
    auto* self = static_cast<Dialogs*>(context);
    char title[128] = "";
    GetWindowTextA(dialog, title, sizeof title);
    self->titles.push_back(title);
    std::optional<std::string> path;
    if (!self->answers.empty()) {
      path = self->answers.front();
      self->answers.pop_front();
    }
    HWND button = dialogButton(dialog, path ? IDOK : IDCANCEL);
    // The path must be in the field before the button is pressed, since the press is what makes
    // the dialog take it.
    if (path) SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path->c_str()));
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
};

class CallTest : public LinkTest {
 protected:
  void press(const AgeGadget* button) { click(on(button, 75, 8)); }
  // The game's editor service alone is left once a waiting call ended.
  bool callEnded() {
    // A waiting call adds a service of its own on the server, so a count back at 1 means that the
    // call is over there. What the handlers did in the game is waited for separately with until().
    return pumpUntil(app, [] { return serviceCount(app) == 1; });
  }
};

TEST_F(CallTest, PlainButtonRunsItsFunctionOnEveryPress) {
  int bursts = 0;
  int after = 0;
  std::vector<std::string> pressed;
  // Uses startWith() and not startGame(), because onEdit() is set on the link itself. The view
  // must then be awaited by hand.
  startWith([&](tweaklink::Link& link) {
    link.onEdit([&](const tweaklink::Edit& e) {
      if (e.pressed) pressed.push_back(e.name);
    });
    link.object("Obj", [&](View& v) {
      v.section("Main", [&](Section& s) {
        s.group("Actions", [&](Group& g) { g.button("Burst", [&] { ++bursts; }).afterChange([&] { ++after; }); });
      });
    });
  });
  ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  auto* burst = gadget<AgeGadgetButton>();
  ASSERT_NE(burst, nullptr);
  press(burst);
  press(burst);
  // The game polls under the same lock this check takes, so it cannot look in halfway through a
  // poll.
  EXPECT_TRUE(until([&] { return bursts == 2; })) << bursts;
  game->with([&](tweaklink::Link&) {
    EXPECT_EQ(after, 2);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Burst", "Burst"}));
  });
  EXPECT_EQ(serviceCount(app), 1) << "a plain call runs no function service";
}

TEST_F(CallTest, WaitingButtonThatRefreshesGetsTheDeferredSectionBuiltAnew) {
  int score = 40;
  int resets = 0;
  startGame([&](View& v) {
    v.deferredSection("Live", [&](Groups& gs) {
      gs.group("Score", [&](Group& g) {
        g.intEditor("Score", &score, 0, 100, 250);
        g.waitingButton("Reset", [&](Call& call) {
          ++resets;
          // The variable changes before the refresh is asked for, so the groups fetched for it
          // show 0 and not 40.
          score = 0;
          call.refresh();
        });
      });
    });
  });
  auto* shown = gadget<AgeGadgetEditorInt>(0);
  ASSERT_NE(shown, nullptr) << "the deferred first section was fetched with the view";
  EXPECT_STREQ(shown->value()->getText(0), "40");
  press(gadget(1));
  ASSERT_TRUE(callEnded());
  ASSERT_TRUE(awaitGroups());
  // The refresh replaced the groups, so leaf must be taken again before gadget() looks anything
  // up. From here on the old pointer is only compared, not read through.
  takeGroup(0);
  auto* again = gadget<AgeGadgetEditorInt>(0);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, shown) << "the section's groups were fetched again";
  EXPECT_STREQ(again->value()->getText(0), "0");
  EXPECT_TRUE(until([&] { return resets == 1; }));

  // The view works on: the new editor edits the same variable.
  click(on(again, 20, 10));
  key(VK_RIGHT);
  EXPECT_TRUE(until([&] { return score == 1; })) << score;
}

TEST_F(CallTest, WaitingButtonThatRegeneratesGetsTheWholeViewAnew) {
  int count = 3;
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) {
      s.group("Counts", [&](Group& g) {
        g.intEditor("Count", &count, 0, 100, 250);
        g.waitingButton("Add ten", [&](Call& call) {
          count += 10;
          call.regenerate();
        });
      });
    });
  });
  // Kept as a handle because awaitView() replaces view, and the old frame may be gone by the time
  // it is checked.
  HWND first = view->hWnd;
  EXPECT_STREQ(gadget<AgeGadgetEditorInt>(0)->value()->getText(0), "3");
  press(gadget(1));
  // Waits for a frame other than the current one, so the old view cannot satisfy it. Its editor
  // shows 3 + 10 = 13.
  ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  EXPECT_FALSE(IsWindow(first)) << "the old view closed";
  EXPECT_STREQ(gadget<AgeGadgetEditorInt>(0)->value()->getText(0), "13") << "built from what the game holds now";
  EXPECT_TRUE(callEnded());
}

TEST_F(CallTest, WaitingButtonAsksForFileNamesAndEndsTheCallAfterTheLastAnswer) {
  ScratchFolder folder;
  std::string level = (folder / "level.dat").string();
  writeWholeFile(level, "x");
  std::vector<std::string> events;
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) {
      s.group("Files", [&](Group& g) {
        g.waitingButton("Load", [&](Call& call) {
          events.push_back("pressed");
          // Asking does not block: the handler runs on to its end and the answer arrives in a
          // later call of the inner function. That is why "handler returned" is expected before
          // "open".
          call.askOpenFile("Load level", [&](Call& c, const std::optional<std::string>& path) {
            events.push_back("open " + path.value_or("cancelled"));
            // Asking again from inside an answer keeps the call going. The last function asks
            // nothing more, and with that the call ends.
            c.askSaveFile("Save as", [&](Call&, const std::optional<std::string>& saved) {
              events.push_back("save " + saved.value_or("cancelled"));
            });
          });
          events.push_back("handler returned");
        });
      });
    });
  });
  Dialogs dialogs;
  // The open dialog gets the path and the save dialog is cancelled, which reaches the handler as
  // an empty optional.
  dialogs.answers = {level, std::nullopt};
  setDialogHook(Dialogs::answer, &dialogs);
  press(gadget(0));
  ASSERT_TRUE(callEnded());
  EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Load level", "Save as"}));
  EXPECT_TRUE(until([&] { return events.size() == 4; }));
  game->with([&](tweaklink::Link&) {
    EXPECT_EQ(events, (std::vector<std::string>{"pressed", "handler returned", "open " + level, "save cancelled"}));
  });

  // The editor reads again: another press starts another call.
  dialogs.answers = {std::nullopt};
  press(gadget(0));
  ASSERT_TRUE(callEnded());
  EXPECT_TRUE(until([&] { return events.size() == 8; }));
  EXPECT_TRUE(game->errors().empty());
}

// A game that leaves while its question waits ends the call before its goodbye, so the
// server's editor is not left locked behind a call nobody will end.
TEST_F(CallTest, GameLeavingDuringAQuestionLeavesNoEditorBehind) {
  bool asked = false;
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) {
      s.group("Files", [&](Group& g) {
        g.waitingButton("Load", [&](Call& call) {
          call.askOpenFile("Load level", [](Call&, const std::optional<std::string>&) {});
          // Set only after the question was asked, so a test that sees it true knows the question
          // is already under way.
          asked = true;
        });
      });
    });
  });
  press(gadget(0));
  // The call reached the game; the server is not pumped until the game is gone.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!game->with([&](tweaklink::Link&) { return asked; }) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The loop also ends when the five seconds run out, so the flag is checked once more.
  ASSERT_TRUE(game->with([&](tweaklink::Link&) { return asked; }));
  // Joins the game's thread, which destroys the link on its way out. The messages that end the
  // call and the link are therefore sent before the server is pumped again.
  game->stop();
  // Zero and not one: both the call's service and the editor's own must go, though the server
  // hears of it only after the game has left.
  EXPECT_TRUE(pumpUntil(
      app, [] { return serviceCount(app) == 0; }, 8000))
      << serviceCount(app);
}

}  // namespace
