// Reading a shape file: the parser's events go straight into the shape's records, with no
// document in between. Faults name the field as they always have; after the first one
// the rest of the file is still parsed, so a file that is not JSON says so first.
#include "host/shapefile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/shapefile_split.h"
#include "hostkit/fileio.h"
#include "hostkit/pages.h"

using nlohmann::json;

namespace {

// A number, or any other value, as the parser reports it.
struct Scalar {
  enum Kind : uint8_t { integer, unsignedInteger, real, other } kind = other;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;

  bool isNumber() const { return kind != other; }
  double wide() const {
    return kind == integer ? static_cast<double>(i) : kind == unsignedInteger ? static_cast<double>(u) : d;
  }
  // As the library converts a number to float: from its own type, in one step.
  float narrow() const {
    return kind == integer           ? static_cast<float>(i)
           : kind == unsignedInteger ? static_cast<float>(u)
                                     : static_cast<float>(d);
  }
};

// Null when `v` fits a field of type T (and is stored), otherwise the fault's ending.
template <class T>
const char* convert(const Scalar& v, T& into) {
  if (!v.isNumber()) return " must be a number";
  if constexpr (std::is_integral_v<T>) {
    if (v.kind == Scalar::real) return " must be a whole number";
    constexpr auto low = static_cast<int64_t>(std::numeric_limits<T>::min());
    constexpr auto high = static_cast<uint64_t>(std::numeric_limits<T>::max());
    bool fits = v.kind == Scalar::integer ? v.i >= low && (v.i < 0 || static_cast<uint64_t>(v.i) <= high) : v.u <= high;
    if (!fits) return " is out of range";
    into = v.kind == Scalar::integer ? static_cast<T>(v.i) : static_cast<T>(v.u);
  } else {
    // Converting a double beyond the float range is undefined, and would turn the value
    // into something the file does not say.
    double wide = v.wide();
    if (std::fabs(wide) > static_cast<double>(std::numeric_limits<T>::max())) return " is out of range";
    into = static_cast<T>(wide);
  }
  return nullptr;
}

// Walks the bytes of the pieces a source hands out (`next(at, end)`; an empty piece is the
// end): the iterator holds the current piece, so a byte costs a compare and an increment.
template <class Source>
class PieceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  PieceIterator() = default;
  explicit PieceIterator(Source* source) : source_(source) { source_->next(at_, end_); }
  const char& operator*() const { return *at_; }
  PieceIterator& operator++() {
    if (++at_ == end_) source_->next(at_, end_);
    return *this;
  }
  PieceIterator operator++(int) {
    PieceIterator before = *this;
    ++*this;
    return before;
  }
  // Only an iterator at the end and the end compare equal, which is all the parser asks.
  bool operator==(const PieceIterator& other) const { return (at_ == end_) == (other.at_ == other.end_); }

 private:
  Source* source_ = nullptr;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
};

// The bytes of a file as the parser takes them: read in large pieces, never whole. A
// regular file is read at its places from its start, whatever reads went before; anything
// else (a pipe) as it comes.
class FileChars {
 public:
  FileChars(int fd, bool positional) : fd_(fd), positional_(positional) {}

  using Iterator = PieceIterator<FileChars>;

  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(); }
  // errno of a failed read, or 0.
  int error() const { return error_; }

 private:
  friend class PieceIterator<FileChars>;
  void next(const char*& at, const char*& end) {
    int64_t n = positional_ ? fileio::readAt(fd_, offset_, buffer_, sizeof buffer_)
                            : fileio::readSome(fd_, buffer_, sizeof buffer_);
    if (n < 0) error_ = errno;
    else offset_ += n;
    at = buffer_;
    end = buffer_ + (n > 0 ? n : 0);
  }

  int fd_;
  bool positional_;
  int64_t offset_ = 0;
  int error_ = 0;
  char buffer_[64 * 1024];
};

// Why a read at `offset` gave `n` (0 or less) where bytes were expected.
std::string readFailure(int64_t n, size_t offset) {
  if (n < 0) return std::generic_category().message(errno);
  return "it became shorter while it was read (nothing at byte " + std::to_string(offset) + ")";
}

// A few parts of a file, and texts between them, one after another as the parser takes
// them. The file's parts are read at their places in pieces of this object's buffer, so
// that readers of one file go side by side and the file is never all in memory. A part the
// file no longer holds whole (another program cut it short) ends the text there, and
// `fault()` says so.
class RangeChars {
 public:
  struct Range {
    std::string_view text;      // a text of its own, or
    size_t begin = 0, end = 0;  // the file's bytes from `begin` to `end`
  };
  RangeChars(int fd, std::initializer_list<Range> ranges)
      : fd_(fd), ranges_(ranges), buffer_(std::make_unique<char[]>(kPieceBytes)) {}

  using Iterator = PieceIterator<RangeChars>;

  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(); }
  // Why the text ended before the ranges did; empty when it did not.
  const std::string& fault() const { return fault_; }

 private:
  friend class PieceIterator<RangeChars>;
  // Under the allocator's threshold for a mapping of its own: a larger block, mapped and
  // given back, would raise that threshold, and the entries the readers collect would then
  // stay in the heap after they are freed.
  static constexpr size_t kPieceBytes = size_t{64} << 10;

  // The next piece, empty once the ranges are done or a read failed.
  void next(const char*& at, const char*& end) {
    at = end = nullptr;
    while (at == end && range_ < ranges_.size() && fault_.empty()) {
      Range& r = ranges_[range_];
      if (!r.text.empty() || r.begin == r.end) {
        at = r.text.data();
        end = at + r.text.size();
        ++range_;
        continue;
      }
      int64_t n =
          fileio::readAt(fd_, static_cast<int64_t>(r.begin), buffer_.get(), std::min(kPieceBytes, r.end - r.begin));
      if (n <= 0) {
        fault_ = readFailure(n, r.begin);
        return;
      }
      at = buffer_.get();
      end = at + n;
      r.begin += static_cast<size_t>(n);
      if (r.begin == r.end) ++range_;
    }
  }

  int fd_;
  std::vector<Range> ranges_;
  size_t range_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::string fault_;
};

