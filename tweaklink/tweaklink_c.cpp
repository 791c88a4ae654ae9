// The C interface: thin wrappers that turn callbacks with a user pointer into functions.
#include "tweaklink/tweaklink_c.h"

#include <cstring>
#include <deque>
#include <string>

#include "tweaklink/tweaklink.h"

using namespace tweaklink;

// Carries the C++ Link, view-building and WorkstationFile classes across a plain C boundary, where
// each opaque handle is a small struct around a C++ object or a pointer to one. Link and file
// handles are heap objects the caller owns until tl_link_free or tl_file_close; the others belong
// to a running callback. Control passes down from tl_object_add: its view function receives a
// handle, adds sections through it, and their functions receive handles in turn, down to groups
// and elements. The C function pointer and its user pointer are captured in lambdas, several of
// which run long after the registering call returned, so the user data must live as long as they
// can run.
struct tl_link {
  explicit tl_link(Options options) : link(std::move(options)) {}
  Link link;
  // Error lines already taken from the Link but not yet handed to the C caller, oldest first. The
  // Link gives up all its lines at once while C fetches one per call, so the remainder waits here.
  std::deque<std::string> unread;
};

// Build handles live on the stack of the call that hands them out.
struct tl_view {
  View* view;
};
struct tl_section {
  Section* section;
};
struct tl_groups {
  Groups* groups;
};
// Holds the Element by value. An Element is just a builder pointer and a slot number, so this copy
// still refers to the same described element.
struct tl_element {
  Element element;
};
struct tl_group {
  Group* group;
  // A deque, because push_back leaves the addresses of earlier entries intact; in a vector, growth
  // would break the pointers the callback already holds.
  std::deque<tl_element> elements;  // handed out, valid while the group is built
};
struct tl_call {
  Call* call;
};
struct tl_file {
  WorkstationFile file;
};

namespace {

// Building a std::string from a null pointer is undefined, so a NULL name, prompt or path becomes
// empty text here.
std::string textOf(const char* text) { return text ? text : ""; }

std::function<void()> callbackOf(tl_fn fn, void* user) {
  // An empty function, not a lambda around NULL, so the C++ side can tell that there is no
  // callback.
  if (!fn) return {};
  return [fn, user] { fn(user); };
}

// The returned function makes a new handle on each run, so a handle kept from an earlier build
// must not be used again. A NULL build gives a section with nothing in it.
SectionBuilder sectionBuilder(tl_section_fn build, void* user) {
  return [build, user](Section& s) {
    tl_section handle{&s};
    if (build) build(&handle, user);
  };
}

GroupsBuilder groupsBuilder(tl_groups_fn build, void* user) {
  return [build, user](Groups& g) {
    tl_groups handle{&g};
    if (build) build(&handle, user);
  };
}

GroupBuilder groupBuilder(tl_group_fn build, void* user) {
  return [build, user](Group& g) {
    // The handle also owns the element handles given out during the build; all of them go when
    // this function returns.
    tl_group handle{&g, {}};
    if (build) build(&handle, user);
  };
}

tl_element* keep(tl_group* group, Element element) {
  group->elements.push_back(tl_element{element});
  return &group->elements.back();
}

Call::Answer answerOf(tl_answer_fn then, void* user) {
  return [then, user](Call& call, const std::optional<std::string>& path) {
    tl_call handle{&call};
    // A cancelled question arrives as NULL, distinct from an empty path. The text belongs to the
    // C++ caller, so the callback must copy a path it wants to keep.
    if (then) then(&handle, path ? path->c_str() : nullptr, user);
  };
}

}  // namespace

