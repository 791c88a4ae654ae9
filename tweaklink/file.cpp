// Workstation files through the server's file service: one connection per file, commands
// of at most one chunk each, every wait bounded by the file's timeout.
#include <algorithm>
#include <limits>

#include "tweaklink/net.h"
#include "tweaklink/registry.h"
#include "tweaklink/tweaklink.h"
#include "tweaklink/wire.h"

namespace tweaklink {

using detail::Writer;

namespace {

constexpr std::int32_t kCommandRead = 100;
constexpr std::int32_t kCommandWrite = 101;
constexpr std::int32_t kCommandSeek = 102;
constexpr std::int32_t kCommandClose = 103;
constexpr std::int32_t kModeRead = 1;
constexpr std::int32_t kModeWrite = 2;
constexpr std::size_t kChunk = 32000;
// Read commands sent ahead of their bytes: enough to keep the connection busy, few enough
// that neither side's buffers fill while the other waits.
constexpr std::size_t kChunksAhead = 32;
// Lengths and positions travel as signed 32-bit numbers, which sets the largest file: 2147483647
// bytes.
constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();

}  // namespace

// The file counts as open while socket is set. The state outlives the connection, so the error,
// length and position can still be read after a failure or a close. position is kept on this side
// and moves along with the commands sent.
struct WorkstationFile::State {
  net::Handle socket = net::kNoSocket;
  int timeoutMs = 10000;
  std::int64_t length = 0;
  std::int64_t position = 0;
  bool writing = false;
  std::string error;

  ~State() { net::closeSocket(socket); }

  // Returns false so callers can report and leave in one step. The connection is given up because
  // a command or reply cut short leaves no known place to go on from.
  bool fail(const std::string& why) {
    error = why;
    net::closeSocket(socket);
    socket = net::kNoSocket;
    return false;
  }

  bool connect(const Endpoint& server) {
    net::Address address;
    std::string why;
    // A numeric address needs no name lookup, so that is tried first.
    if (!net::resolveNumeric(server.host, server.port, address) &&
        !net::resolve(server.host, server.port, address, why))
      return fail(why);
    socket = net::startConnect(address, why);
    if (socket == net::kNoSocket) return fail(why);
    // Being ready to write only means the attempt has ended; connectProgress() tells whether it
    // succeeded.
    if (!net::waitReady(socket, true, timeoutMs)) return fail("no answer from " + server.host);
    if (net::connectProgress(socket, why) != net::Progress::done) return fail(why);
    return true;
  }

  bool sendAll(const Writer& bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      net::Io io = net::sendSome(socket, p, left);
      if (io.kind == net::Io::moved) {
        p += io.bytes;
        left -= io.bytes;
        continue;
      }
      if (io.kind != net::Io::wouldBlock) return fail("the connection to the server broke");
      // The timeout starts anew with each wait, so a slow transfer may take longer in total as
      // long as bytes keep moving.
      if (!net::waitReady(socket, true, timeoutMs)) return fail("the server took no data for the timeout");
    }
    return true;
  }

  bool receiveAll(void* into, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(into);
    while (count > 0) {
      net::Io io = net::receiveSome(socket, p, count);
      if (io.kind == net::Io::moved) {
        p += io.bytes;
        count -= io.bytes;
        continue;
      }
      // Even an orderly close is a failure here, since bytes are still due.
      if (io.kind == net::Io::closed) return fail("the server closed the connection");
      if (io.kind != net::Io::wouldBlock) return fail("the connection to the server broke");
      if (!net::waitReady(socket, false, timeoutMs)) return fail("no data from the server for the timeout");
    }
    return true;
  }

  bool receiveInt(std::int32_t& value) {
    std::uint8_t bytes[4];
    if (!receiveAll(bytes, sizeof bytes)) return false;
    value = static_cast<std::int32_t>(detail::loadBig32(bytes));
    return true;
  }
};

