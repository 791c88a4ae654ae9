// The C interface: thin wrappers that turn callbacks with a user pointer into functions.
#include "tweaklink/tweaklink_c.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "tweaklink/tweaklink.h"

using namespace tweaklink;

// Exposes the library to C callers: each entry point turns C arguments into the C++ types,
// forwards to the library and turns the result back into ints, bytes or ids. Links and files are
// real heap objects that the caller must free, while views, sections, groups, elements and calls
// reach C as numbers that live in a per-thread table only while a callback runs. A C function
// pointer and its user pointer are captured in a lambda, so both must stay valid as long as the
// library may run that lambda. Building nests: a view callback makes sections, they make groups,
// and a group's functions describe elements through one shared helper.
struct tl_link {
  explicit tl_link(Options options) : link(std::move(options)) {}
  Link link;
  std::deque<std::string> unread;
};

// Unlike the build handles, this is a real pointer: it is not checked when used, and only
// tl_file_close frees it.
struct tl_file {
  WorkstationFile file;
};

namespace {

// Build and call handles are no pointers to memory: each is a number of its own, live while
// its callback runs on that thread. A handle kept past its callback is found out instead of
// reaching memory that is gone.
enum class HandleKind { view, section, groups, group, element, call };

// Names a kind for the error line in resolve.
const char* kindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::view: return "view";
    case HandleKind::section: return "section";
    case HandleKind::groups: return "groups";
    case HandleKind::group: return "group";
    case HandleKind::element: return "element";
    case HandleKind::call: return "call";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so compilers that
  // check enum switches can point out a kind added without a name.
  return "handle";
}

// `object` has lost its type, so `kind` stands for it: view is a View, section a Section, groups a
// Groups, group a GroupState, element a KeptElement and call a Call. Whoever issues a handle and
// whoever resolves it must agree on this pairing, or the cast in resolve is wrong.
struct Live {
  HandleKind kind;
  void* object;
};

// Shared by all threads, so two threads never hand out the same number and one thread's handle
// cannot match an entry of another's. It starts at 1, which leaves 0 (a null handle) without an
// entry.
std::atomic<std::uintptr_t> nextHandle{1};
// One table for each thread, so no lock is needed; the price is that a handle works only on the
// thread that issued it.
thread_local std::unordered_map<std::uintptr_t, Live> liveHandles;

// Registers `object` under a fresh number. The table does not own the object, so the number must
// be revoked before the object goes away.
std::uintptr_t issue(HandleKind kind, void* object) {
  // Relaxed order is enough: the counter only has to give distinct numbers, and the table entry is
  // read by this same thread.
  std::uintptr_t number = nextHandle.fetch_add(1, std::memory_order_relaxed);
  liveHandles[number] = Live{kind, object};
  return number;
}

// Revoking a number that is not in the table does nothing.
void revoke(std::uintptr_t number) { liveHandles.erase(number); }

// The object behind a handle, or null (with a line on stderr) for one that is not live.
template <class T>
T* resolve(const void* handle, HandleKind kind, const char* function) {
  // The handle is turned back into its number and looked up, never dereferenced, so a stale one
  // costs only a failed search.
  auto found = liveHandles.find(reinterpret_cast<std::uintptr_t>(handle));
  // The kind must match as well: a live section number passed where a group is expected is refused
  // here, before the cast could treat a Section as a GroupState.
  if (found != liveHandles.end() && found->second.kind == kind) return static_cast<T*>(found->second.object);
  // The kind printed is the one the function wanted, not the one the handle may have had.
  std::fprintf(stderr,
               "tweaklink: %s was given a %s handle that is not live (its callback has returned, or it is "
               "another thread's); nothing was done\n",
               function, kindName(kind));
  return nullptr;
}

// A handle for the length of one callback.
template <class Handle>
class Scoped {
 public:
  // The object must outlive this guard, so declare the guard after it in the same scope.
  Scoped(HandleKind kind, void* object) : number_(issue(kind, object)) {}
  // Runs however the callback is left, so no path out of it keeps the handle live.
  ~Scoped() { revoke(number_); }
  // A copy would share the number, and the first of the two to end would revoke it under the
  // other.
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  // The number in the shape of an opaque pointer, which lets C signatures keep the kinds apart.
  // Nothing may dereference it.
  Handle* handle() const { return reinterpret_cast<Handle*>(number_); }