extern "C" {

tl_link* tl_link_new(const tl_options* options) {
  // Starts from the C++ defaults and overrides just what the caller filled in, so a zeroed
  // tl_options gives the same link as NULL. The retry and connect times have no C field and keep
  // their defaults.
  Options o;
  if (options) {
    if (options->host) o.server.host = options->host;
    if (options->port > 0) o.server.port = options->port;
    o.direct = options->direct != 0;
    if (options->app_name) o.appName = options->app_name;
    if (options->list_name) o.listName = options->list_name;
  }
  return new tl_link(std::move(o));
}

void tl_link_free(tl_link* link) { delete link; }
void tl_link_poll(tl_link* link) { link->link.poll(); }

tl_status tl_link_status(const tl_link* link) {
  // Mapped by name, so the numbers of the two enums need not agree.
  switch (link->link.status()) {
    case Status::connected: return TL_CONNECTED;
    case Status::connecting: return TL_CONNECTING;
    default: return TL_DISCONNECTED;
  }
}

int tl_link_editor_open(const tl_link* link) { return link->link.editorOpen() ? 1 : 0; }

void tl_link_on_edit(tl_link* link, tl_edit_fn observer, void* user) {
  if (!observer) {
    link->link.onEdit({});
    return;
  }
  // Both texts point into the Edit and are good only during the observer's call.
  link->link.onEdit(
      [observer, user](const Edit& e) { observer(e.name.c_str(), e.text.c_str(), e.pressed ? 1 : 0, user); });
}

int tl_link_next_error(tl_link* link, char* buffer, size_t size) {
  // New lines go behind those still waiting, which keeps them in order across calls. Emptying the
  // Link each time also means its limit of 64 lines applies just to what gathers between two
  // calls.
  for (std::string& line : link->link.takeErrors()) link->unread.push_back(std::move(line));
  if (link->unread.empty()) return 0;
  if (buffer && size > 0) {
    // One byte is kept for the terminator: with size 8 and a line of 20 bytes, 7 are copied and
    // buffer[7] becomes 0.
    size_t n = std::min(size - 1, link->unread.front().size());
    std::memcpy(buffer, link->unread.front().data(), n);
    buffer[n] = 0;
  }
  // The line is dropped even when it was cut or no buffer was given, so the rest of it cannot be
  // fetched by a second call.
  link->unread.pop_front();
  return 1;
}

int tl_object_add(tl_link* link, int parent, const char* name, tl_view_fn build, void* user) {
  ViewBuilder viewBuilder;
  // Without a build function the ViewBuilder stays empty, the same as leaving it out in C++.
  if (build) {
    viewBuilder = [build, user](View& v) {
      tl_view handle{&v};
      build(&handle, user);
    };
  }
  if (parent == 0) return link->link.object(textOf(name), std::move(viewBuilder)).id();
  Object parentObject = link->link.objectById(parent);
  // An unknown parent id adds nothing and returns 0, instead of placing the object at the top
  // level.
  if (!parentObject) return 0;
  return link->link.child(parentObject, textOf(name), std::move(viewBuilder)).id();
}

void tl_object_remove(tl_link* link, int object) { link->link.remove(link->link.objectById(object)); }

void tl_view_section(tl_view* view, const char* name, int open, tl_section_fn build, void* user) {
  view->view->section(textOf(name), sectionBuilder(build, user), open != 0);
}

// The groups function is kept and runs when the user opens the section, possibly many times, so
// `user` must outlast the view's build.
void tl_view_deferred_section(tl_view* view, const char* name, int open, tl_groups_fn build, void* user) {
  view->view->deferredSection(textOf(name), groupsBuilder(build, user), open != 0);
}

void tl_section_section(tl_section* section, const char* name, int open, tl_section_fn build, void* user) {
  section->section->section(textOf(name), sectionBuilder(build, user), open != 0);
}

void tl_section_deferred_section(tl_section* section, const char* name, int open, tl_groups_fn build, void* user) {
  section->section->deferredSection(textOf(name), groupsBuilder(build, user), open != 0);
}

void tl_section_group(tl_section* section, const char* name, tl_group_fn build, void* user) {
  section->section->group(textOf(name), groupBuilder(build, user));
}

void tl_groups_group(tl_groups* groups, const char* name, tl_group_fn build, void* user) {
  groups->groups->group(textOf(name), groupBuilder(build, user));
}

tl_element* tl_group_byte(tl_group* g, const char* name, uint8_t* variable, int minimum, int maximum, int width) {
  return keep(g, g->group->byteEditor(textOf(name), variable, minimum, maximum, width));
}

tl_element* tl_group_short(tl_group* g, const char* name, int16_t* variable, int minimum, int maximum, int width) {
  return keep(g, g->group->shortEditor(textOf(name), variable, minimum, maximum, width));
}

tl_element* tl_group_int(tl_group* g, const char* name, int32_t* variable, int minimum, int maximum, int width) {
  return keep(g, g->group->intEditor(textOf(name), variable, minimum, maximum, width));
}

tl_element* tl_group_int_fn(tl_group* g, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                            int minimum, int maximum, int width) {
  return keep(g, g->group->intEditor(
                     textOf(name), [get, user] { return get ? get(user) : 0; },
                     [set, user](int v) {
                       if (set) set(v, user);
                     },
                     minimum, maximum, width));
}

tl_element* tl_group_float(tl_group* g, const char* name, float* variable, float minimum, float maximum, int width) {
  return keep(g, g->group->floatEditor(textOf(name), variable, minimum, maximum, width));
}

tl_element* tl_group_float_fn(tl_group* g, const char* name, tl_get_float_fn get, tl_set_float_fn set, void* user,
                              float minimum, float maximum, int width) {
  return keep(g, g->group->floatEditor(
                     textOf(name), [get, user] { return get ? get(user) : 0.0f; },
                     [set, user](float v) {
                       if (set) set(v, user);
                     },
                     minimum, maximum, width));
}

// Goes through a getter and setter, so the game's colour can be any four consecutive bytes and
// need not be a Colour. The pointer is kept, and an edit writes all four bytes, alpha included.
tl_element* tl_group_colour(tl_group* g, const char* name, uint8_t* rgba) {
  return keep(g, g->group->colour(
                     textOf(name),
                     [rgba] {
                       return Colour{rgba[0], rgba[1], rgba[2], rgba[3]};
                     },
                     [rgba](Colour c) {
                       rgba[0] = c.r;
                       rgba[1] = c.g;
                       rgba[2] = c.b;
                       rgba[3] = c.a;
                     }));
}

tl_element* tl_group_options(tl_group* g, const char* name, int* variable, const tl_option* options, int count,
                             int width) {
  std::vector<Option> choices;
  // Names are copied into strings, so the C array may be a temporary one. A NULL array or a count
  // of 0 or less gives an empty list.
  for (int i = 0; options && i < count; ++i) choices.push_back(Option{textOf(options[i].name), options[i].value});
  return keep(g, g->group->options(textOf(name), variable, std::move(choices), width));
}

tl_element* tl_group_bits(tl_group* g, const char* name, uint32_t* variable, const tl_bit* bits, int count,
                          int column_width) {
  std::vector<Bit> entries;
  for (int i = 0; bits && i < count; ++i)
    entries.push_back(Bit{textOf(bits[i].name), bits[i].mask, bits[i].exclusion_group});
  return keep(g, g->group->bits(textOf(name), variable, std::move(entries), column_width));
}

tl_element* tl_group_text(tl_group* g, const char* name, char* buffer, int capacity) {
  // Leaves room for the terminating zero: a capacity of 16 allows 15 bytes, and the setter then
  // copies at most 15 + 1. Longer texts are refused before they reach the setter, which relies on
  // that and does not check the length itself.
  int maxLength = capacity > 0 ? capacity - 1 : 0;
  return keep(g, g->group->text(
                     textOf(name), [buffer, capacity] { return capacity > 0 ? std::string(buffer) : std::string(); },
                     [buffer, capacity](const std::string& t) {
                       // With no capacity there is no room even for the terminator, so the buffer
                       // is neither read nor written.
                       if (capacity <= 0) return;
                       std::memcpy(buffer, t.c_str(), t.size() + 1);
                     },
                     maxLength));
}

tl_element* tl_group_button(tl_group* g, const char* name, tl_fn pressed, void* user, int width) {
  return keep(g, g->group->button(textOf(name), callbackOf(pressed, user), width));
}

tl_element* tl_group_waiting_button(tl_group* g, const char* name, tl_call_fn pressed, void* user, int width) {
  return keep(g, g->group->waitingButton(
                     textOf(name),
                     [pressed, user](Call& call) {
                       // This handle ends with the function even if a question keeps the call
                       // itself running; the answer function then gets a handle of its own.
                       tl_call handle{&call};
                       if (pressed) pressed(&handle, user);
                     },
                     width));
}

tl_element* tl_group_int_viewer(tl_group* g, const char* name, const int32_t* variable) {
  return keep(g, g->group->intViewer(textOf(name), variable));
}

tl_element* tl_group_float_viewer(tl_group* g, const char* name, const float* variable) {
  return keep(g, g->group->floatViewer(textOf(name), variable));
}

tl_element* tl_group_label(tl_group* g, const char* name) { return keep(g, g->group->label(textOf(name))); }

void tl_element_after_change(tl_element* element, tl_fn callback, void* user) {
  element->element.afterChange(callbackOf(callback, user));
}

void tl_group_after_change(tl_group* group, tl_fn callback, void* user) {
  group->group->afterChange(callbackOf(callback, user));
}

void tl_call_refresh(tl_call* call) { call->call->refresh(); }
void tl_call_regenerate(tl_call* call) { call->call->regenerate(); }

// The answer comes in a later poll, after the button's function has returned, so `user` must not
// point to that function's locals.
void tl_call_ask_open_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user) {
  call->call->askOpenFile(textOf(prompt), answerOf(then, user));
}