// A number's text as the parser found it, converted. mingw-w64's strtod takes one lock for
// every conversion, and the threads of the runs queued on it: on Windows a file read in
// runs took longer the more processors there were. std::from_chars converts as strtod does
// in the C locale, correctly rounded, so the values are the same; a text it does not take
// whole (a locale's other decimal point, a value out of range) still goes to strtod.
double convertNumber(const char* text, char** end) {
  const char* last = text + std::strlen(text);
  double value = 0;
  auto [at, fault] = std::from_chars(text, last, value);
  if (fault != std::errc() || at != last) return std::strtod(text, end);
  *end = const_cast<char*>(at);
  return value;
}

template <class Chars>
using LexerOf =
    nlohmann::detail::lexer<json, decltype(nlohmann::detail::input_adapter(std::declval<typename Chars::Iterator>(),
                                                                           std::declval<typename Chars::Iterator>()))>;

// What the reader of one run of the collision array found, for the main reader to take
// in the array's order.
struct CollisionRun {
  struct Entry {
    Vector3f a, b, c;
    uint32_t word;
    uint32_t nameAt;  // in `names`, which ends each name with 0
  };
  std::vector<Entry> entries;
  std::string names;
  std::string fault;
  std::string readFault;
  bool syntaxError = false;
};

}  // namespace

// The parser's conversion of the file's numbers, for the two ways the file is read. GCC
// asks for the library's attribute on them (the text is never null); clang counts that
// attribute's arguments otherwise and refuses it here.
#if defined(__clang__)
#define KIT_LEXER_ATTRIBUTES
#else
#define KIT_LEXER_ATTRIBUTES __attribute__((nonnull(2)))
#endif
template <>
KIT_LEXER_ATTRIBUTES void LexerOf<FileChars>::strtof(double& f, const char* str, char** endptr) noexcept {
  f = convertNumber(str, endptr);
}
template <>
KIT_LEXER_ATTRIBUTES void LexerOf<RangeChars>::strtof(double& f, const char* str, char** endptr) noexcept {
  f = convertNumber(str, endptr);
}
#undef KIT_LEXER_ATTRIBUTES

// Builds a ShapeFile's records from the parser's events. Each open object or array of the
// shape file has a frame saying what it is and which record it fills.
class ShapeFileReader : public nlohmann::json_sax<json> {
 public:
  explicit ShapeFileReader(ShapeFile& file) : f_(file) {}
  // Reads one run of the collision array's entries, given as an array of its own, into
  // `into`; `firstEntry` is the run's position in the whole array, for the faults.
  ShapeFileReader(ShapeFile& file, size_t firstEntry, CollisionRun& into)
      : f_(file), collected_(&into), firstEntry_(firstEntry) {
    push(Kind::document).key = "collision";
  }
  // The readers of the array's other runs, whose results this one takes in order when
  // the array ends; each is done when its flag is set. The table is made room for
  // `entries` at once, as growing it step by step copies it and faults in its pages twice.
  void awaitRuns(std::vector<CollisionRun>* runs, std::vector<std::thread>* threads, size_t entries) {
    runs_ = runs;
    threads_ = threads;
    expectedEntries_ = entries;
  }

  // The first fault, or "" when the document was a good shape file.
  const std::string& fault() const { return fault_; }
  bool syntaxError() const { return syntaxError_; }

