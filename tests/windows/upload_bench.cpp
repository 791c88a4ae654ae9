// An upload through kithost.exe's file service against a plain Winsock receiver, in the same
// run: 64 MB in 32,000-byte commands (101), as tweaklink's file client sends them, and the
// same bytes in 32,000-byte sends to a receiver that reads once per FD_READ notice and writes
// 1 MiB pieces. Prints both rates and the ratio (plain time over the service's); exits 1 when
// either transfer did not arrive whole. KIT_BENCH_QUICK=1 moves 8 MB.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both totals are whole multiples of this size, so the sending loop ends exactly on kBytes and
// needs no short last chunk.
constexpr uint32_t kChunk = 32000;
constexpr size_t kPiece = 1 << 20;
constexpr uint32_t kFileTag = 0x66696C00;
constexpr UINT kNotice = WM_APP + 1;

uint32_t totalBytes() {
  const char* quick = std::getenv("KIT_BENCH_QUICK");
  // Unset, empty or starting with '0' means the full run: 2000 x 32,000 = 64,000,000 bytes.
  // Anything else gives 250 x 32,000 = 8,000,000.
  return quick && *quick && *quick != '0' ? 250u * kChunk : 2000u * kChunk;
}
const uint32_t kBytes = totalBytes();

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The byte at `at` of every upload, so what arrives is checked, not only counted.
uint8_t patternAt(uint64_t at) { return static_cast<uint8_t>(at * 131 + at / 4099); }

std::vector<uint8_t> patternFrom(uint64_t at, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = patternAt(at + i);
  return bytes;
}

// True only when the file has every byte in its place and exactly kBytes of them: a short file
// fails the final count, and a longer one fails it too even if its extra bytes go on with the
// pattern.
bool holdsPattern(const fs::path& path) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  std::vector<uint8_t> block(kPiece);
  uint64_t at = 0;
  bool same = true;
  for (size_t n; same && (n = std::fread(block.data(), 1, block.size(), f)) > 0; at += n)
    for (size_t i = 0; i < n && same; ++i) same = block[i] == patternAt(at + i);
  std::fclose(f);
  return same && at == kBytes;
}

// Each upload goes once checked: two of them would hold 128 MB of the disk.
bool arrivedWhole(const fs::path& path) {
  const bool whole = holdsPattern(path);
  DeleteFileW(path.c_str());
  return whole;
}

// ---- blocking sockets, as a plain client uses them

bool sendAll(SOCKET s, const void* from, size_t count) {
  // send may take fewer bytes than offered, so the loop moves on by what was taken until nothing
  // is left.
  auto* p = static_cast<const char*>(from);
  while (count > 0) {
    const int n = ::send(s, p, static_cast<int>(count), 0);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool receiveAll(SOCKET s, void* into, size_t count) {
  auto* p = static_cast<char*>(into);
  while (count > 0) {
    const int n = ::recv(s, p, static_cast<int>(count), 0);
    // Zero means the peer closed before `count` bytes had come, which is as much a failure here as
    // an error is.
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool receiveIntIs(SOCKET s, uint32_t expected) {
  uint32_t wire = 0;
  // Integers travel in network byte order, so the word is turned round before it is compared.
  return receiveAll(s, &wire, 4) && ntohl(wire) == expected;
}

void putInt(std::vector<uint8_t>& into, uint32_t value) {
  const uint32_t wire = htonl(value);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&wire);
  into.insert(into.end(), bytes, bytes + 4);
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

SOCKET connectTo(int port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(port);
  if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    BOOL one = TRUE;
    // Without Nagle's algorithm a small message, such as the closing command, is not held back
    // until earlier data is acknowledged, which would add to the measured time.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
  }
  if (s != INVALID_SOCKET) closesocket(s);
  return INVALID_SOCKET;
}

// A listener on a port the system picks.
SOCKET listenOnFreePort(int* port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system choose; getsockname below then tells which port it chose.
  sockaddr_in addr = loopback(0);
  int length = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(s, 1);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
  *port = ntohs(addr.sin_port);
  return s;
}

// Binds a port only to learn its number and lets it go again, so that kithost.exe can listen on
// it.
int freePort() {
  int port = 0;
  closesocket(listenOnFreePort(&port));
  return port;
}

// `count` bytes of the pattern from `at`, each 32,000-byte piece in one send, with the
// command's header before it when `commands` is set.
bool sendChunks(SOCKET s, bool commands) {
  // Room for a command's two header words followed by its data, so that header and data leave in
  // one send.
  std::vector<uint8_t> block(8 + kChunk);
  for (uint32_t done = 0; done < kBytes; done += kChunk) {
    // The header is the command number and the count of data bytes, both in network byte order.
    const uint32_t header[2] = {htonl(101), htonl(kChunk)};
    std::memcpy(block.data(), header, 8);
    std::vector<uint8_t> bytes = patternFrom(done, kChunk);
    std::memcpy(block.data() + 8, bytes.data(), kChunk);
    // The plain upload starts behind the header. It still builds the header and the pattern as the
    // other one does, so both uploads carry the same cost of preparation.
    const size_t skip = commands ? 0 : 8;
    if (!sendAll(s, block.data() + skip, block.size() - skip)) return false;
  }
  return true;
}

// ---- the plain receiver: one read per FD_READ notice, 1 MiB pieces to the file

struct PlainReceiver {
  SOCKET connection = INVALID_SOCKET;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<uint8_t> block = std::vector<uint8_t>(kPiece);
  size_t filled = 0;
  uint64_t written = 0;
  uint64_t notices = 0;
  bool done = false;

  bool writeFilled() {
    DWORD n = 0;
    // A short write counts as a failure too. `filled` then keeps its value and `written` does not
    // grow, so the total stays below kBytes and the upload is reported as not whole.
    if (!WriteFile(file, block.data(), static_cast<DWORD>(filled), &n, nullptr) || n != filled) return false;
    written += filled;
    filled = 0;
    return true;
  }

  void onRead() {
    ++notices;
    // One recv for each notice is enough: Winsock posts another FD_READ after a recv that leaves
    // data waiting. The space asked for is never zero, as a full block is written out before the
    // next notice, so a result of 0 can only mean that the peer closed.
    const int n =
        ::recv(connection, reinterpret_cast<char*>(block.data() + filled), static_cast<int>(block.size() - filled), 0);
    // WSAEWOULDBLOCK only says that nothing is waiting just now, so the receiver goes on to the
    // next notice.
    if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
      done = true;
      return;
    }
    if (n > 0) filled += static_cast<size_t>(n);
    // The total is no multiple of 1 MiB, so the last piece must be written before the block is
    // full: of 64,000,000 bytes, 61 full pieces make 63,963,136 and the last holds 36,864.
    const bool last = written + filled >= kBytes;
    if ((filled == block.size() || last) && !writeFilled()) done = true;
    // The receiver ends by count and does not wait for FD_CLOSE, since the sender closes its
    // socket only after this thread has been joined.
    if (written >= kBytes) done = true;
  }
};

LRESULT CALLBACK receiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kNotice) return DefWindowProcW(window, message, wParam, lParam);
  // The pointer is stored only after CreateWindowW returns. The messages sent during creation have
  // gone to DefWindowProcW above and never reach this line.
  auto* receiver = reinterpret_cast<PlainReceiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (WSAGETSELECTEVENT(lParam) == FD_READ) receiver->onRead();
  else if (WSAGETSELECTEVENT(lParam) == FD_CLOSE) receiver->done = true;
  return 0;
}

