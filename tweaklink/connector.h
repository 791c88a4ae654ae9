// The link's connections, kept by a thread of their own (or, without it, by the game's thread
// in step()): connecting (and reconnecting with a growing delay), the handshakes, the client
// application's connection, and reading the editor connection into chunks the game's thread
// takes. The game's thread sends on the editor connection itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tweaklink/net.h"
#include "tweaklink/tweaklink.h"
#include "tweaklink/wire.h"

namespace tweaklink::detail {

// One editor connection, as both threads see it.
struct EditorPipe {
  std::mutex lock;
  net::Handle socket = net::kNoSocket;  // closed by the connection thread, under the lock
  std::deque<Bytes> received;           // chunks as they came, not yet taken by the game's thread
  std::vector<Bytes> spare;             // chunks the game's thread is done with, for reuse
  bool ended = false;                   // no more bytes will come
  std::string why;
  std::atomic<bool> dropRequested{false};

  // Sends what the socket takes now; false once the connection is gone.
  bool send(Writer& out);
  // Asks the connection thread to end the connection, and wakes it.
  void drop();
};

class Connector {
 public:
  explicit Connector(const Options& options);
  ~Connector();
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  // Says goodbye on the connections that are up, closes them and ends the thread.
  void stop();
  // Without the thread: what the thread would do in one turn, without waiting.
  void step();

  Status status() const { return status_.load(std::memory_order_relaxed); }
  // Changes whenever something waits for the game's thread: a new editor connection, bytes
  // or the end of one, a repeated request for the object list.
  std::uint64_t events() const { return events_.load(std::memory_order_acquire); }
  // A newly opened editor connection, once.
  std::shared_ptr<EditorPipe> takeOpened();
  // The user clicked the client application again while its editor connection is up.
  bool takeListRequest();
  // Why the last connection ended or could not be made.
  std::string problem() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Lookup;
  struct Channel {
    enum class Phase { idle, resolving, connecting, handshaking, open };
    bool isApp = false;
    Phase phase = Phase::idle;
    net::Handle socket = net::kNoSocket;
    Clock::time_point deadline;
    std::vector<std::uint8_t> got;  // handshake reply so far; later a word cut short
    std::shared_ptr<EditorPipe> pipe;
    std::shared_ptr<Lookup> lookup;
  };

  void run();
  Clock::time_point cycle();
  void setStatus(Status status);
  void lookUpHere(Channel& c, Clock::time_point now);
  Channel& mainChannel() { return options_.direct ? editor_ : app_; }
  void begin(Channel& c, Clock::time_point now);
  void connectTo(Channel& c, const net::Address& address, Clock::time_point now);
  void advance(Channel& c, Clock::time_point now);
  void onReady(Channel& c, Clock::time_point now);
  void handshake(Channel& c, Clock::time_point now);
  void opened(Channel& c, const std::uint8_t* rest, std::size_t size);
  void readApp(Channel& c, const std::uint8_t* data, std::size_t size);
  void readEditor(Channel& c);
  void deliver(Channel& c, Bytes chunk);
  void fail(Channel& c, const std::string& why);
  void closeChannel(Channel& c, const std::string& why);
  // Waits for the sockets (at most until something is due, or not at all) and handles them.
  void wait(Clock::time_point now, bool block);
  void goodbye();
  void note(const std::string& why);
  void signal() { events_.fetch_add(1, std::memory_order_release); }

  Options options_;
  std::string appName_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex sleepLock_;
  std::condition_variable wake_;
  std::atomic<Status> status_{Status::connecting};
  std::atomic<std::uint64_t> events_{0};

  mutable std::mutex slotLock_;  // guards the three below
  std::shared_ptr<EditorPipe> opened_;
  bool listRequested_ = false;
  std::string problem_;

  // The connection thread's own.
  Channel app_;
  Channel editor_;
  bool editorWanted_ = false;
  Clock::time_point retryAt_;
  std::chrono::milliseconds delay_;
};

}  // namespace tweaklink::detail
