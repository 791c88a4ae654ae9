#include "polymark/jmpparser.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/cmdstream.h"
#include "hostkit/shape.h"
#include "hostkit/string.h"

KIT_UNIT("filtJmpParser", nullptr, 0);

namespace {

constexpr uint32_t kInvertedBit = 0x2000000;
constexpr size_t kTextBlock = 4096;

// As "%d" reads a token: leading digits count, anything else gives 0.
int tokenInt(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// As "%f" reads a token. A plain decimal number, which is what files hold, converts the
// same by either function (both round to nearest); from_chars is several times faster.
float tokenFloat(const char* text) {
  size_t length = std::strlen(text);
  float value;
  auto [end, error] = std::from_chars(text, text + length, value);
  if (error == std::errc() && end == text + length && (*text == '-' || (*text >= '0' && *text <= '9'))) return value;
  return std::strtof(text, nullptr);
}

uint64_t fieldMask(int bits) { return (uint64_t{1} << bits) - 1; }

bool startsWithJimen(const char* name) { return std::strncmp(name, "jimen", 5) == 0; }

}  // namespace

JmpTextPool::~JmpTextPool() {
  for (char* block : blocks_) delete[] block;
}

const char* JmpTextPool::keepWord(const char* text) {
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  size_t length = 0;
  while (text[length] && !std::isspace(static_cast<unsigned char>(text[length]))) ++length;
  return keep(text, length);
}

const char* JmpTextPool::keep(const char* text, size_t length) {
  size_t n = length + 1;
  if (n > left_) {
    size_t size = n > kTextBlock ? n : kTextBlock;
    free_ = new char[size];
    left_ = size;
    blocks_.push_back(free_);
  }
  char* copy = free_;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  free_ += n;
  left_ -= n;
  return copy;
}

void JmpTokenTexts::add(const char* text) {
  starts_.push_back(bytes_.size());
  bytes_.insert(bytes_.end(), text, text + std::strlen(text) + 1);
}

constexpr size_t kBatch = 16;

const char* JmpParser::next() {
  current_ = againAt_ < again_.size() ? again_[againAt_++] : cmds_.getToken(true);
  if (!pending_.empty()) readSince_.add(current_);
  return current_;
}

bool JmpParser::isToken(const char* text) const { return std::strcmp(current_, text) == 0; }

// The stream's end, or a "}" next.
bool JmpParser::atEnd() const {
  if (againAt_ < again_.size()) return std::strcmp(again_[againAt_], "}") == 0;
  return cmds_.endOfCmds() || cmds_.endOfSection();
}

void JmpParser::skip(int count) {
  for (int i = 0; i < count; ++i) next();
}

Vector3f JmpParser::readCorner() {
  Vector3f v;
  v.x = tokenFloat(next());
  v.y = tokenFloat(next());
  v.z = tokenFloat(next());
  return v;
}

void JmpParser::run() {
  pending_.reserve(kBatch);
  do {
    while (!atEnd()) pass();
  } while (resolvePending());
}

// Looks up the waiting triangles and stores their words. At the first that the shape
// lacks, its value tokens and everything read after them are given back; true then.
bool JmpParser::resolvePending() {
  if (pending_.empty()) return false;
  CollTriKey keys[kBatch];
  CollTriInfo* found[kBatch];
  for (size_t i = 0; i < pending_.size(); ++i) keys[i] = pending_[i].key;
  shape_.collTris.findCollTris(keys, pending_.size(), found);
  size_t missing = pending_.size();
  for (size_t i = 0; i < pending_.size() && missing == pending_.size(); ++i) {
    if (found[i]) {
      found[i]->attribute = pending_[i].word;
      continue;
    }
    missing = i;
    reportMissing(keys[i]);
  }
  bool givenBack = missing < pending_.size();
  if (givenBack) {
    putBack(pending_[missing].firstToken);
    // Where one triangle is missing others often are, and each would give its batch back.
    lookUpAtOnce_ = kBatch;
  }
  pending_.clear();
  readSince_.clear();
  return givenBack;
}

void JmpParser::reportMissing(const CollTriKey& k) {
  unitPrint("COULD NOT FIND TRIANGLE!!\n");
  unitPrint("\t(%f, %f, %f) (%f, %f, %f) (%f, %f, %f)\n", k.a.x, k.a.y, k.a.z, k.b.x, k.b.y, k.b.z, k.c.x, k.c.y,
            k.c.z);
}

// The buffers are swapped, not made anew: the heap the import runs on keeps every block.
void JmpParser::putBack(size_t fromToken) {
  JmpTokenTexts& tokens = spare_;
  tokens.clear();
  for (size_t t = fromToken; t < readSince_.size(); ++t) tokens.add(readSince_[t]);
  for (size_t t = againAt_; t < again_.size(); ++t) tokens.add(again_[t]);
  std::swap(again_, spare_);
  againAt_ = 0;
}

// Every check looks at the current token, which an earlier check of the same pass may
// already have moved on; that is why these are not alternatives.
void JmpParser::pass() {
  next();
  // Anything but another triangle may print or change the fields: the waiting ones go first.
  if (!pending_.empty() && !(inPolygonInfo_ && isToken("tri")) && resolvePending()) return;
  if (isToken("<GroupInfo>")) {
    inGroupInfo_ = true;
    entryCounter_ = 0;
  }
  if (isToken("</GroupInfo>")) inGroupInfo_ = false;
  if (inGroupInfo_ && isToken("group")) groupEntry();
  if (isToken("<PolygonDefine>")) openPolygonDefine();
  if (isToken("</PolygonDefine>")) inPolygonDefine_ = false;
  if (inPolygonDefine_) {
    if (isToken("format")) format();
    if (isToken("menu")) menu();
    if (isToken("item")) item();
  }
  if (isToken("<PolygonInfo>")) inPolygonInfo_ = true;
  if (isToken("</PolygonInfo>")) inPolygonInfo_ = false;
  if (inPolygonInfo_ && isToken("tri")) triangle();
}

void JmpParser::groupEntry() {
  const char* collisionName = texts_.keepWord(next());
  skip(11);
  const char* polygonName = texts_.keepWord(next());
  unitPrint(" %s %s\n", collisionName, polygonName);
  // The entry after the newest one is emptied, so a restarted list hides older entries.
  if (groups_.size() < entryCounter_ + 2) groups_.resize(entryCounter_ + 2, JmpGroup{"", ""});
  groups_[entryCounter_] = JmpGroup{collisionName, polygonName};
  ++entryCounter_;
  groups_[entryCounter_].polygonName = "";
}

void JmpParser::openPolygonDefine() {
  inPolygonDefine_ = true;
  entryCounter_ = 0;
  unitPrint("\n");
  unitPrint("   name / total bit / bit shift\n");
}

void JmpParser::format() {
  const char* name = texts_.keepWord(next());
  // Anything but "user_data" leaves the format uncounted; later checks of the pass see it.
  next();
  if (!isToken("user_data")) return;
  const char* count = next();
  int bits = tokenInt(count);
  if (bits < 0 || bits > remainingBits_) {
    unitPrint("format %s: %s bits do not fit in the %d bits left; not counted\n", name, count, remainingBits_);
    return;
  }
  remainingBits_ -= bits;
  int shift = remainingBits_;
  unitPrint(" %s / %d / %d : ( (x) >> %d ) & %u\n", name, bits, shift, shift, static_cast<unsigned>(fieldMask(bits)));
  formats_.push_back(JmpFormat{name, bits, shift});
}

void JmpParser::menu() {
  // Menus pair with formats by position; one with no format has no bits to fill.
  size_t position = menus_.size();
  if (position >= formats_.size()) {
    unitPrint("menu %zu has no format before it; it and its items are skipped\n", position);
    menuState_ = MenuState::skipped;
    return;
  }
  menus_.push_back(JmpMenu{static_cast<int>(position), {}});
  menuState_ = MenuState::open;
  unitPrint("\n");
  unitPrint(" Section : %s\n", formats_[position].name);
}

void JmpParser::item() {
  const char* name = texts_.keepWord(next());
  if (menuState_ == MenuState::none) {
    unitPrint("item %s comes before any menu; skipped\n", name);
    return;
  }
  if (menuState_ == MenuState::skipped) return;
  JmpMenu& menu = menus_.back();
  const JmpFormat& field = formats_[static_cast<size_t>(menu.format)];
  size_t position = menu.items.size();
  unitPrint("  %zu : %s\n", position, name);
  if (position > fieldMask(field.bits)) {
    unitPrint("item %s: %zu does not fit in the %d bits of %s; only its low bits are stored\n", name, position,
              field.bits, field.name);
  }
  menu.items.push_back(name);
  ++entryCounter_;
}

const char* JmpParser::collisionNameOf(const char* polygonName) const {
  for (const JmpGroup& group : groups_) {
    if (!*group.polygonName) break;
    if (std::strcmp(group.polygonName, polygonName) == 0) return group.collisionName;
  }
  return polygonName;
}

// One value token per menu, up to the first menu without items. A field holds the sum of
// the positions of the items that match, cut to the field's width so that it never
// spills into its neighbour.
uint32_t JmpParser::attributeWord() {
  uint64_t word = 0;
  for (const JmpMenu& menu : menus_) {
    if (menu.items.empty()) break;
    const char* token = next();
    uint64_t value = 0;
    for (size_t j = 0; j < menu.items.size(); ++j) {
      if (std::strcmp(token, menu.items[j]) == 0) value += j;
    }
    const JmpFormat& field = formats_[static_cast<size_t>(menu.format)];
    word |= (value & fieldMask(field.bits)) << field.shift;
  }
  return static_cast<uint32_t>(word) ^ kInvertedBit;
}

void JmpParser::triangle() {
  skip(1);
  Vector3f a = readCorner();
  Vector3f b = readCorner();
  Vector3f c = readCorner();
  skip(4);
  // The shape keeps a copy, so it lives as long as the triangles it names.
  const char* name = shape_.collTris.internName(next());
  name = collisionNameOf(name);
  if (!startsWithJimen(name)) return;
  if (pending_.empty() && lookUpAtOnce_ > 0) {
    --lookUpAtOnce_;
    CollTriInfo* found = shape_.findCollTri(a, b, c, name);
    if (found) found->attribute = attributeWord();
    else reportMissing(CollTriKey{a, b, c, name});
    return;
  }
  if (pending_.empty()) {
    if (CollTriInfo* found = shape_.collTris.findNext(a, b, c, name)) {
      found->attribute = attributeWord();
      return;
    }
  }
  pending_.push_back(Pending{CollTriKey{a, b, c, name}, 0, readSince_.size()});
  shape_.collTris.prefetch(pending_.back().key);
  pending_.back().word = attributeWord();
  if (pending_.size() == kBatch) resolvePending();
}
