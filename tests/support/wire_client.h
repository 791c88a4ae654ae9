// A client that speaks the tweak server's wire format over plain sockets: big-endian
// 32-bit integers, strings as a count and their bytes. Independent of hostkit's streams, so
// it checks the bytes the server really sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_sockets.h"

class WireClient {
 public:
  // Without a connection: only composes bytes (takeQueued).
  WireClient() = default;
  // `to` the server's address; `from` the address the client speaks from (null: any).
  explicit WireClient(int port, const char* to = "127.0.0.1", const char* from = nullptr)
      : fd_(connectTo(port, to, from)) {
    int one = 1;
    if (connected()) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  }
  ~WireClient() { closeNow(); }
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  bool connected() const { return fd_ != kNoSocket; }
  TestSocket fd() const { return fd_; }

  static uint32_t tag(const char* three) {
    return uint32_t(uint8_t(three[0])) << 24 | uint32_t(uint8_t(three[1])) << 16 | uint32_t(uint8_t(three[2])) << 8;
  }

  // Queues without sending, so several values can leave in one segment.
  WireClient& putInt(uint32_t value) {
    uint32_t wire = htonl(value);
    append(&wire, 4);
    return *this;
  }
  WireClient& putString(const std::string& text) {
    putInt(static_cast<uint32_t>(text.size()));
    append(text.data(), text.size());
    return *this;
  }
  WireClient& putBytes(const void* bytes, size_t count) {
    append(bytes, count);
    return *this;
  }
  // What was queued, taken out unsent (to send it in pieces).
  std::vector<uint8_t> takeQueued() {
    std::vector<uint8_t> queued;
    queued.swap(pending_);
    return queued;
  }
  bool send() {
    bool ok = sendAll(pending_.data(), pending_.size());
    pending_.clear();
    return ok;
  }
  bool sendAll(const void* bytes, size_t count) {
    auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
      auto n = ::send(fd_, reinterpret_cast<const char*>(p), static_cast<int>(count), MSG_NOSIGNAL);
      if (n <= 0) return false;
      p += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  // Waits at most `timeoutMs` for all of `count` bytes.
  bool readExactly(void* into, size_t count, int timeoutMs = 5000) {
    auto* p = static_cast<uint8_t*>(into);
    while (count > 0) {
      if (!waitReadable(timeoutMs)) return false;
      auto n = ::recv(fd_, reinterpret_cast<char*>(p), static_cast<int>(count), 0);
      if (n <= 0) return false;
      p += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  std::optional<uint32_t> readInt(int timeoutMs = 5000) {
    uint32_t wire;
    if (!readExactly(&wire, 4, timeoutMs)) return std::nullopt;
    return ntohl(wire);
  }
  std::vector<uint8_t> readBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    if (!readExactly(bytes.data(), count)) bytes.clear();
    return bytes;
  }
  // True when the server closed the connection (no byte arrives, end of stream seen).
  bool closedByServer(int timeoutMs = 5000) {
    if (!waitReadable(timeoutMs)) return false;
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }
  // True when at least `count` bytes wait to be read.
  bool hasBytes(size_t count) {
    long waiting = testBytesWaiting(fd_);
    return waiting >= 0 && static_cast<size_t>(waiting) >= count;
  }
  // True when nothing arrives within `ms`.
  bool silentFor(int ms) { return !waitReadable(ms); }

  void closeNow() {
    if (fd_ != kNoSocket) closeTestSocket(fd_);
    fd_ = kNoSocket;
  }

 private:
  void append(const void* bytes, size_t count) {
    auto* p = static_cast<const uint8_t*>(bytes);
    pending_.insert(pending_.end(), p, p + count);
  }
  bool waitReadable(int timeoutMs) { return testSocketReadable(fd_, timeoutMs); }
  TestSocket fd_ = kNoSocket;
  std::vector<uint8_t> pending_;
};

// A client of a server that listens once its program has started it: until then connections
// are refused, so it tries again until `limit` is up. Null when none was taken.
inline std::unique_ptr<WireClient> connectWithin(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto client = std::make_unique<WireClient>(port);
    if (client->connected()) return client;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}