  bool null() override { return value(Value{}); }
  bool boolean(bool) override { return value(Value{}); }
  bool number_integer(number_integer_t v) override { return value(Value::of(Scalar{Scalar::integer, v, 0, 0})); }
  bool number_unsigned(number_unsigned_t v) override {
    return value(Value::of(Scalar{Scalar::unsignedInteger, 0, v, 0}));
  }
  bool number_float(number_float_t v, const string_t&) override {
    return value(Value::of(Scalar{Scalar::real, 0, 0, v}));
  }
  bool string(string_t& text) override {
    Value v = Value::of(Value::text);
    v.string = &text;
    return value(v);
  }
  bool binary(binary_t&) override { return value(Value{}); }
  bool start_object(std::size_t) override { return value(Value::of(Value::object)); }
  bool start_array(std::size_t) override { return value(Value::of(Value::array)); }
  bool key(string_t& name) override;
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    syntaxError_ = true;
    return false;
  }

 private:
  struct Value {
    enum Type : uint8_t { other, number, text, object, array } type = other;
    Scalar scalar;
    std::string* string = nullptr;  // texts: the parser's, for the length of the event

    static Value of(Type type) {
      Value v;
      v.type = type;
      return v;
    }
    static Value of(const Scalar& number) {
      Value v = of(Value::number);
      v.scalar = number;
      return v;
    }
  };

  enum class Kind : uint8_t {
    document,
    materials,
    material,
    numbers,
    texGens,
    texDataList,
    texData,
    joints,
    joint,
    groups,
    group,
    mesh,
    packets,
    packet,
    displayLists,
    displayList,
    lightGroups,
    lightGroup,
    collision,
    entry,
    corner,
  };
  // What a number array's values become.
  enum class Numbers : uint8_t { colour, texVector, texGen, srt };
  static size_t countOf(Numbers numbers) {
    static constexpr size_t counts[] = {4, 3, 4, 7};
    return counts[static_cast<size_t>(numbers)];
  }

  // Collision entries keep the state of each field until the entry ends.
  enum class Field : uint8_t { missing, good, bad };

  struct Frame {
    Kind kind = Kind::document;
    size_t index = 0;           // this value's position in its array
    size_t count = 0;           // arrays: elements so far
    const char* key = nullptr;  // objects: the member being read, null for one that is skipped
    void* record = nullptr;
    // Members checked when the object ends.
    Value pending[2];
    bool given[2] = {};
    std::string text;
    // Number arrays and corners.
    Numbers numbers = Numbers::colour;
    Scalar values[7];
    Field corners[3] = {};
    Vector3f corner[3];
    Field name = Field::missing;
    Field attribute = Field::missing;
    uint32_t attributeWord = 0;
  };

  struct MaterialReference {
    MatPolyGroup* group;
    int material;
    size_t joint, position;
  };

  static bool isObject(Kind kind) {
    return kind == Kind::document || kind == Kind::material || kind == Kind::texData || kind == Kind::joint ||
           kind == Kind::group || kind == Kind::mesh || kind == Kind::packet || kind == Kind::displayList ||
           kind == Kind::lightGroup || kind == Kind::entry;
  }
  static std::span<const std::string_view> knownKeys(Kind kind);
  // Reads over a value the shape does not use.
  void skip(const Value& v) {
    if (v.type == Value::object || v.type == Value::array) skipDepth_ = 1;
  }
  bool value(const Value& v);
  bool end();
  Frame& top() { return frames_[depth_ - 1]; }
  Frame& push(Kind kind, void* record = nullptr);
  std::string where(size_t depth) const;
  std::string where() const { return where(depth_); }
  void fail(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
  }
  const char* keep(const std::string& text) { return f_.texts_.emplace_back(text).c_str(); }

  void documentMember(const Value& v);
  bool list(const Value& v, Kind kind, const char* owner);
  void pendingText(Frame& frame, size_t slot, const Value& v);
  void materialMember(Frame& frame, const Value& v);
  void jointMember(Frame& frame, const Value& v);
  void meshMember(Frame& frame, const Value& v);
  void packetMember(Frame& frame, const Value& v);
  void displayListMember(Frame& frame, const Value& v);
  void lightGroupMember(Frame& frame, const Value& v);
  void texDataMember(Frame& frame, const Value& v);
  void groupMember(Frame& frame, const Value& v);
  void entryMember(Frame& frame, const Value& v);
  void numbersOf(const Value& v, Numbers numbers, const char* key);
  template <class T>
  void number(const Value& v, T& into);
  void element(Frame& frame, const Value& v);

  void endNumbers(Frame& frame);
  void endMaterial(Frame& frame);
  void endJoint(Frame& frame);
  void endGroup(Frame& frame);
  void endLightGroup(Frame& frame);
  void endEntry(Frame& frame);
  void endList(Frame& frame);
  void endDocument();

  ShapeFile& f_;
  // As deep as the schema goes, so frames never move: the depth of what is read over is
  // only counted.
  static constexpr size_t kMaxDepth = 16;
  std::vector<Frame> frames_ = std::vector<Frame>(kMaxDepth);
  size_t depth_ = 0;
  size_t skipDepth_ = 0;
  std::string fault_;
  bool syntaxError_ = false;
  std::vector<MaterialReference> references_;
  CollisionRun* collected_ = nullptr;
  size_t firstEntry_ = 0;
  size_t expectedEntries_ = 0;
  std::vector<CollisionRun>* runs_ = nullptr;
  std::vector<std::thread>* threads_ = nullptr;
  void takeRuns();
};

ShapeFileReader::Frame& ShapeFileReader::push(Kind kind, void* record) {
  size_t index = depth_ ? top().count : 0;
  Frame& frame = frames_[depth_++];
  frame.kind = kind;
  frame.index = index;
  frame.count = 0;
  frame.key = nullptr;
  frame.record = record;
  frame.given[0] = frame.given[1] = false;
  frame.name = frame.attribute = Field::missing;
  frame.corners[0] = frame.corners[1] = frame.corners[2] = Field::missing;
  return frame;
}

// The field names of faults: "materials[2].texData", "joints[0].groups[1].mesh.packets[0]".
std::string ShapeFileReader::where(size_t depth) const {
  std::string path;
  auto indexed = [&path](const char* list, size_t index) {
    path.append(list).append("[").append(std::to_string(index)).append("]");
  };
  for (size_t d = 0; d < depth; ++d) {
    const Frame& frame = frames_[d];
    switch (frame.kind) {
      case Kind::material: indexed("materials", frame.index); break;
      case Kind::joint: indexed("joints", frame.index); break;
      case Kind::lightGroup: indexed("lightGroups", frame.index); break;
      case Kind::entry: indexed("collision", frame.index); break;
      case Kind::group: indexed(".groups", frame.index); break;
      case Kind::packet: indexed(".packets", frame.index); break;
      case Kind::mesh: path.append(".mesh"); break;
      case Kind::texGens: path.append(".texGens"); break;
      case Kind::texDataList: path.append(".texData"); break;
      case Kind::displayLists: path.append(".displayLists"); break;
      case Kind::numbers:
        if (frame.numbers != Numbers::texGen) path.append(".").append(frames_[d - 1].key);
        break;
      default: break;
    }
  }
  return path;
}