 private:
  std::uintptr_t number_;
};

// An element kept for its after-change callback while its group is built.
struct KeptElement {
  // Takes a function that makes the element, not the element itself, because Element can be
  // neither copied nor moved. The result of make() initialises the member in place.
  template <class Make>
  explicit KeptElement(Make make) : element(make()) {}
  Element element;
};

// A group being built, with the elements it handed out.
struct GroupState {
  Group* group;
  // A deque because growing at the end leaves existing entries where they are: the handle table
  // holds pointers to them, and a vector would also need to move them.
  std::deque<KeptElement> elements;
  // The handles issued for `elements`, kept so that they can all be revoked when the group ends.
  std::vector<std::uintptr_t> numbers;
  // The body runs before the members are destroyed, so every element handle is dead before its
  // KeptElement is gone.
  ~GroupState() {
    for (std::uintptr_t number : numbers) revoke(number);
  }
};

// Stands between C strings and std::string, which must not be built from null; a null name becomes
// an empty one.
std::string textOf(const char* text) { return text ? text : ""; }

// A null function gives an empty std::function, not a lambda that would call null.
std::function<void()> callbackOf(tl_fn fn, void* user) {
  if (!fn) return {};
  return [fn, user] { fn(user); };
}

// The handle is issued anew at each run and ends with it. A null `build` describes an empty
// section.
SectionBuilder sectionBuilder(tl_section_fn build, void* user) {
  return [build, user](Section& s) {
    Scoped<tl_section> handle(HandleKind::section, &s);
    if (build) build(handle.handle(), user);
  };
}

// For deferred sections this runs long after the describing call returned, and possibly several
// times, so `user` must still be valid then.
GroupsBuilder groupsBuilder(tl_groups_fn build, void* user) {
  return [build, user](Groups& g) {
    Scoped<tl_groups> handle(HandleKind::groups, &g);
    if (build) build(handle.handle(), user);
  };
}

GroupBuilder groupBuilder(tl_group_fn build, void* user) {
  return [build, user](Group& g) {
    // Declared before the handle and so destroyed after it: the group's own handle goes first,
    // then those of its elements, then the elements.
    GroupState state{&g, {}, {}};
    Scoped<tl_group> handle(HandleKind::group, &state);
    if (build) build(handle.handle(), user);
  };
}

// Describes an element through the live group behind `handle`; its handle, or null.
template <class Describe>
tl_element* described(tl_group* handle, const char* function, Describe describe) {
  // The handle stands for the GroupState, not the Group, since the state also has to keep the new
  // element.
  auto* state = resolve<GroupState>(handle, HandleKind::group, function);
  if (!state) return nullptr;
  // The description runs right here, once, inside the entry's construction. That is why callers
  // may capture their arguments by reference and why option arrays need to last only for the call.
  KeptElement& kept = state->elements.emplace_back([&] { return describe(*state->group); });
  // Points at the kept entry, which stays put while the group is built, so tl_element_after_change
  // can find it later in the same group callback.
  std::uintptr_t number = issue(HandleKind::element, &kept);
  state->numbers.push_back(number);
  return reinterpret_cast<tl_element*>(number);
}

// Each answer gets a handle of its own, because the one the button's handler had is dead by then.
// A null path tells C that the user cancelled; a path given is valid only during `then`.
Call::Answer answerOf(tl_answer_fn then, void* user) {
  return [then, user](Call& call, const std::optional<std::string>& path) {
    Scoped<tl_call> handle(HandleKind::call, &call);
    if (then) then(handle.handle(), path ? path->c_str() : nullptr, user);
  };
}

// A null `get` reads as 0, so an element without a getter still has a value to show.
template <class Int>
std::function<Int()> getterOf(tl_get_int_fn get, void* user) {
  return [get, user] { return get ? static_cast<Int>(get(user)) : Int(); };
}

// With a null `set` an edit is dropped without a word.
template <class Int>
std::function<void(Int)> setterOf(tl_set_int_fn set, void* user) {
  return [set, user](Int v) {
    if (set) set(static_cast<int>(v), user);
  };
}

// Copies the names and values, so the C array may go away afterwards. A null array, or a count of
// 0 or less, gives no choices.
std::vector<Option> choicesOf(const tl_option* options, int count) {
  std::vector<Option> choices;
  for (int i = 0; options && i < count; ++i) choices.push_back(Option{textOf(options[i].name), options[i].value});
  return choices;
}

