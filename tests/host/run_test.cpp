// kithost run, driven as a user would: a real process, real signals, real files, a real X server.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
// Xlib next.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/png_picture.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> hostArgs(std::vector<std::string> rest) {
  std::vector<std::string> args = {KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(RunCommandTest, EndsWithStatusZeroWhenTheLastWindowCloses) {
  Child host(hostArgs({"toolapp", "--headless"}), {"TOOLAPP_CLOSE_AFTER=10"});
  EXPECT_EQ(host.wait(), 0) << host.output();
  EXPECT_EQ(occurrences(host.output(), "toolApp: NotAnApp made\n"), 1u) << host.output();
  EXPECT_EQ(occurrences(host.output(), "toolApp: ready\n"), 1u) << "InitApp once, on the application only";
  EXPECT_NE(host.output().find("toolApp: closed after some updates"), std::string::npos) << host.output();
}

TEST(RunCommandTest, StopSignalsCloseTheWindowsAndEndWithStatusZero) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    Child host(hostArgs({"toolapp", "--headless"}), {});
    ASSERT_TRUE(host.waitFor("toolApp: updating\n")) << host.output();
    host.signal(number);
    EXPECT_EQ(host.wait(), 0) << host.output();
    EXPECT_NE(host.output().find("toolApp: closed after some updates"), std::string::npos)
        << "the windows were closed on the way out\n"
        << host.output();
  }
}

// With no window the loop would end at once; that is a failure to start, not a clean run.
TEST(RunCommandTest, AnApplicationWithNoWindowFailsSayingWhy) {
  Child host(hostArgs({"toolapp", "--headless"}), {"TOOLAPP_NO_WINDOW=1"});
  EXPECT_EQ(host.wait(), std::optional<int>(1)) << host.output();
  EXPECT_NE(host.output().find("kithost: no application made a window"), std::string::npos) << host.output();
  EXPECT_EQ(host.output().find("toolApp: updating"), std::string::npos) << "no update without a window";
}

TEST(RunCommandTest, BadInvocationsFailWithAReason) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{}, 2, "usage: kithost run PLUGIN..."},
      {{"--headless"}, 2, "usage: kithost run PLUGIN..."},
      {{"toolapp", "--screenshots"}, 2, "usage: kithost run PLUGIN..."},
      {{"toolapp", "--fast"}, 2, "usage: kithost run PLUGIN..."},
      {{"nosuchplugin", "--headless"}, 1, "cannot load plug-in 'nosuchplugin'"},
      {{"testplug", "--headless"}, 1, "no application among the classes of flag 1"},
      // Exposure options name IPv4 addresses; a network's bits run from 0 to 32.
      {{"toolapp", "--listen"}, 2, "usage: kithost run PLUGIN..."},
      {{"toolapp", "--listen", "no.such.host.invalid"}, 2, "--listen no.such.host.invalid: not an IPv4 address"},
      {{"toolapp", "--allow", "300.1.1.1"}, 2, "--allow 300.1.1.1: not an IPv4 address or ADDR/BITS"},
      {{"toolapp", "--allow", "10.0.0.0/33"}, 2, "--allow 10.0.0.0/33: not an IPv4 address"},
      {{"toolapp", "--allow", "10.0.0.0/"}, 2, "--allow 10.0.0.0/: not an IPv4 address"},
      {{"toolapp", "--allow", "::1"}, 2, "--allow ::1: not an IPv4 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Child host(hostArgs(c.args), {});
    EXPECT_EQ(host.wait(), c.status) << host.output();
    EXPECT_NE(host.output().find(c.says), std::string::npos) << host.output();
  }
}

// ---- Pictures

constexpr uint32_t kRed = 0xC81E1E;   // RGB(200, 30, 30), the application's left pane
constexpr uint32_t kBlue = 0x1E1EC8;  // RGB(30, 30, 200), the pane that fills the rest

// The tool window is 320 x 240; its left pane is 120 wide, so these points lie in each pane
// whatever the title bar and borders take.
void expectPanes(const Picture& p) {
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 240);
  EXPECT_EQ(p.at(60, 200), kRed);
  EXPECT_EQ(p.at(110, 120), kRed);
  EXPECT_EQ(p.at(250, 200), kBlue);
  EXPECT_EQ(p.at(140, 120), kBlue);
}

TEST(RunCommandTest, ScreenshotsShowEachTopLevelWindow) {
  auto folder = std::filesystem::temp_directory_path() / ("kithost_shots_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  Child host(hostArgs({"toolapp", "--headless", "--screenshots", folder.string()}), {"TOOLAPP_CLOSE_AFTER=30"});
  EXPECT_EQ(host.wait(), 0) << host.output();
  std::optional<Picture> shot = readPng(folder / "ToolApp.png");
  ASSERT_TRUE(shot) << "no readable " << (folder / "ToolApp.png");
  expectPanes(*shot);
  std::filesystem::remove_all(folder);
}

// ---- On an X server

Window findWindow(Display* display, Window under, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name) {
    bool match = std::string(name) == title;
    XFree(name);
    if (match) return under;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = findWindow(display, children[i], title);
  if (children) XFree(children);
  return found;
}

std::optional<Picture> grab(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Picture p{attributes.width, attributes.height, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}

// A window is created, named and flushed to the X server before the application says it is
// ready, and the server takes each client's requests in order, serving every client with
// requests waiting in each round: by the time it has answered this test's connection and its
// query, it has handled what the host sent before. So the look needs no wait, and the next
// test shows that the same look, as early, finds the window of a host that is not headless.
TEST(RunCommandOnXTest, HeadlessKeepsTheWindowsOffTheScreenEvenWithADisplay) {
  XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start: " << server.log();
  Child host(hostArgs({"toolapp", "--headless"}), {"DISPLAY=" + server.display()});
  ASSERT_TRUE(host.waitFor("toolApp: ready\n")) << host.output();
  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_NE(display, nullptr) << server.log();
  EXPECT_EQ(findWindow(display, DefaultRootWindow(display), "ToolApp"), 0u);
  XCloseDisplay(display);
  host.signal(SIGTERM);
  EXPECT_EQ(host.wait(), 0) << host.output();
}

TEST(RunCommandOnXTest, TheWindowIsOnTheScreenAndItsCloseButtonEndsTheHost) {
  XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start: " << server.log();
  Child host(hostArgs({"toolapp"}), {"DISPLAY=" + server.display()});
  ASSERT_TRUE(host.waitFor("toolApp: ready\n")) << host.output();
  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_NE(display, nullptr) << server.log();
  // At once, as the headless test looks: the window is there by the time the host is ready.
  Window window = findWindow(display, DefaultRootWindow(display), "ToolApp");
  ASSERT_NE(window, 0u) << "no X window titled ToolApp";
  // Its pixels come with the first paint, in the host's own time.
  std::optional<Picture> shot;
  auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    shot = grab(display, window);
    if (shot && shot->width == 320 && shot->at(60, 200) == kRed && shot->at(250, 200) == kBlue) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shot);
  expectPanes(*shot);

  // What a window manager's close button sends.
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  EXPECT_EQ(host.wait(), 0) << host.output();
  EXPECT_NE(host.output().find("toolApp: closed after some updates"), std::string::npos) << host.output();
  XCloseDisplay(display);
}

}  // namespace