// The members each kind of object knows; any other is read over.
std::span<const std::string_view> ShapeFileReader::knownKeys(Kind kind) {
  using namespace std::string_view_literals;
  static constexpr std::string_view document[] = {"name", "materials", "joints", "lightGroups", "collision"};
  static constexpr std::string_view material[] = {
      "name",   "flags",   "colour",  "colourFrames", "colourSpeed", "lightFlags", "shininess", "peSelect",
      "peTest", "peDepth", "peBlend", "texVector",    "hasBump",     "tevIndex",   "texGens",   "texData"};
  static constexpr std::string_view texData[] = {"attrIndex", "wrapS",      "wrapT", "layerType", "mapping", "source",
                                                 "bumpType",  "matrixSlot", "srt",   "frames",    "speed"};
  static constexpr std::string_view joint[] = {"name", "groups"};
  static constexpr std::string_view group[] = {"material", "materialIndex", "mesh"};
  static constexpr std::string_view mesh[] = {"flags", "packets"};
  static constexpr std::string_view packet[] = {"displayLists"};
  static constexpr std::string_view displayList[] = {"flags"};
  static constexpr std::string_view lightGroup[] = {"joint", "name"};
  static constexpr std::string_view entry[] = {"a", "b", "c", "name", "attribute"};
  switch (kind) {
    case Kind::document: return document;
    case Kind::material: return material;
    case Kind::texData: return texData;
    case Kind::joint: return joint;
    case Kind::group: return group;
    case Kind::mesh: return mesh;
    case Kind::packet: return packet;
    case Kind::displayList: return displayList;
    case Kind::lightGroup: return lightGroup;
    case Kind::entry: return entry;
    default: return {};
  }
}

bool ShapeFileReader::key(string_t& name) {
  if (!fault_.empty() || skipDepth_) return true;
  Frame& frame = top();
  frame.key = nullptr;
  for (std::string_view k : knownKeys(frame.kind)) {
    if (name == k) {
      frame.key = k.data();
      break;
    }
  }
  return true;
}

bool ShapeFileReader::value(const Value& v) {
  bool container = v.type == Value::object || v.type == Value::array;
  if (!fault_.empty()) return true;
  if (skipDepth_) {
    if (container) ++skipDepth_;
    return true;
  }
  if (depth_ == 0) {
    if (v.type == Value::object) {
      push(Kind::document);
      f_.shape.lightGroups = &f_.lightRoot_;
    } else {
      fail("a shape file holds one JSON object");
    }
    return true;
  }
  Frame& frame = top();
  if (isObject(frame.kind) && !frame.key) {
    skip(v);
    return true;
  }
  switch (frame.kind) {
    case Kind::document: documentMember(v); break;
    case Kind::material: materialMember(frame, v); break;
    case Kind::texData: texDataMember(frame, v); break;
    case Kind::group: groupMember(frame, v); break;
    case Kind::entry: entryMember(frame, v); break;
    case Kind::joint: jointMember(frame, v); break;
    case Kind::mesh: meshMember(frame, v); break;
    case Kind::packet: packetMember(frame, v); break;
    case Kind::displayList: displayListMember(frame, v); break;
    case Kind::lightGroup: lightGroupMember(frame, v); break;
    case Kind::numbers:
    case Kind::corner:
      // Counted, and checked when the array ends.
      if (frame.count < std::size(frame.values))
        frame.values[frame.count] = v.type == Value::number ? v.scalar : Scalar{};
      ++frame.count;
      skip(v);
      break;
    default: element(frame, v); break;
  }
  return true;
}

// A list member that must be an array; false (with the fault) when it is not.
bool ShapeFileReader::list(const Value& v, Kind kind, const char* owner) {
  if (v.type != Value::array) {
    fail((owner ? std::string(owner) : where()) + " \"" + top().key + "\" must be an array");
    return false;
  }
  push(kind);
  return true;
}

void ShapeFileReader::documentMember(const Value& v) {
  std::string_view key = top().key;
  if (key == "name") {
    if (v.type == Value::text) f_.shape.name = keep(*v.string);
    else fail("name must be a text");
  } else if (key == "materials") {
    if (list(v, Kind::materials, "shape")) f_.materials_.clear();
  } else if (key == "joints") {
    if (list(v, Kind::joints, "shape")) {
      f_.joints_.clear();
      references_.clear();
    }
  } else if (key == "lightGroups") {
    if (list(v, Kind::lightGroups, "shape")) {
      f_.lightGroups_.clear();
      f_.lightGroupNames_.clear();
    }
  } else if (key == "collision") {
    if (v.type != Value::array) {
      fail("\"collision\" must be an array");
      return;
    }
    push(Kind::collision).count = firstEntry_;
    if (!collected_) {
      f_.shape.collTris.clear();
      f_.shape.collTris.reserve(expectedEntries_);
    }
  } else {
    skip(v);
  }
}

// A text member checked when its object ends (`slot` of the frame's pending members).
void ShapeFileReader::pendingText(Frame& frame, size_t slot, const Value& v) {
  frame.pending[slot] = Value::of(v.type == Value::text ? Value::text : Value::other);
  if (v.string) frame.text = *v.string;
  frame.given[slot] = true;
  skip(v);
}

void ShapeFileReader::jointMember(Frame& frame, const Value& v) {
  std::string_view key = frame.key;
  if (key == "name") {
    pendingText(frame, 0, v);
  } else if (key == "groups" && list(v, Kind::groups, nullptr)) {
    auto* joint = static_cast<Joint*>(frame.record);
    joint->groups = nullptr;
    joint->groupCount = 0;
    top().record = nullptr;  // the group before the next one
  }
}

void ShapeFileReader::meshMember(Frame& frame, const Value& v) {
  std::string_view key = frame.key;
  if (key == "flags") {
    number(v, static_cast<Mesh*>(frame.record)->flags);
  } else if (key == "packets" && list(v, Kind::packets, nullptr)) {
    top().record = &f_.packets_.emplace_back();
  }
}

