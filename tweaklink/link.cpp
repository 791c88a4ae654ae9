// The game's side of a link: its objects and views, and the editor conversation run in poll().
#include <cctype>
#include <cstdlib>
#include <deque>
#include <optional>

#include "tweaklink/connector.h"
#include "tweaklink/preset.h"
#include "tweaklink/process.h"
#include "tweaklink/registry.h"
#include "tweaklink/session.h"

namespace tweaklink {

namespace detail {

// Past this much output the server has stopped reading; the connection is given up.
constexpr std::size_t kUnsentLimit = std::size_t(64) << 20;
// Read buffers kept for the connection thread to fill again.
constexpr std::size_t kSpareChunks = 8;

Options resolved(Options options);

// pipe_ and session_ belong together: start() sets both, and end() clears both along with the
// bytes left from that connection.
class LinkState {
 public:
  // Member order matters: options_ comes before connector_, which is built from the resolved
  // options. session_ is built on registry_ and declared after it, so it is destroyed first.
  explicit LinkState(Options options) : options_(resolved(std::move(options))), connector_(options_) {}
  ~LinkState() {
    if (session_ && pipe_ && !session_->closed()) {
      session_->sayGoodbye(out_);
      pipe_->send(out_);
    }
    connector_.stop();
  }

  // Nothing to do costs one atomic load and two compares: no system call.
  // A poll from inside the game's own callbacks returns at once: the messages it would take
  // are being taken already.
  void poll() {
    if (!options_.thread && !polling_) connector_.step();
    std::uint64_t events = connector_.events();
    // Output left in out_ by an earlier flush() keeps the poll going even when no event has come;
    // otherwise it would wait for the next one.
    if (events == seen_ && out_.empty() && !(session_ && registry_.objectsChanged())) return;
    if (polling_) return;
    Polling guard(polling_);
    // seen_ takes the count read before the work starts, not a fresh one: if that was 7 and
    // another event comes during receive(), the next poll compares 8 with 7 and does not miss it.
    seen_ = events;
    if (std::shared_ptr<EditorPipe> opened = connector_.takeOpened()) start(std::move(opened));
    if (connector_.takeListRequest() && session_) session_->sendObjects(out_);
    if (pipe_) receive();
    if (session_ && registry_.objectsChanged()) session_->sendObjects(out_);
    flush();
    reportStatus();
    registry_.releaseRetired();
  }

  // Presets run the game's builders: outside a poll the bindings they replace can go at once.
  template <class F>
  bool withBuilders(F f) {
    // When this is called from a callback inside poll(), f may retire the very binding whose code
    // is running. polling_ is then set, and the release is left to the end of that poll.
    bool done = f(registry_);
    if (!polling_) registry_.releaseRetired();
    return done;
  }

  void onStatus(std::function<void(Status, const std::string&)> observer) {
    statusObserver_ = std::move(observer);
    // Forgetting what was last reported makes the next reportStatus() tell the new observer the
    // present status, even if it has not changed.
    reported_.reset();
  }

  const Options& options() const { return options_; }
  Registry& registry() { return registry_; }
  Status status() const { return connector_.status(); }
  bool editorOpen() const { return session_ != nullptr; }
  std::string problem() const { return connector_.problem(); }

 private:
  void start(std::shared_ptr<EditorPipe> pipe) {
    // end() empties pending_ and out_ too: half a message from the old connection in front of the
    // new one's bytes would garble the stream.
    end();
    pipe_ = std::move(pipe);
    session_ = std::make_unique<EditorSession>(registry_, options_.listName);
    session_->begin(out_);
  }

  void end() {
    session_.reset();
    pipe_.reset();
    pending_.clear();
    out_.clear();
  }