void tl_call_ask_save_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user) {
  call->call->askSaveFile(textOf(prompt), answerOf(then, user));
}

// A port of 0 or less keeps the default, but timeout_ms is passed on as it is: 0 means zero
// milliseconds, not the ten seconds of the C++ default. `error` is written only on failure.
tl_file* tl_file_open(const char* host, int port, const char* path, int write, int timeout_ms, char* error,
                      size_t error_size) {
  Endpoint server;
  if (host) server.host = host;
  if (port > 0) server.port = port;
  auto* file = new tl_file;
  auto access = write ? WorkstationFile::Access::write : WorkstationFile::Access::read;
  if (file->file.open(server, textOf(path), access, std::chrono::milliseconds(timeout_ms))) return file;
  if (error && error_size > 0) {
    // Copied before the delete below, since the reason is held by the file object. It is cut to
    // error_size - 1 bytes like the link's error lines.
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
// The text belongs to the file, so copy it before tl_file_close.
const char* tl_file_error(const tl_file* file) { return file->file.error().c_str(); }

int tl_file_close(tl_file* file) {
  int ok = file->file.close() ? 1 : 0;
  // The handle is freed whatever the result, so after a 0 it can be neither closed again nor asked
  // for its error.
  delete file;
  return ok;
}

}  // extern "C"