void ShapeFileReader::packetMember(Frame&, const Value& v) {
  if (list(v, Kind::displayLists, nullptr)) top().record = &f_.displayLists_.emplace_back();
}

void ShapeFileReader::displayListMember(Frame& frame, const Value& v) {
  number(v, static_cast<DisplayList*>(frame.record)->flags);
}

void ShapeFileReader::lightGroupMember(Frame& frame, const Value& v) {
  if (std::string_view(frame.key) == "name") {
    pendingText(frame, 1, v);
    return;
  }
  frame.pending[0] = v;
  frame.pending[0].string = nullptr;
  frame.given[0] = true;
  skip(v);
}

template <class T>
void ShapeFileReader::number(const Value& v, T& into) {
  if (const char* problem = convert(v.scalar, into)) fail(where() + "." + top().key + problem);
}

void ShapeFileReader::numbersOf(const Value& v, Numbers numbers, const char* key) {
  if (v.type != Value::array) {
    fail(where() + "." + key + " must hold " + std::to_string(countOf(numbers)) + " numbers");
    return;
  }
  push(Kind::numbers).numbers = numbers;
}

void ShapeFileReader::materialMember(Frame& frame, const Value& v) {
  auto& m = *static_cast<Material*>(frame.record);
  std::string_view key = frame.key;
  if (key == "name") pendingText(frame, 0, v);
  else if (key == "flags") number(v, m.flags);
  else if (key == "colourFrames") number(v, m.colourFrames);
  else if (key == "colourSpeed") number(v, m.colourSpeed);
  else if (key == "lightFlags") number(v, m.lightFlags);
  else if (key == "shininess") number(v, m.shininess);
  else if (key == "peSelect") number(v, m.peSelect);
  else if (key == "peTest") number(v, m.peTest);
  else if (key == "peDepth") number(v, m.peDepth);
  else if (key == "peBlend") number(v, m.peBlend);
  else if (key == "hasBump") number(v, m.hasBump);
  else if (key == "tevIndex") number(v, m.tevIndex);
  else if (key == "colour") numbersOf(v, Numbers::colour, frame.key);
  else if (key == "texVector") numbersOf(v, Numbers::texVector, frame.key);
  else if (key == "texGens") {
    if (list(v, Kind::texGens, nullptr)) top().record = &f_.texGens_.emplace_back();
  } else if (key == "texData") {
    if (list(v, Kind::texDataList, nullptr)) top().record = &f_.texData_.emplace_back();
  } else {
    skip(v);
  }
}

void ShapeFileReader::texDataMember(Frame& frame, const Value& v) {
  auto& d = *static_cast<RZNTextureData*>(frame.record);
  std::string_view key = frame.key;
  if (key == "attrIndex") number(v, d.attrIndex);
  else if (key == "wrapS") number(v, d.wrapS);
  else if (key == "wrapT") number(v, d.wrapT);
  else if (key == "layerType") number(v, d.layerType);
  else if (key == "mapping") number(v, d.mapping);
  else if (key == "source") number(v, d.source);
  else if (key == "bumpType") number(v, d.bumpType);
  else if (key == "matrixSlot") number(v, d.matrixSlot);
  else if (key == "frames") number(v, d.frames);
  else if (key == "speed") number(v, d.speed);
  else if (key == "srt") numbersOf(v, Numbers::srt, frame.key);
  else skip(v);
}

void ShapeFileReader::groupMember(Frame& frame, const Value& v) {
  auto& group = *static_cast<MatPolyGroup*>(frame.record);
  std::string_view key = frame.key;
  if (key == "material") {
    frame.pending[0] = v;
    frame.pending[0].string = nullptr;
    frame.given[0] = true;
    skip(v);
  } else if (key == "materialIndex") {
    number(v, group.materialIndex);
    frame.given[1] = true;
  } else if (key == "mesh") {
    if (v.type != Value::object) {
      fail(where() + ".mesh must be an object");
      return;
    }
    group.mesh = &f_.meshes_.emplace_back();
    push(Kind::mesh, group.mesh);
  } else {
    skip(v);
  }
}

void ShapeFileReader::entryMember(Frame& frame, const Value& v) {
  std::string_view key = frame.key;
  if (key == "a" || key == "b" || key == "c") {
    size_t k = static_cast<size_t>(key[0] - 'a');
    if (v.type == Value::array) {
      push(Kind::corner).record = &frame.corners[k];
    } else {
      frame.corners[k] = Field::bad;
      skip(v);
    }
  } else if (key == "name") {
    frame.name = v.type == Value::text ? Field::good : Field::bad;
    if (v.string) frame.text = *v.string;
    skip(v);
  } else if (key == "attribute") {
    // The attribute word is 32 bits.
    const Scalar& s = v.scalar;
    bool good = (s.kind == Scalar::unsignedInteger && s.u <= UINT32_MAX) ||
                (s.kind == Scalar::integer && s.i >= 0 && s.i <= UINT32_MAX);
    frame.attribute = good ? Field::good : Field::bad;
    frame.attributeWord = s.kind == Scalar::integer ? static_cast<uint32_t>(s.i) : static_cast<uint32_t>(s.u);
    skip(v);
  } else {
    skip(v);
  }
}