// Same rules as choicesOf: names are copied, and a null array or a count below 1 gives no entries.
std::vector<Bit> entriesOf(const tl_bit* bits, int count) {
  std::vector<Bit> entries;
  for (int i = 0; bits && i < count; ++i)
    entries.push_back(Bit{textOf(bits[i].name), bits[i].mask, bits[i].exclusion_group});
  return entries;
}

// Copies what fits, always ends it with a zero, and returns the full length. "timeout" into 4
// bytes writes "tim" and returns 7, so a result of `size` or more means the text was cut.
std::size_t copyOut(const std::string& text, char* buffer, std::size_t size) {
  // Without the size test, size - 1 would wrap around for 0 and the copy would run past the
  // buffer. A null buffer just asks for the length.
  if (buffer && size > 0) {
    std::size_t n = std::min(size - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return text.size();
}

}  // namespace

extern "C" {

// Null `options`, null strings and a port of 0 or less leave the defaults of Options in place, so
// a zeroed struct is a valid start. The strings are copied, so the struct need not outlive this
// call.
tl_link* tl_link_new(const tl_options* options) {
  Options o;
  if (options) {
    if (options->host) o.server.host = options->host;
    if (options->port > 0) o.server.port = options->port;
    o.direct = options->direct != 0;
    if (options->app_name) o.appName = options->app_name;
    if (options->list_name) o.listName = options->list_name;
    // The C flag is the inverse of the C++ one, so that zero means the default, a thread.
    o.thread = options->no_thread == 0;
    if (tl_lookup_fn lookup = options->lookup) {
      // Copied out of the struct first, since the lambda runs from later polls when the struct may
      // be gone. What `user` points at must still be there.
      void* user = options->lookup_user;
      o.lookup = [lookup, user](const std::string& host) {
        // Starts out empty, so a lookup that reports success without writing anything yields an
        // empty address, the same as a failed one.
        char address[256] = "";
        return lookup(host.c_str(), address, sizeof address, user) ? std::string(address) : std::string();
      };
    }
  }
  return new tl_link(std::move(o));
}

// Null is allowed here, as delete ignores it; the other link functions need a real link.
void tl_link_free(tl_link* link) { delete link; }
void tl_link_poll(tl_link* link) { link->link.poll(); }

tl_status tl_link_status(const tl_link* link) {
  switch (link->link.status()) {
    case Status::connected: return TL_CONNECTED;
    case Status::connecting: return TL_CONNECTING;
    // Covers disconnected and gives every path a return value.
    default: return TL_DISCONNECTED;
  }
}

int tl_link_editor_open(const tl_link* link) { return link->link.editorOpen() ? 1 : 0; }

void tl_link_on_edit(tl_link* link, tl_edit_fn observer, void* user) {
  // A null observer has to become an empty function: wrapped in the lambda below, it would be
  // called as null at the next edit.
  if (!observer) {
    link->link.onEdit({});
    return;
  }
  // The texts belong to the Edit, so an observer that wants to keep them must copy them.
  link->link.onEdit(
      [observer, user](const Edit& e) { observer(e.name.c_str(), e.text.c_str(), e.pressed ? 1 : 0, user); });
}

// takeErrors empties the library's list in one go while C takes one line a call, so the rest waits
// in `unread`. With three lines pending, the first call moves all three over and returns the
// oldest, the next two calls return the others, and the fourth returns 0. Call it in a loop until
// it returns 0.
int tl_link_next_error(tl_link* link, char* buffer, size_t size) {
  for (std::string& line : link->link.takeErrors()) link->unread.push_back(std::move(line));
  if (link->unread.empty()) return 0;
  copyOut(link->unread.front(), buffer, size);
  // The line is gone even if the buffer was too small or null, so a cut line cannot be asked for
  // again.
  link->unread.pop_front();
  return 1;
}

// Null takes the observer away, as in tl_link_on_edit. The problem text must be copied to be kept.
void tl_link_on_status(tl_link* link, tl_status_fn observer, void* user) {
  if (!observer) {
    link->link.onStatus({});
    return;
  }
  link->link.onStatus([observer, user](Status status, const std::string& problem) {
    // Mapped by name, not cast, so the two enumerations need not share their numbers.
    tl_status s = status == Status::connected    ? TL_CONNECTED
                  : status == Status::connecting ? TL_CONNECTING
                                                 : TL_DISCONNECTED;
    observer(s, problem.c_str(), user);
  });
}

// Returns the full length even when the text was cut, and 0 when there is no problem to tell.
size_t tl_link_connection_problem(const tl_link* link, char* buffer, size_t size) {
  return copyOut(link->link.connectionProblem(), buffer, size);
}

int tl_link_load_preset(tl_link* link, const char* path) { return link->link.loadPreset(textOf(path)) ? 1 : 0; }
int tl_link_save_preset(tl_link* link, const char* path) { return link->link.savePreset(textOf(path)) ? 1 : 0; }

// C holds only the object's number, so the object is looked up again at each call.
int tl_object_load_preset(tl_link* link, int object, const char* path) {
  return link->link.objectById(object).loadPreset(textOf(path)) ? 1 : 0;
}

int tl_object_save_preset(tl_link* link, int object, const char* path) {
  return link->link.objectById(object).savePreset(textOf(path)) ? 1 : 0;
}

// Returns the new object's id, which is all C keeps of it. `user` is captured for every later
// build of the view, so it must last as long as the object does.
int tl_object_add(tl_link* link, int parent, const char* name, tl_view_fn build, void* user) {
  ViewBuilder viewBuilder;
  // Without a build function the ViewBuilder stays empty, the same as the C++ default argument.
  if (build) {
    viewBuilder = [build, user](View& v) {
      Scoped<tl_view> handle(HandleKind::view, &v);
      build(handle.handle(), user);
    };
  }
  // Parent 0 means the top level, so it is never looked up as an id.
  if (parent == 0) return link->link.object(textOf(name), std::move(viewBuilder)).id();
  Object parentObject = link->link.objectById(parent);
  // An unknown or removed parent adds nothing and returns 0, the id of an empty Object.
  if (!parentObject) return 0;
  return link->link.child(parentObject, textOf(name), std::move(viewBuilder)).id();
}

void tl_object_remove(tl_link* link, int object) { link->link.remove(link->link.objectById(object)); }

void tl_view_section(tl_view* view, const char* name, int open, tl_section_fn build, void* user) {
  if (View* v = resolve<View>(view, HandleKind::view, "tl_view_section"))
    v->section(textOf(name), sectionBuilder(build, user), open != 0);
}

void tl_view_deferred_section(tl_view* view, const char* name, int open, tl_groups_fn build, void* user) {
  if (View* v = resolve<View>(view, HandleKind::view, "tl_view_deferred_section"))
    v->deferredSection(textOf(name), groupsBuilder(build, user), open != 0);
}

void tl_section_section(tl_section* section, const char* name, int open, tl_section_fn build, void* user) {
  if (Section* s = resolve<Section>(section, HandleKind::section, "tl_section_section"))
    s->section(textOf(name), sectionBuilder(build, user), open != 0);
}

void tl_section_deferred_section(tl_section* section, const char* name, int open, tl_groups_fn build, void* user) {
  if (Section* s = resolve<Section>(section, HandleKind::section, "tl_section_deferred_section"))
    s->deferredSection(textOf(name), groupsBuilder(build, user), open != 0);
}

// Resolves a Section and uses the group() it inherits from Groups. The handle was stored as a
// Section pointer, so it must be cast back to Section and not straight to Groups.
void tl_section_group(tl_section* section, const char* name, tl_group_fn build, void* user) {
  if (Section* s = resolve<Section>(section, HandleKind::section, "tl_section_group"))
    s->group(textOf(name), groupBuilder(build, user));
}

void tl_groups_group(tl_groups* groups, const char* name, tl_group_fn build, void* user) {
  if (Groups* g = resolve<Groups>(groups, HandleKind::groups, "tl_groups_group"))
    g->group(textOf(name), groupBuilder(build, user));
}

// The typed functions from here on follow one pattern: the variable or callback pair is bound
// inside a lambda that `described` runs at once. __func__ is taken outside that lambda, where it
// is still the C function's name; inside, it would name the lambda's call operator in the error
// line.
tl_element* tl_group_byte(tl_group* g, const char* name, uint8_t* variable, int minimum, int maximum, int width) {
  return described(g, __func__,
                   [&](Group& group) { return group.byteEditor(textOf(name), variable, minimum, maximum, width); });
}

tl_element* tl_group_byte_fn(tl_group* g, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                             int minimum, int maximum, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.byteEditor(textOf(name), getterOf<int>(get, user), setterOf<int>(set, user), minimum, maximum, width);
  });
}