HWND receiverWindow(PlainReceiver* receiver) {
  // The static makes the class registered once in the process, however often a window is asked
  // for.
  static const ATOM kind = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = receiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"kitPlainReceiver";
    return RegisterClassW(&wc);
  }();
  (void)kind;
  // A message-only window is never shown; it exists to receive the socket's notices.
  HWND window = CreateWindowW(L"kitPlainReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(receiver));
  return window;
}

struct Result {
  // Stays negative unless the upload arrived whole; main tests the sign to tell a failed run from
  // a measured one.
  double seconds = -1;
  uint64_t notices = 0;
};

// Times an upload to a receiver on its own thread. That thread must create the window as well as
// run the message loop, because a window's messages go to the thread that created it.
Result plainUpload(const fs::path& target) {
  int port = 0;
  SOCKET listener = listenOnFreePort(&port);
  Result result;
  bool whole = false;
  std::thread receiverThread([&] {
    PlainReceiver receiver;
    receiver.connection = ::accept(listener, nullptr, nullptr);
    receiver.file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    HWND window = receiverWindow(&receiver);
    // This also makes the socket non-blocking. Data that came in between accept and this call
    // still raises a notice, so an early first chunk is not missed.
    WSAAsyncSelect(receiver.connection, window, kNotice, FD_READ | FD_CLOSE);
    for (MSG msg; !receiver.done && GetMessageW(&msg, nullptr, 0, 0) > 0;) DispatchMessageW(&msg);
    DestroyWindow(window);
    CloseHandle(receiver.file);
    closesocket(receiver.connection);
    // `whole` and `result` are written on this thread and read by the other only after join, so
    // they need no lock.
    whole = receiver.written == kBytes;
    result.notices = receiver.notices;
  });
  const auto start = Clock::now();
  SOCKET s = connectTo(port);
  const bool sent = s != INVALID_SOCKET && sendChunks(s, false);
  // Joining before the clock is read makes the time cover the last write and the closing of the
  // file, not just the sending.
  receiverThread.join();
  const double seconds = secondsSince(start);
  closesocket(s);
  closesocket(listener);
  // The check reads the whole file back, so it comes after the time has been taken.
  const bool arrived = arrivedWhole(target);
  if (sent && whole && arrived) result.seconds = seconds;
  return result;
}

// ---- the file service of kithost.exe