// An element of one of the shape's lists.
void ShapeFileReader::element(Frame& frame, const Value& v) {
  bool object = v.type == Value::object;
  switch (frame.kind) {
    case Kind::materials:
      push(Kind::material, &f_.materials_.emplace_back());
      if (!object) fail(where() + " must be an object");
      break;
    case Kind::texGens: {
      push(Kind::numbers).numbers = Numbers::texGen;
      if (v.type != Value::array) fail(where() + " must hold 4 numbers");
      break;
    }
    case Kind::texDataList:
      if (!object) {
        fail(where() + " entries must be objects");
        break;
      }
      push(Kind::texData, &static_cast<std::vector<RZNTextureData>*>(frame.record)->emplace_back());
      break;
    case Kind::joints:
      push(Kind::joint, &f_.joints_.emplace_back());
      if (!object) fail(where() + " must be an object");
      break;
    case Kind::groups: {
      MatPolyGroup& group = f_.groups_.emplace_back();
      auto& joint = *static_cast<Joint*>(frames_[depth_ - 2].record);
      auto* previous = static_cast<MatPolyGroup*>(frame.record);
      (previous ? previous->next : joint.groups) = &group;
      frame.record = &group;
      ++joint.groupCount;
      push(Kind::group, &group);
      if (!object) fail(where() + " must be an object");
      break;
    }
    case Kind::packets:
      push(Kind::packet, &static_cast<std::vector<Packet>*>(frame.record)->emplace_back());
      if (!object) fail(where() + " must be an object");
      break;
    case Kind::displayLists:
      if (!object) {
        fail(where() + " entries must be objects");
        break;
      }
      push(Kind::displayList, &static_cast<std::vector<DisplayList>*>(frame.record)->emplace_back());
      break;
    case Kind::lightGroups:
      push(Kind::lightGroup);
      if (!object) fail(where() + " must be an object");
      break;
    case Kind::collision:
      push(Kind::entry);
      if (!object) fail(where() + " is not an object");
      break;
    default: break;
  }
  ++frame.count;
}

bool ShapeFileReader::end() {
  if (!fault_.empty()) return true;
  if (skipDepth_) {
    --skipDepth_;
    return true;
  }
  Frame& frame = top();
  switch (frame.kind) {
    case Kind::numbers: endNumbers(frame); break;
    case Kind::corner: {
      bool good = frame.count == 3;
      for (size_t i = 0; good && i < 3; ++i)
        good = frame.values[i].isNumber() && std::fabs(frame.values[i].wide()) <= std::numeric_limits<float>::max();
      Frame& entry = frames_[depth_ - 2];
      auto k = static_cast<size_t>(static_cast<Field*>(frame.record) - entry.corners);
      entry.corners[k] = good ? Field::good : Field::bad;
      if (good)
        entry.corner[k] = Vector3f(frame.values[0].narrow(), frame.values[1].narrow(), frame.values[2].narrow());
      break;
    }
    case Kind::material: endMaterial(frame); break;
    case Kind::joint: endJoint(frame); break;
    case Kind::group: endGroup(frame); break;
    case Kind::lightGroup: endLightGroup(frame); break;
    case Kind::entry: endEntry(frame); break;
    case Kind::document: endDocument(); break;
    case Kind::collision:
      if (runs_) takeRuns();
      runs_ = nullptr;
      break;
    default: endList(frame); break;
  }
  --depth_;
  return true;
}

void ShapeFileReader::endNumbers(Frame& frame) {
  size_t n = countOf(frame.numbers);
  if (frame.count != n) {
    fail(where() + " must hold " + std::to_string(n) + " numbers");
    return;
  }
  uint8_t bytes[4] = {};
  float reals[7] = {};
  bool isBytes = frame.numbers == Numbers::colour || frame.numbers == Numbers::texGen;
  for (size_t i = 0; i < n; ++i) {
    const char* problem = isBytes ? convert(frame.values[i], bytes[i]) : convert(frame.values[i], reals[i]);
    if (problem) {
      fail(where() + problem);
      return;
    }
  }
  Frame& owner = frames_[depth_ - 2];
  switch (frame.numbers) {
    case Numbers::colour:
      static_cast<Material*>(owner.record)->colour = Colour{bytes[0], bytes[1], bytes[2], bytes[3]};
      break;
    case Numbers::texVector:
      static_cast<Material*>(owner.record)->texVector = Vector3f(reals[0], reals[1], reals[2]);
      break;
    case Numbers::texGen:
      static_cast<std::vector<TexGen>*>(owner.record)->push_back(TexGen{bytes[0], bytes[1], bytes[2], bytes[3]});
      break;
    case Numbers::srt: std::memcpy(static_cast<RZNTextureData*>(owner.record)->srt, reals, sizeof reals); break;
  }
}

void ShapeFileReader::endMaterial(Frame& frame) {
  if (!frame.given[0]) return fail(where() + " needs \"name\"");
  if (frame.pending[0].type != Value::text) return fail(where() + ".name must be a text");
  static_cast<Material*>(frame.record)->name = keep(frame.text);
}

void ShapeFileReader::endJoint(Frame& frame) {
  if (!frame.given[0]) return fail(where() + " needs \"name\"");
  if (frame.pending[0].type != Value::text) return fail(where() + ".name must be a text");
  static_cast<Joint*>(frame.record)->name = keep(frame.text);
}

// The material's position is checked once the whole table is known.
void ShapeFileReader::endGroup(Frame& frame) {
  if (!frame.given[0]) return fail(where() + " needs \"material\"");
  int material = 0;
  if (const char* problem = convert(frame.pending[0].scalar, material)) return fail(where() + ".material" + problem);
  auto& group = *static_cast<MatPolyGroup*>(frame.record);
  if (!frame.given[1]) group.materialIndex = material;
  references_.push_back(MaterialReference{&group, material, frames_[depth_ - 3].index, frame.index});
}