tl_element* tl_group_short(tl_group* g, const char* name, int16_t* variable, int minimum, int maximum, int width) {
  return described(g, __func__,
                   [&](Group& group) { return group.shortEditor(textOf(name), variable, minimum, maximum, width); });
}

tl_element* tl_group_short_fn(tl_group* g, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                              int minimum, int maximum, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.shortEditor(textOf(name), getterOf<int>(get, user), setterOf<int>(set, user), minimum, maximum, width);
  });
}

tl_element* tl_group_int(tl_group* g, const char* name, int32_t* variable, int minimum, int maximum, int width) {
  return described(g, __func__,
                   [&](Group& group) { return group.intEditor(textOf(name), variable, minimum, maximum, width); });
}

tl_element* tl_group_int_fn(tl_group* g, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                            int minimum, int maximum, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.intEditor(textOf(name), getterOf<int>(get, user), setterOf<int>(set, user), minimum, maximum, width);
  });
}

tl_element* tl_group_float(tl_group* g, const char* name, float* variable, float minimum, float maximum, int width) {
  return described(g, __func__,
                   [&](Group& group) { return group.floatEditor(textOf(name), variable, minimum, maximum, width); });
}

// Float has its own lambdas because getterOf and setterOf deal in C ints. The rules are the same:
// a null getter reads 0, a null setter drops the edit.
tl_element* tl_group_float_fn(tl_group* g, const char* name, tl_get_float_fn get, tl_set_float_fn set, void* user,
                              float minimum, float maximum, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.floatEditor(
        textOf(name), [get, user] { return get ? get(user) : 0.0f; },
        [set, user](float v) {
          if (set) set(v, user);
        },
        minimum, maximum, width);
  });
}