class Host {
 public:
  Host(int port, const fs::path& console) {
    // Set in this process and passed on to the host, since CreateProcessW below is given no
    // environment of its own.
    SetEnvironmentVariableW(L"KIT_TWEAK_PORT", std::to_wstring(port).c_str());
    std::wstring line = L"\"" + fs::path(KIT_HOST).wstring() + L"\" run tweakdock --headless";
    // The handle must be inheritable for the host to write its output through it. Sharing for
    // reading lets linesIn open the file while the host still runs.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    out_ = CreateFileW(console.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = out_;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // CreateProcessW may write into its command line, so it gets the string's own buffer rather
    // than a constant.
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
  }
  ~Host() {
    if (started_) {
      TerminateProcess(process_.hProcess, 0);
      // Termination is only begun by the call above; the wait gives the host up to ten seconds to
      // be gone.
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(out_);
  }
  bool started() const { return started_; }

 private:
  HANDLE out_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// The server takes connections once its window is up.
bool awaitServer(int port) {
  // Tries a connection every 50 ms for up to a minute. The one that succeeds is closed at once, as
  // it only shows that the server listens.
  const auto start = Clock::now();
  while (secondsSince(start) < 60) {
    SOCKET s = connectTo(port);
    if (s != INVALID_SOCKET) {
      closesocket(s);
      return true;
    }
    Sleep(50);
  }
  return false;
}

// Sends the opening request in one piece: tag, length of the name, name and the word 2. The server
// must answer 0 and then one more word, which is read only to clear it from the stream before the
// final reply.
SOCKET openRemote(int port, const fs::path& name) {
  SOCKET s = connectTo(port);
  const std::string utf8 = name.string();
  std::vector<uint8_t> request;
  putInt(request, kFileTag);
  putInt(request, static_cast<uint32_t>(utf8.size()));
  request.insert(request.end(), utf8.begin(), utf8.end());
  putInt(request, 2);
  uint32_t length = 0;
  if (s == INVALID_SOCKET || !sendAll(s, request.data(), request.size()) || !receiveIntIs(s, 0) ||
      !receiveAll(s, &length, 4)) {
    if (s != INVALID_SOCKET) closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

Result serviceUpload(int port, const fs::path& target) {
  Result result;
  // The clock starts before the connection is made, as it does for the plain upload, so here it
  // also covers the opening request and its answer.
  const auto start = Clock::now();
  SOCKET s = openRemote(port, target);
  std::vector<uint8_t> close;
  // Command 103 follows the last chunk. The time is taken once its reply of 1 has come, so it
  // includes whatever the server does before it answers.
  putInt(close, 103);
  const bool ok =
      s != INVALID_SOCKET && sendChunks(s, true) && sendAll(s, close.data(), close.size()) && receiveIntIs(s, 1);
  const double seconds = secondsSince(start);
  if (s != INVALID_SOCKET) closesocket(s);
  const bool arrived = arrivedWhole(target);
  if (ok && arrived) result.seconds = seconds;
  return result;
}

uint64_t linesIn(const fs::path& console, const char* text) {
  FILE* f = _wfopen(console.c_str(), L"rb");
  if (!f) return 0;
  uint64_t count = 0;
  // A line adds one however often the text occurs in it.
  for (char line[512]; std::fgets(line, sizeof line, f);) count += std::strstr(line, text) != nullptr;
  std::fclose(f);
  return count;
}

}  // namespace

int main() {
  WSADATA data{};
  WSAStartup(MAKEWORD(2, 2), &data);
  // The process id keeps the folders of two benches running at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("kit_upload_bench_" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path console = folder / "console.txt";
  const int port = freePort();
  int status = 1;
  {
    // The host lives in an inner block so that its destructor ends the process and closes the
    // console file before the clean-up below deletes that file.
    Host host(port, console);
    if (!host.started() || !awaitServer(port)) {
      std::fprintf(stderr, "kithost.exe did not start its server\n");
    } else {
      const Result plain = plainUpload(folder / "plain");
      const Result service = serviceUpload(port, folder / "service");
      const double mb = kBytes / 1e6;
      std::printf("upload of %.0f MB in %u-byte commands\n", mb, kChunk);
      std::printf("plain Winsock receiver: %8.1f MB/s (%llu notices)\n", mb / plain.seconds,
                  static_cast<unsigned long long>(plain.notices));
      std::printf("file service:           %8.1f MB/s (%llu chunk lines)\n", mb / service.seconds,
                  static_cast<unsigned long long>(linesIn(console, "writing")));
      // Above 1 the service was the faster one: 0.5 s plain against 1.0 s for the service prints
      // 0.50.
      std::printf("ratio (plain time over the service's): %.2f\n", plain.seconds / service.seconds);
      if (plain.seconds < 0) std::fprintf(stderr, "the plain upload did not arrive whole\n");
      if (service.seconds < 0) std::fprintf(stderr, "the service's upload did not arrive whole\n");
      status = plain.seconds > 0 && service.seconds > 0 ? 0 : 1;
    }
  }
  // The host's console file goes once the system has let the ended host go.
  for (int tries = 0; tries < 100 && !DeleteFileW(console.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++tries)
    Sleep(50);
  RemoveDirectoryW(folder.c_str());
  return status;
}
