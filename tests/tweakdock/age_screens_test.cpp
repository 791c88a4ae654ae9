// The demo game's editor on X servers of two screen sizes, through the host program: the
// windows stay inside the desktop's work area and every number box shows its whole text,
// read from a screenshot of the whole screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/png_picture.h"
#include "tests/support/xvfb.h"

// Last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kNumberFill = 0xFFE0E0;  // the number box's pink
constexpr uint32_t kBlack = 0x000000;
constexpr int kClientListWidth = 165;
constexpr int kScrollBar = 20;
// The demo's first section: Position's four numbers and Flow's three.
constexpr size_t kFirstSectionBoxes = 7;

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

struct Rect {
  int left, top, right, bottom;
};

struct TopWindow {
  std::string title;
  Rect rect;
  Window id = 0;
};

// A desktop's panel at the top and a task bar at the bottom, told as a window manager would.
Rect announceWorkArea(Display* x, int width, int height) {
  const Rect area{0, 24, width, height - 40};
  long value[4] = {area.left, area.top, area.right - area.left, area.bottom - area.top};
  XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(value), 4);
  XSync(x, False);
  return area;
}

// A window may go between the listing and the look at it; Xlib's default handler would end
// the test for that.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

std::vector<TopWindow> mappedTopWindows(Display* x) {
  std::vector<TopWindow> shown;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    std::string title;
    if (XFetchName(x, children[i], &name) && name) {
      title = name;
      XFree(name);
    }
    shown.push_back(
        {title, {a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width}, children[i]});
  }
  if (children) XFree(children);
  return shown;
}

const TopWindow* findWindow(const std::vector<TopWindow>& shown, const std::string& prefix) {
  for (const TopWindow& w : shown)
    if (w.title.rfind(prefix, 0) == 0) return &w;
  return nullptr;
}