tl_element* tl_group_double(tl_group* g, const char* name, double* variable, double minimum, double maximum,
                            int width) {
  return described(g, __func__,
                   [&](Group& group) { return group.doubleEditor(textOf(name), variable, minimum, maximum, width); });
}

tl_element* tl_group_double_fn(tl_group* g, const char* name, tl_get_double_fn get, tl_set_double_fn set, void* user,
                               double minimum, double maximum, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.doubleEditor(
        textOf(name), [get, user] { return get ? get(user) : 0.0; },
        [set, user](double v) {
          if (set) set(v, user);
        },
        minimum, maximum, width);
  });
}

// C has its flag in an int, not a bool, so it is bound through a getter and a setter. Any non-zero
// value shows as checked, but an edit stores exactly 1 or 0: a variable holding 7, switched off
// and on again, ends as 1.
tl_element* tl_group_bool(tl_group* g, const char* name, int* variable) {
  return described(g, __func__, [&](Group& group) {
    return group.boolEditor(
        textOf(name), [variable] { return *variable != 0; }, [variable](bool on) { *variable = on ? 1 : 0; });
  });
}

tl_element* tl_group_bool_fn(tl_group* g, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user) {
  return described(g, __func__, [&](Group& group) {
    return group.boolEditor(
        textOf(name), [get, user] { return get && get(user) != 0; },
        [set, user](bool on) {
          if (set) set(on ? 1 : 0, user);
        });
  });
}

// `rgba` must point at four bytes in the order red, green, blue, alpha, and stay valid as long as
// the view may be edited, since only the pointer is captured.
tl_element* tl_group_colour(tl_group* g, const char* name, uint8_t* rgba) {
  return described(g, __func__, [&](Group& group) {
    return group.colour(
        textOf(name),
        [rgba] {
          return Colour{rgba[0], rgba[1], rgba[2], rgba[3]};
        },
        [rgba](Colour c) {
          const uint8_t channels[4] = {c.r, c.g, c.b, c.a};
          std::memcpy(rgba, channels, sizeof channels);
        });
  });
}