void ShapeFileReader::endLightGroup(Frame& frame) {
  if (!frame.given[0]) return fail(where() + " needs \"joint\"");
  int joint = 0;
  if (const char* problem = convert(frame.pending[0].scalar, joint)) return fail(where() + ".joint" + problem);
  if (!frame.given[1]) return fail(where() + " needs \"name\"");
  if (frame.pending[1].type != Value::text) return fail(where() + ".name must be a text");
  LightGroup& group = f_.lightGroups_.emplace_back();
  group.joint = joint;
  group.setName(keep(frame.text));
  f_.lightGroupNames_.push_back(group.Name());
}

void ShapeFileReader::endEntry(Frame& frame) {
  for (Field corner : frame.corners)
    if (corner != Field::good)
      return fail(where() + " needs corners \"a\", \"b\" and \"c\", three numbers each within float range");
  if (frame.name != Field::good) return fail(where() + " needs a text \"name\"");
  if (frame.attribute == Field::bad)
    return fail(where() + " has an \"attribute\" that is not a number from 0 to 4294967295");
  uint32_t word = frame.attribute == Field::good ? frame.attributeWord : 0;
  if (collected_) {
    collected_->entries.push_back(
        {frame.corner[0], frame.corner[1], frame.corner[2], word, static_cast<uint32_t>(collected_->names.size())});
    collected_->names.append(frame.text.c_str()).push_back(0);
    return;
  }
  f_.shape.collTris.add(frame.corner[0], frame.corner[1], frame.corner[2], frame.text.c_str(), word);
}

// The other runs' entries follow this reader's own, as they stand in the array; the first
// fault in the array's order is the one kept.
void ShapeFileReader::takeRuns() {
  for (std::thread& thread : *threads_) thread.join();
  threads_->clear();
  for (CollisionRun& run : *runs_) {
    if (!fault_.empty() || run.syntaxError) return;
    if (!run.fault.empty()) return fail(run.fault);
    for (const CollisionRun::Entry& e : run.entries)
      f_.shape.collTris.add(e.a, e.b, e.c, run.names.c_str() + e.nameAt, e.word);
    // Freed as soon as they are in the table, so that the two are never whole at once.
    std::vector<CollisionRun::Entry>().swap(run.entries);
    std::string().swap(run.names);
  }
}

void ShapeFileReader::endList(Frame& frame) {
  Frame& owner = frames_[depth_ - 2];
  switch (frame.kind) {
    case Kind::texGens: {
      auto& gens = *static_cast<std::vector<TexGen>*>(frame.record);
      auto& m = *static_cast<Material*>(owner.record);
      m.texGenCount = static_cast<int>(gens.size());
      m.texGens = gens.empty() ? nullptr : gens.data();
      break;
    }
    case Kind::texDataList: {
      auto& layers = *static_cast<std::vector<RZNTextureData>*>(frame.record);
      auto& m = *static_cast<Material*>(owner.record);
      m.texCount = static_cast<int>(layers.size());
      m.texData = layers.empty() ? nullptr : layers.data();
      break;
    }
    case Kind::packets: {
      auto& packets = *static_cast<std::vector<Packet>*>(frame.record);
      auto& mesh = *static_cast<Mesh*>(owner.record);
      mesh.packetCount = static_cast<int>(packets.size());
      mesh.packets = packets.empty() ? nullptr : packets.data();
      break;
    }
    case Kind::displayLists: {
      auto& lists = *static_cast<std::vector<DisplayList>*>(frame.record);
      auto& packet = *static_cast<Packet*>(owner.record);
      packet.displayListCount = static_cast<int>(lists.size());
      packet.displayLists = lists.empty() ? nullptr : lists.data();
      break;
    }
    default: break;
  }
}

void ShapeFileReader::endDocument() {
  BaseShape& s = f_.shape;
  if (!s.name) s.name = keep("");
  s.materialCount = static_cast<int>(f_.materials_.size());
  s.materials = f_.materials_.empty() ? nullptr : f_.materials_.data();
  for (const MaterialReference& r : references_) {
    if (r.material < 0 || r.material >= s.materialCount) {
      return fail("joints[" + std::to_string(r.joint) + "].groups[" + std::to_string(r.position) + "].material " +
                  std::to_string(r.material) + " is not a position in \"materials\"");
    }
    r.group->material = &f_.materials_[static_cast<size_t>(r.material)];
  }
  s.jointCount = static_cast<int>(f_.joints_.size());
  s.joints = f_.joints_.empty() ? nullptr : f_.joints_.data();
  for (LightGroup& group : f_.lightGroups_) f_.lightRoot_.add(&group);
}

ShapeFile::ShapeFile() = default;

ShapeFile::~ShapeFile() {
  // An import renames light groups with copies from StdSystem::stringDup.
  for (size_t i = 0; i < lightGroups_.size(); ++i)
    if (lightGroups_[i].Name() != lightGroupNames_[i]) GlobalFree(const_cast<char*>(lightGroups_[i].Name()));
}

namespace {

// Hands a document's values to a reader as the parser would hand over the same text.
void walk(const json& value, nlohmann::json_sax<json>& sax) {
  switch (value.type()) {
    case json::value_t::object:
      sax.start_object(value.size());
      for (const auto& [name, member] : value.items()) {
        std::string key = name;
        sax.key(key);
        walk(member, sax);
      }
      sax.end_object();
      break;
    case json::value_t::array:
      sax.start_array(value.size());
      for (const json& element : value) walk(element, sax);
      sax.end_array();
      break;
    case json::value_t::string: {
      std::string text = value.get<std::string>();
      sax.string(text);
      break;
    }
    case json::value_t::number_integer: sax.number_integer(value.get<int64_t>()); break;
    case json::value_t::number_unsigned: sax.number_unsigned(value.get<uint64_t>()); break;
    case json::value_t::number_float: {
      std::string text;
      sax.number_float(value.get<double>(), text);
      break;
    }
    case json::value_t::boolean: sax.boolean(value.get<bool>()); break;
    default: sax.null(); break;
  }
}

}  // namespace