  // Chunks are taken as they came; only a message cut by a chunk's end is copied, with the
  // chunks that complete it.
  void receive() {
    bool ended;
    {
      // The swap holds the lock only briefly. ended is read under the same lock, so it belongs
      // with exactly these chunks.
      std::lock_guard<std::mutex> guard(pipe_->lock);
      taken_.swap(pipe_->received);
      ended = pipe_->ended;
    }
    for (std::size_t i = 0; i < taken_.size(); ++i) {
      bool last = i + 1 == taken_.size();
      take(taken_[i], ended && last);
    }
    if (!taken_.empty()) {
      std::lock_guard<std::mutex> guard(pipe_->lock);
      for (Bytes& chunk : taken_)
        if (pipe_->spare.size() < kSpareChunks) pipe_->spare.push_back(std::move(chunk));
    }
    taken_.clear();
    // The end can come with no new chunk, or leave a cut message after the last one. An empty
    // chunk with atEnd set hands the session what is still in pending_.
    if (ended && !pending_.empty() && !session_->closed()) take(Bytes(), true);
    if (session_->closed() && !pipe_->dropRequested.load()) pipe_->drop();
    if (ended) end();
  }

  // Leaves the unused tail in pending_. If process() uses 80 of 100 bytes, 20 are kept; a next
  // chunk of 50 is appended and the 70 bytes are handed over as one. With nothing pending, the
  // chunk is parsed where it lies.
  void take(const Bytes& chunk, bool atEnd) {
    if (session_->closed()) return;
    if (pending_.empty()) {
      std::size_t used = session_->process(chunk.data(), chunk.size(), atEnd, out_);
      pending_.assign(chunk.begin() + static_cast<std::ptrdiff_t>(used), chunk.end());
      return;
    }
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    std::size_t used = session_->process(pending_.data(), pending_.size(), atEnd, out_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  }

  void reportStatus() {
    Status now = connector_.status();
    if (!statusObserver_ || reported_ == now) return;
    reported_ = now;
    statusObserver_(now, connector_.problem());
  }

  // What send() leaves in out_ waits for the next poll. Without a pipe, or when the send fails,
  // the output is discarded.
  void flush() {
    if (out_.empty()) return;
    if (!pipe_ || !pipe_->send(out_)) {
      out_.clear();
      return;
    }
    if (out_.size() > kUnsentLimit) {
      registry_.error("the server has stopped reading; the editor connection is given up");
      out_.clear();
      pipe_->drop();
    }
  }

  Options options_;
  Registry registry_;
  Connector connector_;
  std::shared_ptr<EditorPipe> pipe_;
  std::unique_ptr<EditorSession> session_;
  std::deque<Bytes> taken_;
  Bytes pending_;  // received, not yet a whole message
  Writer out_;
  std::uint64_t seen_ = 0;
  bool polling_ = false;
  std::function<void(Status, const std::string&)> statusObserver_;
  std::optional<Status> reported_;

  // Clears the flag on every way out of poll(), an exception from a callback included; left set,
  // it would make later polls return early.
  struct Polling {
    explicit Polling(bool& flag) : flag_(flag) { flag_ = true; }
    ~Polling() { flag_ = false; }
    bool& flag_;
  };
};

// The environment names the server over the game's options, so one binary reaches any
// workstation; names left empty are the program's.
Options resolved(Options options) {
  const char* server = std::getenv("TWEAKLINK_SERVER");
  const char* port = std::getenv("KIT_TWEAK_PORT");
  // KIT_TWEAK_PORT is looked at only when TWEAKLINK_SERVER is unset or empty. A server named
  // without a port keeps the port from the options, and text that does not parse leaves them as
  // they are.
  if (server && *server) {
    if (std::optional<Endpoint> endpoint = Endpoint::parse(server, options.server.port)) options.server = *endpoint;
  } else if (port && *port) {
    // The colon turns 7000 into :7000, which parse() reads with host 127.0.0.1. Only the port is
    // taken, so the host in the options stays.
    if (std::optional<Endpoint> endpoint = Endpoint::parse(std::string(":") + port))
      options.server.port = endpoint->port;
  }
  if (options.appName.empty()) options.appName = programName();
  if (options.listName.empty()) options.listName = programName();
  return options;
}

}  // namespace detail

// ---- Endpoint

namespace {

std::optional<int> portOf(const std::string& text) {
  // At most five digits keep the sum within int before the range test: 65535 passes, 65536 and 0
  // do not, and 00080 gives 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

// The text [::1]:7000 gives host ::1 and port 7000. Without brackets, more than one colon means a
// bare IPv6 address, so ::1 is all host and gets defaultPort. A port colon with nothing after it
// is refused.
std::optional<Endpoint> Endpoint::parse(const std::string& text, int defaultPort) {
  Endpoint endpoint;
  endpoint.port = defaultPort;
  std::string portText;
  bool hasPort = false;
  if (!text.empty() && text[0] == '[') {
    std::size_t close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    endpoint.host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    std::size_t colon = text.find(':');
    bool oneColon = colon != std::string::npos && text.find(':', colon + 1) == std::string::npos;
    endpoint.host = oneColon ? text.substr(0, colon) : text;
    if (oneColon) {
      portText = text.substr(colon + 1);
      hasPort = true;
    }
    if (oneColon && endpoint.host.empty()) endpoint.host = "127.0.0.1";
  }
  if (endpoint.host.empty()) return std::nullopt;
  if (hasPort) {
    std::optional<int> port = portOf(portText);
    if (!port) return std::nullopt;
    endpoint.port = *port;
  }
  return endpoint;
}

// ---- Object and Link

Object Object::child(const std::string& name, ViewBuilder build) {
  if (!link_) return Object();
  return link_->child(*this, name, std::move(build));
}

Link::Link(Options options) : state_(std::make_unique<detail::LinkState>(std::move(options))) {}

Link::~Link() = default;

Object Link::object(const std::string& name, ViewBuilder build) {
  int id = state_->registry().addObject(0, name, std::move(build));
  return id ? Object(this, id) : Object();
}

Object Link::child(Object parent, const std::string& name, ViewBuilder build) {
  if (parent.link_ != this) {
    state_->registry().error("object '" + name + "' added under an object of another link; not added");
    return Object();
  }
  int id = state_->registry().addObject(parent.id_, name, std::move(build));
  return id ? Object(this, id) : Object();
}

void Link::remove(Object object) {
  if (object.link_ == this) state_->registry().removeObject(object.id_);
}

Object Link::objectById(int id) { return state_->registry().hasObject(id) ? Object(this, id) : Object(); }

bool Object::loadPreset(const std::string& path) { return link_ && link_->loadPreset(*this, path); }
bool Object::savePreset(const std::string& path) { return link_ && link_->savePreset(*this, path); }

bool Link::loadPreset(const std::string& path) {
  // The final true holds an entry that carries an object path to that object. The single-object
  // form passes false, so a preset saved from one object can be loaded into another.
  return state_->withBuilders(
      [&](detail::Registry& r) { return detail::loadPreset(r, path, r.objectsInOrder(), true); });
}

bool Link::savePreset(const std::string& path) {
  return state_->withBuilders(
      [&](detail::Registry& r) { return detail::savePreset(r, path, r.objectsInOrder(), state_->options().listName); });
}

bool Link::loadPreset(Object object, const std::string& path) {
  return state_->withBuilders([&](detail::Registry& r) {
    if (!r.hasObject(object.id_)) return false;
    return detail::loadPreset(r, path, {object.id_}, false);
  });
}

bool Link::savePreset(Object object, const std::string& path) {
  return state_->withBuilders([&](detail::Registry& r) {
    if (!r.hasObject(object.id_)) return false;
    return detail::savePreset(r, path, {object.id_}, r.objectName(object.id_));
  });
}

void Link::onStatus(std::function<void(Status, const std::string&)> observer) { state_->onStatus(std::move(observer)); }
const Endpoint& Link::server() const { return state_->options().server; }

void Link::poll() { state_->poll(); }
Status Link::status() const { return state_->status(); }
bool Link::editorOpen() const { return state_->editorOpen(); }
std::string Link::connectionProblem() const { return state_->problem(); }
void Link::onEdit(std::function<void(const Edit&)> observer) { state_->registry().setObserver(std::move(observer)); }
std::vector<std::string> Link::takeErrors() { return state_->registry().takeErrors(); }
std::uint64_t Link::errorCount() const { return state_->registry().errorCount(); }

}  // namespace tweaklink
