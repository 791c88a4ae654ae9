// Cases where the layer once did otherwise than Windows. The Windows suite runs this file
// too (under Wine, input through SendInput), so both systems are held to the same answers.
#include <string>
#include <vector>

#include "tests/support/test_sockets.h"
#include "window_fixture.h"

namespace {

constexpr UINT kData = WM_USER + 0x41;

// One loopback connection: the test's peer and the accepted end the window selects.
struct Connection {
  TestSocket peer = kNoSocket;
  TestSocket accepted = kNoSocket;
  ~Connection() {
    if (peer != kNoSocket) closeTestSocket(peer);
    if (accepted != kNoSocket) closeTestSocket(accepted);
  }
};

class AgreementTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(startTestSockets());
  }

  void connect(Connection& c) {
    TestSocket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listener, kNoSocket);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    c.peer = connectLoopback(ntohs(a.sin_port));
    c.accepted = ::accept(listener, nullptr, nullptr);
    closeTestSocket(listener);
    ASSERT_NE(c.peer, kNoSocket);
    ASSERT_NE(c.accepted, kNoSocket);
  }

  // Pumps until `message` has been seen `count` times, at most two seconds.
  void pumpUntilSeen(UINT message, size_t count) {
    struct Wanted {
      const std::vector<Seen>* seen;
      UINT message;
      size_t count;
    } wanted{&seen, message, count};
    KitTestPumpFor(
        2000,
        [](void* p) {
          auto* w = static_cast<Wanted*>(p);
          size_t n = 0;
          for (const Seen& s : *w->seen) n += s.message == w->message;
          return n >= w->count ? 1 : 0;
        },
        &wanted);
  }

  // Windows posts a socket's notice from its own side as soon as the condition holds; this
  // waits until it is in the queue. The layer looks at its sockets when it is asked for a
  // message, so there is nothing to wait for.
  static void awaitPostedNotice(HWND window) {
#ifdef _WIN32
    MSG m;
    const DWORD start = GetTickCount();
    while (!PeekMessageA(&m, window, kData, kData, PM_NOREMOVE) && GetTickCount() - start < 2000)
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
#else
    (void)window;
#endif
  }
};

// A socket's notice is a posted message, and posted messages come before input: bytes that
// came before a click are announced before the click, so a click that reads a reply at once
// finds that the bytes sent ahead of it were taken as a message of their own.
TEST_F(AgreementTest, BytesThatCameBeforeAClickAreAnnouncedBeforeIt) {
  HWND frame = top(0, 0, 200, 200);
  Connection c;
  ASSERT_NO_FATAL_FAILURE(connect(c));
  on(frame, kData, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    char bytes[16];
    ::recv(c.accepted, bytes, sizeof bytes, 0);
    return 0;
  });
  ASSERT_EQ(WSAAsyncSelect(c.accepted, frame, kData, FD_READ), 0);
  KitTestPump();
  seen.clear();

  ASSERT_EQ(::send(c.peer, "tag!", 4, 0), 4);
  ASSERT_TRUE(testSocketReadable(c.accepted, 2000));
  awaitPostedNotice(frame);
  KitTestClick(frame, 50, 50);
  pumpUntilSeen(WM_LBUTTONUP, 1);
  std::vector<Seen> order = take({kData, WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].message, kData);
  EXPECT_EQ(WSAGETSELECTEVENT(order[0].lParam), FD_READ);
  EXPECT_EQ(order[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(order[2].message, static_cast<UINT>(WM_LBUTTONUP));
}

// A handler that leaves the bytes unread gets no new notice before input: Windows posts FD_READ
// again only after a read, so the click still comes through.
TEST_F(AgreementTest, BytesAHandlerLeftUnreadDoNotHoldUpInput) {
  HWND frame = top(0, 0, 200, 200);
  Connection c;
  ASSERT_NO_FATAL_FAILURE(connect(c));
  ASSERT_EQ(WSAAsyncSelect(c.accepted, frame, kData, FD_READ), 0);
  KitTestPump();
  seen.clear();
  ASSERT_EQ(::send(c.peer, "tag!", 4, 0), 4);
  pumpUntilSeen(kData, 1);
  ASSERT_EQ(take({kData}).size(), 1u);

  KitTestClick(frame, 50, 50);
  pumpUntilSeen(WM_LBUTTONUP, 1);
  EXPECT_EQ(take({WM_LBUTTONUP}).size(), 1u) << "the click never came through";
}

// A peer that sends and closes at once: FD_READ while bytes are left (each read of part of
// them brings another), and FD_CLOSE only after the last byte was read, once. The server's
// services so read a client's last messages before they end it.
TEST_F(AgreementTest, AClosingPeersLastBytesAreAnnouncedBeforeItsClose) {
  HWND frame = top(0, 0, 200, 200);
  Connection c;
  ASSERT_NO_FATAL_FAILURE(connect(c));
  std::string got;
  std::vector<std::string> events;
  on(frame, kData, [&](HWND, WPARAM, LPARAM lParam) -> LRESULT {
    if (WSAGETSELECTEVENT(lParam) == FD_CLOSE) {
      events.push_back("close after " + got);
      return 0;
    }
    char bytes[2];  // less than was sent: the rest waits for the next notice
    int n = ::recv(c.accepted, bytes, sizeof bytes, 0);
    if (n > 0) got.append(bytes, static_cast<size_t>(n));
    events.push_back("read");
    return 0;
  });
  ASSERT_EQ(WSAAsyncSelect(c.accepted, frame, kData, FD_READ | FD_CLOSE), 0);
  ASSERT_EQ(::send(c.peer, "hello", 5, 0), 5);
  closeTestSocket(c.peer);
  c.peer = kNoSocket;

  pumpUntilSeen(kData, 4);
  KitTestPumpFor(100, nullptr, nullptr);  // a notice too many would come now
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(events, (std::vector<std::string>{"read", "read", "read", "close after hello"}));
}

// Inside the active window a click moves the focus nowhere: a control that wants it takes it
// in its own button handler. Activation by a click focuses the top-level window.
TEST_F(AgreementTest, AClickLeavesTheFocusWhereItIsUnlessTheControlTakesIt) {
  HWND frame = top(0, 0, 200, 200);
  HWND edit = child(frame, 10, 10, 50, 20);
  HWND view = child(frame, 10, 50, 50, 50);
  on(edit, WM_LBUTTONDOWN, [](HWND w, WPARAM, LPARAM) -> LRESULT {
    SetFocus(w);
    return 0;
  });
  KitTestPump();
  KitTestClick(edit, 5, 5);
  pumpUntilSeen(WM_LBUTTONUP, 1);
  ASSERT_EQ(GetFocus(), edit);
  seen.clear();

  struct Press {
    const char* where;
    HWND window;
    POINT at;
  };
  const Press presses[] = {
      {"the control again", edit, {6, 5}},
      {"a child that does not take the focus", view, {5, 5}},
      {"the parent's client area", frame, {150, 150}},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.where);
    KitTestClick(p.window, p.at.x, p.at.y);
    pumpUntilSeen(WM_LBUTTONUP, 1);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(take({WM_KILLFOCUS, WM_SETFOCUS}).empty()) << "the focus moved";
    seen.clear();
  }

  HWND other = top(300, 0, 200, 200);
  KitTestPump();
  ASSERT_EQ(GetActiveWindow(), other);
  seen.clear();
  KitTestClick(view, 5, 5);
  pumpUntilSeen(WM_LBUTTONUP, 1);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(GetFocus(), frame) << "activation focuses the top-level window";
}

}  // namespace