WorkstationFile::WorkstationFile() = default;
// The result of close() is lost here. Whoever needs to know that a written file was kept must call
// close() before this.
WorkstationFile::~WorkstationFile() {
  if (isOpen()) close();
}
WorkstationFile::WorkstationFile(WorkstationFile&& other) noexcept = default;
WorkstationFile& WorkstationFile::operator=(WorkstationFile&& other) noexcept {
  if (this != &other) {
    // Closed properly before its state is replaced, as State's destructor drops the connection
    // without sending the close command.
    if (isOpen()) close();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool WorkstationFile::open(const Endpoint& server, const std::string& path, Access access,
                           std::chrono::milliseconds timeout) {
  if (isOpen()) close();
  state_ = std::make_unique<State>();
  State& s = *state_;
  // Limited before the cast so it fits an int: negative times become 0, and the longest is 1 << 30
  // ms, about 12 days.
  s.timeoutMs = static_cast<int>(std::min<long long>(std::max<long long>(timeout.count(), 0), 1 << 30));
  s.writing = access == Access::write;
  if (!s.connect(server)) return false;
  Writer request;
  request.putInt(detail::kTagFile).putString(path).putInt(s.writing ? kModeWrite : kModeRead);
  std::int32_t reply = 0;
  std::int32_t length = 0;
  // Two replies come in turn: first whether there is a file service, then the length, where a
  // negative number means the file was not opened. The second is read only if the first was 0.
  if (!s.sendAll(request) || !s.receiveInt(reply)) return false;
  if (reply != 0) return s.fail("the server has no file service");
  if (!s.receiveInt(length)) return false;
  if (length < 0) return s.fail("the server could not open " + path);
  s.length = length;
  return true;
}

bool WorkstationFile::isOpen() const { return state_ && state_->socket != net::kNoSocket; }
std::int64_t WorkstationFile::length() const { return state_ ? state_->length : 0; }
std::int64_t WorkstationFile::position() const { return state_ ? state_->position : 0; }

const std::string& WorkstationFile::error() const {
  static const std::string none;
  // A reference is returned, so before the first open() it needs an empty string that lives on.
  return state_ ? state_->error : none;
}

// The server sends as many bytes as asked, zeros past the end: asked is only what the file has.
std::size_t WorkstationFile::read(void* into, std::size_t count) {
  if (!isOpen()) return 0;
  State& s = *state_;
  if (s.writing) {
    s.error = "the file is open for writing";
    return 0;
  }
  // With 100 bytes in the file and the position at 90, asking for 50 gives 10; at the end it gives
  // 0.
  std::size_t total = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(std::min<std::size_t>(count, static_cast<std::size_t>(kMaxLength))),
      s.length - s.position));
  auto* p = static_cast<std::uint8_t*>(into);
  std::size_t done = 0;
  while (done < total) {
    // One round covers at most 32 chunks, or 1024000 bytes. Its commands go out together and the
    // bytes are read after; 70000 bytes become commands for 32000, 32000 and 6000.
    std::size_t batch = std::min(total - done, kChunk * kChunksAhead);
    Writer commands;
    for (std::size_t at = 0; at < batch; at += kChunk)
      commands.putInt(kCommandRead).putInt(static_cast<std::int32_t>(std::min(kChunk, batch - at)));
    // A break returns 0 even if earlier rounds arrived, and the file is closed by then.
    if (!s.sendAll(commands) || !s.receiveAll(p + done, batch)) return 0;
    done += batch;
    s.position += static_cast<std::int64_t>(batch);
  }
  return done;
}

bool WorkstationFile::write(const void* from, std::size_t count) {
  if (!isOpen()) return false;
  State& s = *state_;
  // Using the wrong access sets the error but leaves the connection open.
  if (!s.writing) {
    s.error = "the file is open for reading";
    return false;
  }
  if (s.position + static_cast<std::int64_t>(count) > kMaxLength) {
    s.error = "files end at 2 GiB";
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(from);
  for (std::size_t at = 0; at < count; at += kChunk) {
    std::size_t chunk = std::min(kChunk, count - at);
    Writer command;
    // The size and its bytes go out as one command, and no reply is awaited. A count of 0 sends
    // nothing and succeeds.
    command.putInt(kCommandWrite).putInt(static_cast<std::int32_t>(chunk)).putBytes(p + at, chunk);
    if (!s.sendAll(command)) return false;
    s.position += static_cast<std::int64_t>(chunk);
    // Overwriting after a seek back leaves the length alone; it grows only when the position
    // passes the old end.
    s.length = std::max(s.length, s.position);
  }
  return true;
}

bool WorkstationFile::seek(std::int64_t position) {
  if (!isOpen()) return false;
  State& s = *state_;
  // Out of range positions are moved to the nearest end without an error: in a file of 100 bytes,
  // 250 becomes 100 and -5 becomes 0.
  s.position = std::min(std::max<std::int64_t>(position, 0), s.length);
  Writer command;
  command.putInt(kCommandSeek).putInt(static_cast<std::int32_t>(s.position));
  return s.sendAll(command);
}

bool WorkstationFile::close() {
  if (!isOpen()) return false;
  State& s = *state_;
  Writer command;
  command.putInt(kCommandClose);
  std::int32_t reply = 0;
  // The answer must be read before the socket is closed, as it alone tells whether the server kept
  // what was written. If this fails, fail() has already closed the socket.
  if (!s.sendAll(command) || !s.receiveInt(reply)) return false;
  net::closeSocket(s.socket);
  s.socket = net::kNoSocket;
  // The connection is already gone here, but the state remains, so error() can still tell why.
  if (reply == 0) {
    s.error = "the server could not write the file whole; the old file is kept";
    return false;
  }
  if (reply != 1) {
    s.error = "the server did not confirm the close";
    return false;
  }
  return true;
}

}  // namespace tweaklink
