// tweaklink: a game's side of the tweak server. The game describes its objects and, for
// each, how to build its view from its own variables; the editor on the workstation shows
// the view, and every edit there lands in the game's variable during the game's next
// poll(). Also the workstation's files, read and written over the same server.
//
// One Link is used from one thread (the game's); poll() never blocks (but see Options::thread
// for a host name without a lookup function). A WorkstationFile blocks, at most for its
// timeout, and may be used from any thread.
//
// Threads: with Options::thread true (the default) a link runs one thread of its own for its
// connections, and a host name that is no numeric address is looked up on a short-lived
// detached thread for each attempt. With Options::thread false the link starts no thread at
// all: poll() does the non-blocking connect, the handshakes and the reads itself. Either way
// every callback runs on the game's thread, inside poll(). A game that does not poll for
// longer than the server's read timeout (a loading screen, with no thread) is dropped by the
// server, and the link connects again.
//
// The environment decides where the server is, over Options::server: TWEAKLINK_SERVER=HOST[:PORT]
// names it ("HOST", "HOST:PORT", ":PORT", "[V6ADDRESS]:PORT"); where that is unset,
// KIT_TWEAK_PORT names the port. Values that are no server or port are ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tweaklink {

constexpr int kDefaultPort = 1369;

enum class Status { disconnected, connecting, connected };

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline bool operator==(const Colour& x, const Colour& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(const Colour& x, const Colour& y) { return !(x == y); }

// One entry of an option list: the name shown and the value the variable takes.
struct Option {
  std::string name;
  int value = 0;
};

// One check box of a bit group. Bits that share a non-zero exclusion group act as radio
// buttons; group 0 is an independent flag. A mask may hold several bits.
struct Bit {
  std::string name;
  std::uint32_t mask = 0;
  int exclusionGroup = 0;
};

// Where the tweak server listens.
struct Endpoint {
  std::string host = "127.0.0.1";
  int port = kDefaultPort;

  // "HOST", "HOST:PORT", ":PORT" (this machine) or "[V6ADDRESS]:PORT"; nothing for an empty
  // text or a port outside 1 to 65535.
  static std::optional<Endpoint> parse(const std::string& text, int defaultPort = kDefaultPort);
};

struct Options {
  // Overridden by TWEAKLINK_SERVER or KIT_TWEAK_PORT (see the top of this header).
  Endpoint server;
  // false: the game is listed as a client application named `appName`, and the editor
  // connection opens when the user clicks it in the server's client list. true: the editor
  // connection opens at once.
  bool direct = false;
  // Empty: the program's own name. The object list's name also names the editor's preset
  // folder for the game.
  std::string appName;
  std::string listName;
  // false: no thread at all; poll() connects and reads (see the top of this header).
  bool thread = true;
  // Without the thread: turns a host name into a numeric address (empty when it cannot),
  // called from poll() once per connection attempt; the game may answer from a lookup it ran
  // itself. Unset, poll() asks the system's name service, which may block that poll. Numeric
  // addresses are never looked up.
  std::function<std::string(const std::string& host)> lookup;
  // Reconnection waits start at retryMin and double up to retryMax.
  std::chrono::milliseconds retryMin{250};
  std::chrono::milliseconds retryMax{8000};
  // A connect or handshake that takes longer is abandoned and tried again.
  std::chrono::milliseconds connectTimeout{3000};
};

// One change the editor made, as the game's change observer sees it: a value edit
// ("Gravity", "9.81", pressed false) or a button press ("Burst", "", pressed true).
struct Edit {
  std::string name;
  std::string text;
  bool pressed = false;
};

namespace detail {
class Builder;
class Registry;
struct CallState;
class LinkState;
}  // namespace detail

// The call of a waiting button, while it runs. The editor's view stays locked until the call
// ends: when the handler returns, or, if it asked for a file name, once the answer was
// handled (in a later poll) without another question. A Call is valid only while the handler
// or the answer function it was handed to runs.
class Call {
 public:
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  // When the call ends, the editor fetches the open section again (its groups come anew only
  // when it is a deferred section: others keep what the editor holds).
  void refresh();
  // When the call ends, the editor asks for the whole view again, built from current values.
  void regenerate();
  using Answer = std::function<void(Call& call, const std::optional<std::string>& path)>;
  // Asks the user at the workstation for a file to open (or a name to save as); `then` gets
  // the chosen path, or nothing when the user cancelled, in a later poll. One question at a
  // time: asking again before the answer came is refused with an error.
  void askOpenFile(const std::string& prompt, Answer then);
  void askSaveFile(const std::string& prompt, Answer then);

 private:
  friend class detail::Registry;
  explicit Call(detail::CallState* state) : state_(state) {}
  detail::CallState* state_;
};

// An element just described; valid while its view is being built. Element, Group, Groups,
// Section and View cannot be copied or moved: they exist only inside their build callback.
class Element {
 public:
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // Runs after the editor changed this element's variable (for buttons: after the press).
  Element& afterChange(std::function<void()> callback);

 private:
  friend class Group;
  Element(detail::Builder* builder, int slot) : builder_(builder), slot_(slot) {}
  detail::Builder* builder_;
  int slot_;
};

// The elements of one group, each bound to a game variable through a pointer (which must
// stay valid while the game's view may be edited) or a getter and a setter. Minimum equal to
// maximum means no range: the editor shows no slider and any value goes. Widths are pixels.
class Group {
 public:
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  Element byteEditor(const std::string& name, std::uint8_t* variable, int minimum, int maximum, int width = 300);
  Element byteEditor(const std::string& name, std::function<int()> get, std::function<void(int)> set, int minimum,
                     int maximum, int width = 300);
  Element shortEditor(const std::string& name, std::int16_t* variable, int minimum, int maximum, int width = 300);
  Element shortEditor(const std::string& name, std::function<int()> get, std::function<void(int)> set, int minimum,
                      int maximum, int width = 300);
  Element intEditor(const std::string& name, std::int32_t* variable, int minimum, int maximum, int width = 300);
  Element intEditor(const std::string& name, std::function<int()> get, std::function<void(int)> set, int minimum,
                    int maximum, int width = 300);
  Element floatEditor(const std::string& name, float* variable, float minimum, float maximum, int width = 300);
  Element floatEditor(const std::string& name, std::function<float()> get, std::function<void(float)> set,
                      float minimum, float maximum, int width = 300);
  // On the wire a float: the editor shows the value held to the range and to what a float
  // holds; the variable keeps its full value until the editor sends a new one.
  Element doubleEditor(const std::string& name, double* variable, double minimum, double maximum, int width = 300);
  Element doubleEditor(const std::string& name, std::function<double()> get, std::function<void(double)> set,
                       double minimum, double maximum, int width = 300);
  // A check box: a bit group of one entry on the wire, its bit set for true.
  Element boolEditor(const std::string& name, bool* variable);
  Element boolEditor(const std::string& name, std::function<bool()> get, std::function<void(bool)> set);
  Element colour(const std::string& name, Colour* variable);
  Element colour(const std::string& name, std::function<Colour()> get, std::function<void(Colour)> set);
  // The variable holds one of the options' values.
  Element options(const std::string& name, int* variable, std::vector<Option> choices, int width = 250);
  Element options(const std::string& name, std::function<int()> get, std::function<void(int)> set,
                  std::vector<Option> choices, int width = 250);
  // An enumeration's option list: each value with its name, e.g. {{"Add", Blend::add}, ...}.
  template <class E>
  Element enumOptions(const std::string& name, E* variable, const std::vector<std::pair<std::string, E>>& names,
                      int width = 250) {
    static_assert(std::is_enum_v<E>, "enumOptions takes an enumeration");
    std::vector<Option> choices;
    for (const auto& [text, value] : names) choices.push_back(Option{text, static_cast<int>(value)});
    return options(
        name, [variable] { return static_cast<int>(*variable); }, [variable](int v) { *variable = static_cast<E>(v); },
        std::move(choices), width);
  }
  // At most 64 entries. Edits change only the bits of the entries' masks.
  Element bits(const std::string& name, std::uint32_t* variable, std::vector<Bit> entries, int columnWidth = 120);
  Element bits(const std::string& name, std::function<std::uint32_t()> get, std::function<void(std::uint32_t)> set,
               std::vector<Bit> entries, int columnWidth = 120);
  // Texts longer than maxLength bytes are refused.
  Element text(const std::string& name, std::string* variable, int maxLength);
  Element text(const std::string& name, std::function<std::string()> get, std::function<void(const std::string&)> set,
               int maxLength);
  Element button(const std::string& name, std::function<void()> pressed, int width = 150);
  Element waitingButton(const std::string& name, std::function<void(Call&)> pressed, int width = 150);
  // Shown values; the editor fetches them anew each time the user clicks one.
  Element intViewer(const std::string& name, const std::int32_t* variable);
  Element intViewer(const std::string& name, std::function<int()> get);
  Element floatViewer(const std::string& name, const float* variable);
  Element floatViewer(const std::string& name, std::function<float()> get);
  Element label(const std::string& name);

  // Runs after any element of this group changed, after that element's own callback.
  Group& afterChange(std::function<void()> callback);

 private:
  friend class detail::Builder;
  Group(detail::Builder* builder, int slot) : builder_(builder), slot_(slot) {}
  detail::Builder* builder_;
  int slot_;
};

using GroupBuilder = std::function<void(Group&)>;

// What a deferred section holds: groups only.
class Groups {
 public:
  Groups(const Groups&) = delete;
  Groups& operator=(const Groups&) = delete;
  void group(const std::string& name, const GroupBuilder& build);

 protected:
  friend class detail::Builder;
  explicit Groups(detail::Builder* builder) : builder_(builder) {}
  detail::Builder* builder_;
};

using GroupsBuilder = std::function<void(Groups&)>;
class Section;
using SectionBuilder = std::function<void(Section&)>;

class Section : public Groups {
 public:
  void section(const std::string& name, const SectionBuilder& build, bool open = true);
  // Its groups are built when the user opens it, and again each time a waiting call refreshes it.
  void deferredSection(const std::string& name, GroupsBuilder build, bool open = true);

 private:
  friend class detail::Builder;
  using Groups::Groups;
};

// A view: top-level sections. The editor opens the first one at once.
class View {
 public:
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  void section(const std::string& name, const SectionBuilder& build, bool open = true);
  void deferredSection(const std::string& name, GroupsBuilder build, bool open = true);

 private:
  friend class detail::Builder;
  explicit View(detail::Builder* builder) : builder_(builder) {}
  detail::Builder* builder_;
};

using ViewBuilder = std::function<void(View&)>;

class Link;

// An entry of the editor's object list. Its view is built, each time the editor asks for
// it, by the function it was added with.
class Object {
 public:
  Object() = default;
  Object child(const std::string& name, ViewBuilder build = {});
  int id() const { return id_; }
  explicit operator bool() const { return link_ != nullptr; }
  // Link::loadPreset and Link::savePreset for this object alone.
  bool loadPreset(const std::string& path);
  bool savePreset(const std::string& path);

 private:
  friend class Link;
  Object(Link* link, int id) : link_(link), id_(id) {}
  Link* link_ = nullptr;
  int id_ = 0;
};

class Link {
 public:
  explicit Link(Options options = {});
  // Says goodbye to the server on the connections that are up.
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Objects added or removed while the editor is connected send the object list again.
  Object object(const std::string& name, ViewBuilder build = {});
  Object child(Object parent, const std::string& name, ViewBuilder build = {});
  // Forgets the object, its children and every binding of their views: edits for them are
  // dropped from then on, so their variables may go away.
  void remove(Object object);
  // The object of that id, or none when there is no such object.
  Object objectById(int id);

  // Once per frame: connects in the background, answers the editor, applies its edits and
  // runs the callbacks and buttons, all on the calling thread. Never blocks.
  void poll();

  Status status() const;
  // An editor connection is up (always the case once connected with Options::direct).
  bool editorOpen() const;
  // Why the last connection ended or could not be made; empty while connected.
  std::string connectionProblem() const;
  // Runs in poll() each time the status changed, with the problem (empty once connected).
  void onStatus(std::function<void(Status, const std::string& problem)> observer);

  // Values tuned in the editor, back in the game: applies a preset the editor saved (the
  // format of docs/age-editing.md) to the bound variables of every object whose view has the
  // elements, matched as the editor matches them (section path, group, name and type, in
  // order where a place holds several), each value held to its element's range. To find the
  // bindings the library runs the objects' view builders (and those of deferred sections),
  // as it does for the editor, so this works before or after connecting. The elements'
  // after-change callbacks run; the edit observer does not. Entries no view has, or whose
  // value does not fit, are reported through takeErrors. False, with an error, for a file
  // that cannot be read or is no preset of this version.
  bool loadPreset(const std::string& path);
  // Writes the current values of every object's elements in the same format, each entry with
  // its object's path, so loadPreset puts each value back into its own object; the editor
  // reads the file too. False, with an error, when the file cannot be written.
  bool savePreset(const std::string& path);

  // Sees every change the editor made, after it was applied and its callbacks ran.
  void onEdit(std::function<void(const Edit&)> observer);

  // Bad input from the server and refused descriptions, one line each: all lines since the
  // last call (the latest 64), and the count of all lines ever.
  std::vector<std::string> takeErrors();
  std::uint64_t errorCount() const;

  // Where the link connects after the environment had its say.
  const Endpoint& server() const;

 private:
  friend class Object;
  bool loadPreset(Object object, const std::string& path);
  bool savePreset(Object object, const std::string& path);
  std::unique_ptr<detail::LinkState> state_;
};

// A file on the workstation, through the server's file service. Every operation waits for
// the server at most `timeout` without progress; a failed operation leaves the file unusable
// with error() saying why. Files are limited to 2 GiB by the wire format.
class WorkstationFile {
 public:
  enum class Access { read, write };

  WorkstationFile();
  ~WorkstationFile();  // closes the file if still open
  WorkstationFile(WorkstationFile&& other) noexcept;
  WorkstationFile& operator=(WorkstationFile&& other) noexcept;
  WorkstationFile(const WorkstationFile&) = delete;
  WorkstationFile& operator=(const WorkstationFile&) = delete;

  // `write` creates the file, or empties an existing one. The path is the workstation's,
  // relative to the server's working folder.
  bool open(const Endpoint& server, const std::string& path, Access access,
            std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool isOpen() const;
  std::int64_t length() const;
  std::int64_t position() const;
  // Reads up to `count` bytes from the position: fewer at the end of the file; 0 on failure.
  std::size_t read(void* into, std::size_t count);
  bool write(const void* from, std::size_t count);
  // Positions beyond the end go to the end.
  bool seek(std::int64_t position);
  // Ends the transfer; true once the server confirmed it.
  bool close();
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tweaklink