tl_element* tl_group_colour_fn(tl_group* g, const char* name, tl_get_colour_fn get, tl_set_colour_fn set, void* user) {
  return described(g, __func__, [&](Group& group) {
    return group.colour(
        textOf(name),
        [get, user] {
          // Opaque black is the answer without a getter, and a getter that fills only the first
          // three channels leaves alpha at 255.
          uint8_t rgba[4] = {0, 0, 0, 255};
          if (get) get(rgba, user);
          return Colour{rgba[0], rgba[1], rgba[2], rgba[3]};
        },
        [set, user](Colour c) {
          const uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
          if (set) set(rgba, user);
        });
  });
}

tl_element* tl_group_options(tl_group* g, const char* name, int* variable, const tl_option* options, int count,
                             int width) {
  return described(g, __func__, [&](Group& group) {
    return group.options(textOf(name), variable, choicesOf(options, count), width);
  });
}

tl_element* tl_group_options_fn(tl_group* g, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                                const tl_option* options, int count, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.options(textOf(name), getterOf<int>(get, user), setterOf<int>(set, user), choicesOf(options, count),
                         width);
  });
}

// Each option's value is its index in `names`: with "add", "blend", "multiply", choosing
// "multiply" stores 2. A null name still takes up its index, so later values do not shift.
tl_element* tl_group_enum(tl_group* g, const char* name, int* variable, const char* const* names, int count,
                          int width) {
  std::vector<Option> choices;
  for (int i = 0; names && i < count; ++i) choices.push_back(Option{textOf(names[i]), i});
  // The choices can be moved out because `described` runs this lambda at most once.
  return described(g, __func__,
                   [&](Group& group) { return group.options(textOf(name), variable, std::move(choices), width); });
}

tl_element* tl_group_bits(tl_group* g, const char* name, uint32_t* variable, const tl_bit* bits, int count,
                          int column_width) {
  return described(g, __func__, [&](Group& group) {
    return group.bits(textOf(name), variable, entriesOf(bits, count), column_width);
  });
}

tl_element* tl_group_bits_fn(tl_group* g, const char* name, tl_get_bits_fn get, tl_set_bits_fn set, void* user,
                             const tl_bit* bits, int count, int column_width) {
  return described(g, __func__, [&](Group& group) {
    return group.bits(
        textOf(name), [get, user] { return get ? get(user) : 0u; },
        [set, user](uint32_t v) {
          if (set) set(v, user);
        },
        entriesOf(bits, count), column_width);
  });
}

// `capacity` counts the closing zero and `maxLength` does not: a 16-byte buffer accepts texts of
// up to 15 bytes. The buffer must hold a zero-terminated string whenever it is read.
tl_element* tl_group_text(tl_group* g, const char* name, char* buffer, int capacity) {
  int maxLength = capacity > 0 ? capacity - 1 : 0;
  return described(g, __func__, [&](Group& group) {
    return group.text(
        textOf(name), [buffer, capacity] { return capacity > 0 ? std::string(buffer) : std::string(); },
        [buffer, capacity](const std::string& t) {
          // Copies the closing zero too. There is no length check here: it relies on the group
          // refusing texts longer than maxLength, which keeps t.size() + 1 within `capacity`.
          // Change one and the other must follow.
          if (capacity > 0) std::memcpy(buffer, t.c_str(), t.size() + 1);
        },
        maxLength);
  });
}

// Here `max_length` does not count a closing zero, unlike the capacity of tl_group_text. The
// getter may return null for an empty text, and its string is copied at once.
tl_element* tl_group_text_fn(tl_group* g, const char* name, tl_get_text_fn get, tl_set_text_fn set, void* user,
                             int max_length) {
  return described(g, __func__, [&](Group& group) {
    return group.text(
        textOf(name), [get, user] { return get ? textOf(get(user)) : std::string(); },
        [set, user](const std::string& t) {
          if (set) set(t.c_str(), user);
        },
        max_length);
  });
}

tl_element* tl_group_button(tl_group* g, const char* name, tl_fn pressed, void* user, int width) {
  return described(g, __func__,
                   [&](Group& group) { return group.button(textOf(name), callbackOf(pressed, user), width); });
}

// The call handle ends when `pressed` returns, even if a file question is still open. The answer
// function receives a new handle and must use that one, not one saved from here.
tl_element* tl_group_waiting_button(tl_group* g, const char* name, tl_call_fn pressed, void* user, int width) {
  return described(g, __func__, [&](Group& group) {
    return group.waitingButton(
        textOf(name),
        [pressed, user](Call& call) {
          Scoped<tl_call> handle(HandleKind::call, &call);
          if (pressed) pressed(handle.handle(), user);
        },
        width);
  });
}

