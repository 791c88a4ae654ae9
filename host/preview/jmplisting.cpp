/*
 * Turns a token stream into a list of attribute fields and triangle lookups. The reader takes one
 * token per pass, and section flags decide which handler may consume the tokens that follow it.
 * Order in the text matters: group records must come before the triangles whose names they
 * translate, and formats before the menus that name their values. The field layout gathered this
 * way later serves to take one field's value back out of a packed word.
 */
#include "host/preview/jmplisting.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "hostkit/cmdstream.h"
#include "hostkit/stream.h"

namespace inspect {

namespace {

// Clamps to the int range; text that does not start with a number gives 0.
int tokenInt(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Declared names are the first blank-separated word of their token.
std::string firstWord(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  size_t end = begin;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(begin, end - begin);
}

// Shifting a 32-bit value by 32 is undefined, so full width has its own case. Width 3 gives 7,
// width 0 gives 0.
uint32_t maskOf(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

struct Group {
  std::string collisionName, polygonName;
};

// One pass per token, every check on the current token, as the filter makes them.
class ListingReader {
 public:
  ListingReader(RandomAccessStream& stream, BaseShape& shape) : cmds_(&stream), shape_(shape) {}

  JmpListing run() {
    while (!cmds_.endOfCmds() && !cmds_.endOfSection()) pass();
    return std::move(listing_);
  }

 private:
  enum class MenuState { none, open, skipped };
  struct Menu {
    size_t field;
    size_t items = 0;
  };

  const std::string& next() {
    current_ = cmds_.getToken(true);
    return current_;
  }
  bool is(const char* text) const { return current_ == text; }
  void skip(int count) {
    for (int i = 0; i < count; ++i) next();
  }

  void pass() {
    next();
    // The flags change before the handlers test them. A handler moves current_, so later checks in
    // the same pass see the last token it read.
    if (is("<GroupInfo>")) inGroupInfo_ = true, entryCounter_ = 0;
    if (is("</GroupInfo>")) inGroupInfo_ = false;
    if (inGroupInfo_ && is("group")) groupEntry();
    if (is("<PolygonDefine>")) inPolygonDefine_ = true, entryCounter_ = 0;
    if (is("</PolygonDefine>")) inPolygonDefine_ = false;
    if (inPolygonDefine_) {
      if (is("format")) format();
      if (is("menu")) menu();
      if (is("item")) item();
    }
    if (is("<PolygonInfo>")) inPolygonInfo_ = true;
    if (is("</PolygonInfo>")) inPolygonInfo_ = false;
    if (inPolygonInfo_ && is("tri")) triangle();
  }

  // A restarted list overwrites from entry 0 and empties the entry after its newest one.
  void groupEntry() {
    std::string collisionName = firstWord(next());
    skip(11);
    std::string polygonName = firstWord(next());
    // Makes room for this entry and the emptied one after it, whose blank polygon name ends the
    // search in collisionNameOf().
    if (groups_.size() < entryCounter_ + 2) groups_.resize(entryCounter_ + 2);
    groups_[entryCounter_] = Group{collisionName, polygonName};
    ++entryCounter_;
    groups_[entryCounter_].polygonName.clear();
  }

  void format() {
    std::string name = firstWord(next());
    next();
    if (!is("user_data")) return;
    // Fields are packed from the top bit down: widths 3 and 5 get shifts 29 and 24. A negative
    // width, or one beyond the bits left, declares no field.
    int bits = tokenInt(next());
    if (bits < 0 || bits > remainingBits_) return;
    remainingBits_ -= bits;
    listing_.fields.push_back(JmpField{name, remainingBits_, bits, {}});
  }

  void menu() {
    // Menus pair with fields by order. One without a field is marked skipped, so its items do not
    // join the menu before it.
    if (menus_.size() >= listing_.fields.size()) {
      menuState_ = MenuState::skipped;
      return;
    }
    menus_.push_back(Menu{menus_.size()});
    menuState_ = MenuState::open;
  }

  void item() {
    std::string name = firstWord(next());
    if (menuState_ != MenuState::open) return;
    Menu& m = menus_.back();
    // An item's position is its value, so the first item names 0.
    listing_.fields[m.field].valueNames.push_back(name);
    ++m.items;
    ++entryCounter_;
  }

  // The first match wins, and a name without a group comes back unchanged. The result may refer to
  // the argument itself, which is current_ in triangle(), so it is copied there before more tokens
  // are read.
  const std::string& collisionNameOf(const std::string& polygonName) const {
    for (const Group& g : groups_) {
      if (g.polygonName.empty()) break;
      if (g.polygonName == polygonName) return g.collisionName;
    }
    return polygonName;
  }

  Vector3f corner() {
    Vector3f v;
    // Separate statements keep the tokens in x, y, z order.
    v.x = std::strtof(next().c_str(), nullptr);
    v.y = std::strtof(next().c_str(), nullptr);
    v.z = std::strtof(next().c_str(), nullptr);
    return v;
  }

  // A found triangle takes one value token per menu up to the first without items; a
  // missing one leaves them to later passes.
  void triangle() {
    ++listing_.listed;
    skip(1);
    Vector3f a = corner(), b = corner(), c = corner();
    skip(4);
    std::string name = collisionNameOf(next());
    if (name.compare(0, 5, "jimen") != 0) {
      ++listing_.skipped;
      return;
    }
    const CollTriInfo* found = shape_.findCollTri(a, b, c, name.c_str());
    if (!found) {
      listing_.notFound.push_back(MissingTriangle{a, b, c, name});
      return;
    }
    listing_.found.push_back(found);
    for (const Menu& m : menus_) {
      if (m.items == 0) break;
      next();
    }
  }

  CmdStream cmds_;
  BaseShape& shape_;
  JmpListing listing_;
  std::string current_;
  std::vector<Group> groups_;
  std::vector<Menu> menus_;
  MenuState menuState_ = MenuState::none;
  size_t entryCounter_ = 0;
  int remainingBits_ = 32;
  bool inGroupInfo_ = false, inPolygonDefine_ = false, inPolygonInfo_ = false;
};

}  // namespace

JmpListing readJmpListing(RandomAccessStream& stream, BaseShape& shape) { return ListingReader(stream, shape).run(); }

uint32_t fieldValue(const JmpField& field, uint32_t word) {
  // The XOR undoes the inversion before the field is cut out: with shift 24 and width 5,
  // 0x05000000 becomes 0x07000000 and yields 7.
  uint64_t unpacked = (word ^ kInvertedBit) >> field.shift;
  return static_cast<uint32_t>(unpacked) & maskOf(field.width);
}

}  // namespace inspect
