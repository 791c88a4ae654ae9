// The server ending closes every game's views: an open view keeps its changed values as its
// last session then. The case ends the server, so this program holds it alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tweakdock/edit_fixture.h"

namespace {

using namespace gadgets;
using Json = nlohmann::json;

class ServerEndTest : public EditViewTest {
 protected:
  void SetUp() override {
    EditViewTest::SetUp();
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
  }

  ScratchFolder scratch;
};

TEST_F(ServerEndTest, TheServerEndingKeepsTheSessionOfAnOpenView) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", oneGroup([](WireClient& c) {
                                           intEditor(c, "Length", 1, 4, 0, 10, 300);
                                           intEditor(c, "Width", 2, 2, 0, 10, 300);
                                         })));
  ASSERT_NO_FATAL_FAILURE(pasteInto(1, "7"));
  EXPECT_EQ(words(4), intWords(2, 7));

  UIWindow* closing = view;
  SendMessageA(app->mainWindow->hWnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpUntil(app, [&] { return closing->hWnd == nullptr; }));
  std::filesystem::path file = scratch / "kithost" / "presets" / "levels" / "Car" / "last-session.json";
  Json session = Json::parse(readWholeFile(file), nullptr, false);
  ASSERT_TRUE(session.is_object()) << readWholeFile(file);
  ASSERT_EQ(session["elements"].size(), 1u) << session.dump();
  EXPECT_EQ(session["elements"][0],
            Json::parse(R"({"section": ["section"], "group": "group", "name": "Width", "type": "int", "value": 7})"));
  // The server is gone: there is nothing left to close.
  view = nullptr;
  game.reset();
}

}  // namespace