tl_element* tl_group_int_viewer(tl_group* g, const char* name, const int32_t* variable) {
  return described(g, __func__, [&](Group& group) { return group.intViewer(textOf(name), variable); });
}

tl_element* tl_group_int_viewer_fn(tl_group* g, const char* name, tl_get_int_fn get, void* user) {
  return described(g, __func__, [&](Group& group) { return group.intViewer(textOf(name), getterOf<int>(get, user)); });
}

tl_element* tl_group_float_viewer(tl_group* g, const char* name, const float* variable) {
  return described(g, __func__, [&](Group& group) { return group.floatViewer(textOf(name), variable); });
}

tl_element* tl_group_float_viewer_fn(tl_group* g, const char* name, tl_get_float_fn get, void* user) {
  return described(g, __func__, [&](Group& group) {
    return group.floatViewer(textOf(name), [get, user] { return get ? get(user) : 0.0f; });
  });
}

tl_element* tl_group_label(tl_group* g, const char* name) {
  return described(g, __func__, [&](Group& group) { return group.label(textOf(name)); });
}

// Works only inside the group callback that described the element, as its handle is revoked when
// that callback ends. A null from a refused description is reported and ignored.
void tl_element_after_change(tl_element* element, tl_fn callback, void* user) {
  if (auto* kept = resolve<KeptElement>(element, HandleKind::element, __func__))
    kept->element.afterChange(callbackOf(callback, user));
}

void tl_group_after_change(tl_group* group, tl_fn callback, void* user) {
  if (auto* state = resolve<GroupState>(group, HandleKind::group, __func__))
    state->group->afterChange(callbackOf(callback, user));
}

void tl_call_refresh(tl_call* call) {
  if (Call* c = resolve<Call>(call, HandleKind::call, __func__)) c->refresh();
}

void tl_call_regenerate(tl_call* call) {
  if (Call* c = resolve<Call>(call, HandleKind::call, __func__)) c->regenerate();
}

// A null `then` still asks the user, but the answer goes nowhere. `user` must last until the
// answer comes in a later poll.
void tl_call_ask_open_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user) {
  if (Call* c = resolve<Call>(call, HandleKind::call, __func__)) c->askOpenFile(textOf(prompt), answerOf(then, user));
}

void tl_call_ask_save_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user) {
  if (Call* c = resolve<Call>(call, HandleKind::call, __func__)) c->askSaveFile(textOf(prompt), answerOf(then, user));
}

// Returns a file to be ended with tl_file_close, or null with the reason in `error`, cut to fit
// and zero-terminated. On success `error` is left untouched, so test the result and not the text.
tl_file* tl_file_open(const char* host, int port, const char* path, int write, int timeout_ms, char* error,
                      size_t error_size) {
  Endpoint server;
  if (host) server.host = host;
  if (port > 0) server.port = port;
  auto* file = new tl_file;
  auto access = write ? WorkstationFile::Access::write : WorkstationFile::Access::read;
  if (file->file.open(server, textOf(path), access, std::chrono::milliseconds(timeout_ms))) return file;
  // The message lives inside the file object, so it has to be copied out before the delete below.
  if (error && error_size > 0) {
    size_t n = std::min(error_size - 1, file->file.error().size());
    std::memcpy(error, file->file.error().data(), n);
    error[n] = 0;
  }
  delete file;
  return nullptr;
}

long long tl_file_length(const tl_file* file) { return file->file.length(); }
long long tl_file_position(const tl_file* file) { return file->file.position(); }
size_t tl_file_read(tl_file* file, void* into, size_t count) { return file->file.read(into, count); }
int tl_file_write(tl_file* file, const void* from, size_t count) { return file->file.write(from, count) ? 1 : 0; }
int tl_file_seek(tl_file* file, long long position) { return file->file.seek(position) ? 1 : 0; }
// The text belongs to the file: copy it before tl_file_close, which frees it.
const char* tl_file_error(const tl_file* file) { return file->file.error().c_str(); }

// Frees the file whatever the outcome, so the handle is dead even after a 0 and must not be closed
// again. The result is taken first because the delete ends the object that gives it.
int tl_file_close(tl_file* file) {
  int ok = file->file.close() ? 1 : 0;
  delete file;
  return ok;
}

}  // extern "C"