std::unique_ptr<ShapeFile> ShapeFile::fromJson(const json& document, std::string& error) {
  auto file = std::make_unique<ShapeFile>();
  ShapeFileReader reader(*file);
  walk(document, reader);
  if (!reader.fault().empty()) {
    error = reader.fault();
    return nullptr;
  }
  return file;
}

namespace {

// The processors this process may run on, eight at most.
unsigned runThreads() { return std::clamp(pages::processorsToRunOn(), 1u, 8u); }

// The runs past the first, each on a thread of its own; the first is the main reader's.
void startRuns(int fd, const CollisionSplit& split, ShapeFile& file, std::vector<CollisionRun>& runs,
               std::vector<std::thread>& threads) {
  runs.resize(split.runs.size() - 1);
  for (size_t r = 1; r < split.runs.size(); ++r) {
    const CollisionSplit::Run& run = split.runs[r];
    size_t next = r + 1 < split.runs.size() ? split.runs[r + 1].firstEntry : split.entries;
    threads.emplace_back([fd, run, entries = next - run.firstEntry, &file, &into = runs[r - 1]] {
      into.entries.reserve(entries);
      RangeChars chars(fd, {{"["}, {{}, run.begin, run.end}, {"]"}});
      ShapeFileReader reader(file, run.firstEntry, into);
      json::sax_parse(chars.begin(), chars.end(), &reader);
      into.syntaxError = reader.syntaxError();
      into.fault = reader.fault();
      into.readFault = chars.fault();
    });
  }
}

// One pass over the file's structure, read in pieces, for the places to cut its collision
// array; none, with `fault` said, when the read failed.
std::optional<CollisionSplit> findRuns(int fd, size_t size, size_t minRunBytes, std::string& fault) {
  constexpr size_t kPieceBytes = size_t{64} << 10;  // as RangeChars' pieces
  auto piece = std::make_unique<char[]>(kPieceBytes);
  CollisionScan scan(minRunBytes);
  for (size_t at = 0; at < size;) {
    int64_t n = fileio::readAt(fd, static_cast<int64_t>(at), piece.get(), std::min(kPieceBytes, size - at));
    if (n <= 0) {
      fault = readFailure(n, at);
      return std::nullopt;
    }
    if (!scan.feed(std::string_view(piece.get(), static_cast<size_t>(n)))) return std::nullopt;
    at += static_cast<size_t>(n);
  }
  return scan.finish(runThreads());
}

// A large regular file of `size` bytes whose collision array can be cut is parsed in runs
// side by side; false, having parsed nothing, for any other. `readFault` tells why a read failed, which ends it.
bool readInRuns(int fd, size_t size, ShapeFileReader& reader, ShapeFile& file, size_t minRunBytes, bool& syntaxError,
                std::string& readFault) {
  // Names of a run are found by 32-bit offsets.
  if (size < 2 * minRunBytes || size >= UINT32_MAX) return false;
  std::optional<CollisionSplit> split = findRuns(fd, size, minRunBytes, readFault);
  if (!readFault.empty()) return true;
  if (!split) return false;
  std::vector<CollisionRun> runs;
  std::vector<std::thread> threads;
  startRuns(fd, *split, file, runs, threads);
  reader.awaitRuns(&runs, &threads, split->entries);
  // This reader sees the document with the other runs left out of its array.
  RangeChars chars(fd, {{{}, 0, split->runs[0].end}, {{}, split->arrayEnd, size}});
  json::sax_parse(chars.begin(), chars.end(), &reader);
  for (std::thread& thread : threads) thread.join();  // not taken when the reader stopped before the array's end
  syntaxError = false;
  readFault = chars.fault();
  for (const CollisionRun& run : runs) {
    syntaxError = syntaxError || run.syntaxError;
    if (readFault.empty()) readFault = run.readFault;
  }
  return true;
}

}  // namespace

std::unique_ptr<ShapeFile> ShapeFile::load(const std::string& path, std::string& error, size_t minRunBytes) {
  int fd = fileio::openToRead(path.c_str());
  if (fd < 0) {
    error = "cannot open " + path;
    return nullptr;
  }
  int64_t length = 0;
  bool regular = fileio::regularFileLength(fd, &length);
  auto file = std::make_unique<ShapeFile>();
  ShapeFileReader reader(*file);
  bool runSyntaxError = false;
  std::string readFault;
  if (regular && readInRuns(fd, static_cast<size_t>(length), reader, *file, minRunBytes, runSyntaxError, readFault)) {
    fileio::closeFile(fd);
    if (!readFault.empty()) {
      error = "cannot read " + path + ": " + readFault;
      return nullptr;
    }
  } else {
    // Large: the parser reads the file in pieces of this buffer's size.
    auto chars = std::make_unique<FileChars>(fd, regular);
    json::sax_parse(chars->begin(), chars->end(), &reader);
    fileio::closeFile(fd);
    // Opening succeeds on a directory; the read is where that shows.
    if (chars->error()) {
      error = "cannot read " + path + ": " + std::strerror(chars->error());
      return nullptr;
    }
  }
  if (reader.syntaxError() || runSyntaxError) {
    error = path + " is not valid JSON";
    return nullptr;
  }
  if (!reader.fault().empty()) {
    error = path + ": " + reader.fault();
    return nullptr;
  }
  return file;
}
