// The host program on an X server: a game asks for a view, which opens on the screen; its
// screenshot shows the two trees, the split bar and the label colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/png_picture.h"
#include "tests/support/wire_client.h"
#include "tests/support/xvfb.h"
#include "tweakdock/age/core/agecode.h"

// Last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool onScreen(Display* display, Window under, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name) {
    bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return true;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = onScreen(display, children[i], title);
  if (children) XFree(children);
  return found;
}

std::optional<uint32_t> nextWord(WireClient& game) { return game.readInt(10000); }

TEST(AgeOnXTest, AViewOpensOnTheScreenWithItsTreesAndColours) {
  int port = freePort();
  ASSERT_NE(port, 0);
  XvfbServer xvfb;
  const std::string& display = xvfb.display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << xvfb.log();
  auto shots = std::filesystem::temp_directory_path() / ("age_xvfb_" + std::to_string(getpid()));
  std::filesystem::remove_all(shots);
  std::string log = (shots.string() + ".log");
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t host = spawn({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock", "--screenshots", shots.string()},
                     {"DISPLAY=" + display, "KIT_TWEAK_PORT=" + std::to_string(port)}, out);
  close(out);

  std::unique_ptr<WireClient> game;
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    game = std::make_unique<WireClient>(port);
    if (game->connected()) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(game && game->connected()) << "the server never listened";
  game->putInt(0x61676500).send();
  EXPECT_EQ(nextWord(*game), 0u);
  game->putInt(AGE_NODELIST).putString("objects").putInt(AGE_NODE).putInt(5).putString("Player").putInt(0);
  game->putInt(AGE_END).putInt(AGE_END).send();
  EXPECT_EQ(nextWord(*game), uint32_t(AGE_GENAGE));
  EXPECT_EQ(nextWord(*game), 5u);
  game->putInt(AGE_VIEW).putString("Player").putInt(5);
  game->putInt(AGE_SECTION).putInt(1).putString("Physics");
  game->putInt(AGE_GROUP).putString("Motion").putInt(AGE_LABEL).putString("speed and mass").putInt(AGE_GROUP_END);
  game->putInt(AGE_SECTION_END);
  game->putInt(AGE_SECTION).putInt(0).putString("Render").putInt(AGE_SECTION_END);
  game->putInt(AGE_END).send();

  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  bool shown = false;
  std::optional<Picture> shot;
  auto file = shots / "AgeView_-_Player.png";  // the title, made safe for a file name
  for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
    shown = shown || onScreen(x, DefaultRootWindow(x), "AgeView - Player");
    if (shown && std::filesystem::exists(file) && (shot = readPng(file)) && shot->count(0xFFFF00, 0, 300) > 0) break;
    std::this_thread::sleep_for(100ms);
  }
  XCloseDisplay(x);
  game->putInt(AGE_CLOSEDOWN).send();
  stop(host);

  EXPECT_TRUE(shown) << "no X window titled 'AgeView - Player'";
  ASSERT_TRUE(shot) << "no readable " << file;
  // Left + 460 to the fixed x 1260, then 57 wider: the right tree's client (496 of its 500
  // pixels) shows the group panel's 553 whole.
  EXPECT_EQ(shot->width, 857);
  // The layer's work area is the screen less a 32-pixel task bar; from top + 532 the view
  // would be 172 pixels tall, so it moves up to keep 400 above bottom - 32.
  EXPECT_EQ(shot->height, 400);
  EXPECT_GT(shot->count(0x437BCD, 0, 800), 5 * 100);     // the split bar, 0xCD7B43 as a COLORREF
  EXPECT_GT(shot->countNear(0xFFFF00, 64, 0, 300), 10);  // "Physics": open, so highlighted
  EXPECT_GT(shot->count(0x808080, 0, 300), 10);          // "Render": no groups, so grey
  EXPECT_GT(shot->count(0x000000, 300, 800), 20);        // the right tree's group and its label
  std::filesystem::remove_all(shots);
  std::filesystem::remove(log);
}

}  // namespace