// A press and release of the left button, as the X server delivers them.
void click(Display* x, Window w, int atX, int atY) {
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = x;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(x);
    e.xbutton.x = atX;
    e.xbutton.y = atY;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(x, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  XFlush(x);
}

// Anti-aliased black text: few of its pixels are wholly black.
bool isDark(uint32_t c) { return ((c >> 16) & 0xFF) < 96 && ((c >> 8) & 0xFF) < 96 && (c & 0xFF) < 96; }

// Where a click meets each line of dark text in the columns [left, right) and rows
// [top, bottom): a little right of the line's first ink, half-way down.
std::vector<std::pair<int, int>> textLines(const Picture& p, const Rect& r) {
  std::vector<std::pair<int, int>> lines;
  int first = -1, start = r.right;
  for (int y = r.top; y < r.bottom; ++y) {
    int inkAt = -1;
    for (int col = r.left; col < r.right && inkAt < 0; ++col)
      if (isDark(p.at(col, y))) inkAt = col;
    if (inkAt >= 0) {
      if (first < 0) first = y;
      start = std::min(start, inkAt);
    } else if (first >= 0) {
      lines.emplace_back(start + 4, (first + y) / 2);
      first = -1;
      start = r.right;
    }
  }
  return lines;
}

Picture grabScreen(Display* x) {
  XWindowAttributes a{};
  XGetWindowAttributes(x, DefaultRootWindow(x), &a);
  Picture p{a.width, a.height, {}};
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return Picture{};
  p.rgb.reserve(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int col = 0; col < a.width; ++col) p.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, col, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}

bool writePng(const Picture& p, const std::filesystem::path& file) {
  std::vector<uint8_t> bytes;
  bytes.reserve(p.rgb.size() * 3);
  for (uint32_t c : p.rgb) {
    bytes.push_back(static_cast<uint8_t>(c >> 16));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
    bytes.push_back(static_cast<uint8_t>(c));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, file.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// A number box as the screen shows it: its pink inside, between the black frame's columns.
struct NumberBox {
  Rect inside;  // the pink, [left, right) x [top, bottom)
};

// Runs of pink at least `minWidth` wide whose left and right neighbours are the black frame,
// followed down while the run stays the same: each is the inside of one box.
std::vector<NumberBox> findNumberBoxes(const Picture& p) {
  std::vector<NumberBox> boxes;
  std::vector<bool> taken(p.rgb.size(), false);
  for (int y = 1; y < p.height; ++y)
    for (int left = 1; left < p.width; ++left) {
      if (taken[static_cast<size_t>(y) * p.width + left] || p.at(left, y) != kNumberFill ||
          p.at(left - 1, y) != kBlack || p.at(left, y - 1) != kBlack)
        continue;
      int right = left;
      while (right < p.width && p.at(right, y) == kNumberFill) ++right;
      if (right >= p.width || p.at(right, y) != kBlack || right - left < 20) continue;
      int bottom = y;
      while (bottom < p.height && p.at(left - 1, bottom) == kBlack && p.at(right, bottom) == kBlack &&
             p.at(left, bottom) != kBlack)
        ++bottom;
      for (int row = y; row < bottom; ++row)
        for (int col = left; col < right; ++col) taken[static_cast<size_t>(row) * p.width + col] = true;
      boxes.push_back({{left, y, right, bottom}});
    }
  return boxes;
}

// Text ink: anything clearly darker than the pink.
bool isInk(uint32_t c) { return ((c >> 16) & 0xFF) < 200 && ((c >> 8) & 0xFF) < 160; }

int inkColumns(const Picture& p, const Rect& r, int& last) {
  int columns = 0;
  last = -1;
  for (int col = r.left; col < r.right; ++col) {
    bool ink = false;
    for (int y = r.top; y < r.bottom && !ink; ++y) ink = isInk(p.at(col, y));
    if (ink) {
      ++columns;
      last = col;
    }
  }
  return columns;
}

// A key as the X server delivers it, with Control held.
void controlKey(Display* x, Window w, KeySym key) {
  auto send = [&](int type, KeySym sym) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = x;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(x);
    e.xkey.keycode = XKeysymToKeycode(x, sym);
    e.xkey.same_screen = True;
    XSendEvent(x, w, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  };
  send(KeyPress, XK_Control_L);
  send(KeyPress, key);
  send(KeyRelease, key);
  send(KeyRelease, XK_Control_L);
  XFlush(x);
}

template <class Done>
bool waitFor(Done done, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

struct Screen {
  int width, height;
};

TEST(AgeScreensTest, TheDemosWindowsFitTheWorkAreaAndTheirNumbersShowWhole) {
  const Screen screens[] = {{1366, 768}, {1600, 1200}};
  for (const Screen& screen : screens) {
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    SCOPED_TRACE(size);
    XvfbServer xvfb(size + "x24");
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start: " << xvfb.log();
    Display* x = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(ignoreXErrors);
    const Rect area = announceWorkArea(x, screen.width, screen.height);

    int port = freePort();
    ASSERT_NE(port, 0);
    auto home = std::filesystem::temp_directory_path() / ("age_screens_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(home / "kithost" / "presets" / "tweakdemo");
    for (const char* name : {"calm.json", "fountain.json", "storm.json"})
      std::ofstream(home / "kithost" / "presets" / "tweakdemo" / name) << "{}";
    std::string log = (home / "run.log").string();
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display(), "KIT_TWEAK_PORT=" + std::to_string(port),
                                          "XDG_DATA_HOME=" + home.string(), "ASAN_OPTIONS=detect_leaks=0"};
    pid_t host = spawn({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock"}, env, out);
    pid_t game = spawn({KIT_DEMO, "--server", "127.0.0.1:" + std::to_string(port)}, env, out);
    close(out);

    // The user clicks the game's row in the server's client list, below "Client applications".
    std::vector<TopWindow> shown;
    std::optional<std::pair<int, int>> row;
    const TopWindow* server = nullptr;
    waitFor(
        [&] {
          shown = mappedTopWindows(x);
          server = findWindow(shown, "AtxServer");
          if (!server) return false;
          const Rect& r = server->rect;
          // Inside the frame's black outline and above the list's scroll bar.
          auto lines =
              textLines(grabScreen(x), {r.left + 2, r.top + 2, r.left + kClientListWidth, r.bottom - kScrollBar});
          if (lines.size() < 2) return false;
          row = lines[1];
          return true;
        },
        30s);
    if (server && row) click(x, server->id, row->first - server->rect.left, row->second - server->rect.top);
    // Its one entry asks for its view at once; the view is drawn once its numbers are.
    Picture shot;
    bool opened = waitFor(
        [&] {
          shown = mappedTopWindows(x);
          if (!findWindow(shown, "AgeView - ") || !findWindow(shown, "AgeWindowNodes")) return false;
          shot = grabScreen(x);
          std::vector<NumberBox> boxes = findNumberBoxes(shot);
          int last = 0;
          return boxes.size() >= kFirstSectionBoxes && inkColumns(shot, boxes.back().inside, last) > 0;
        },
        30s);
    // Ctrl+S in the view: the preset dialog, listing the presets already in its folder.
    Picture dialogShot;
    bool dialog = false;
    if (opened && &screen == &screens[0]) {
      controlKey(x, findWindow(shown, "AgeView - ")->id, XK_s);
      dialog = waitFor(
          [&] {
            shown = mappedTopWindows(x);
            const TopWindow* d = findWindow(shown, "Save preset");
            if (!d) return false;
            // Painted: its face is no longer the screen's black.
            dialogShot = grabScreen(x);
            return dialogShot.at((d->rect.left + d->rect.right) / 2, d->rect.bottom - 8) != kBlack;
          },
          15s);
    }
    stop(game);
    stop(host);
    XCloseDisplay(x);
    ASSERT_TRUE(row) << "the game's row never showed in the client list";
    ASSERT_TRUE(opened) << "no view window opened";
    // KIT_UPDATE_DOCS=1 renews the pictures of docs/age-editing.md.
    if (const char* update = std::getenv("KIT_UPDATE_DOCS"); update && std::string(update) == "1") {
      EXPECT_TRUE(writePng(shot, std::filesystem::path(KIT_SOURCE_DIR) / "docs" / ("age-view-" + size + ".png")));
      if (dialog) {
        EXPECT_TRUE(writePng(dialogShot, std::filesystem::path(KIT_SOURCE_DIR) / "docs" / "age-save-dialog.png"));
      }
    }

    EXPECT_TRUE(dialog || &screen != &screens[0]) << "Ctrl+S opened no save dialog";
    for (const TopWindow& w : shown) {
      SCOPED_TRACE(w.title);
      EXPECT_GE(w.rect.left, area.left);
      EXPECT_GE(w.rect.top, area.top);
      EXPECT_LE(w.rect.right, area.right);
      EXPECT_LE(w.rect.bottom, area.bottom);
    }
    std::vector<NumberBox> boxes = findNumberBoxes(shot);
    EXPECT_GE(boxes.size(), kFirstSectionBoxes);
    for (const NumberBox& box : boxes) {
      const Rect& r = box.inside;
      SCOPED_TRACE("box at " + std::to_string(r.left) + "," + std::to_string(r.top));
      int last = -1;
      EXPECT_GT(inkColumns(shot, r, last), 3) << "no text in the box";
      // A glyph cut by the clip leaves ink in the last pink column; a whole text ends before.
      EXPECT_LT(last, r.right - 2);
    }
    std::filesystem::remove_all(home);
  }
}

}  // namespace
