// One pass over a JMP text: attribute fields and their values, polygon-to-collision name
// groups, and the triangles whose attribute words it stores into the shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostkit/colltri.h"
#include "hostkit/geometry.h"

class BaseShape;
class CmdStream;

// Copies of token texts for the length of one import; freed all at once.
class JmpTextPool {
 public:
  JmpTextPool() = default;
  ~JmpTextPool();
  JmpTextPool(const JmpTextPool&) = delete;
  JmpTextPool& operator=(const JmpTextPool&) = delete;

  // The first blank-separated word of `text`, as "%s" takes it; "" when there is none.
  const char* keepWord(const char* text);

 private:
  const char* keep(const char* text, size_t length);

  std::vector<char*> blocks_;
  char* free_ = nullptr;
  size_t left_ = 0;
};

// Token texts kept one after another, each ending in 0.
class JmpTokenTexts {
 public:
  void add(const char* text);
  const char* operator[](size_t i) const { return bytes_.data() + starts_[i]; }
  size_t size() const { return starts_.size(); }
  void clear() {
    bytes_.clear();
    starts_.clear();
  }

 private:
  std::vector<char> bytes_;
  std::vector<size_t> starts_;
};

struct JmpGroup {
  const char* collisionName;
  const char* polygonName;  // "" ends the list
};

struct JmpFormat {
  const char* name;
  int bits;
  int shift;
};

// The values one field can take; an item's position in `items` is its value.
struct JmpMenu {
  int format;
  std::vector<const char*> items;
};

class JmpParser {
 public:
  JmpParser(CmdStream& cmds, BaseShape& shape) : cmds_(cmds), shape_(shape) {}
  void run();

 private:
  void pass();
  void groupEntry();
  void openPolygonDefine();
  void format();
  void menu();
  void item();
  void triangle();
  const char* next();
  bool isToken(const char* text) const;
  bool atEnd() const;
  void skip(int count);
  bool resolvePending();
  void putBack(size_t fromToken);
  void reportMissing(const CollTriKey& key);
  Vector3f readCorner();
  const char* collisionNameOf(const char* polygonName) const;
  uint32_t attributeWord();

  CmdStream& cmds_;
  BaseShape& shape_;
  JmpTextPool texts_;
  std::vector<JmpGroup> groups_;
  std::vector<JmpFormat> formats_;
  std::vector<JmpMenu> menus_;
  int remainingBits_ = 32;
  // Numbers group entries and items alike; each section opening starts it again.
  size_t entryCounter_ = 0;
  enum class MenuState { none, open, skipped };
  MenuState menuState_ = MenuState::none;
  bool inGroupInfo_ = false;
  bool inPolygonDefine_ = false;
  bool inPolygonInfo_ = false;

  // Triangles that are not the next in the shape's order wait in a batch, so that their
  // lookups overlap. Their value tokens are read as if they were found; the tokens read
  // since are kept, and one that is not found gives them back to be read again, so the
  // file is taken exactly as one lookup at a time would take it.
  struct Pending {
    CollTriKey key;
    uint32_t word;
    size_t firstToken;  // its first value token in `readSince_`
  };
  std::vector<Pending> pending_;
  JmpTokenTexts readSince_;  // the tokens read while triangles wait
  JmpTokenTexts again_;      // tokens given back, read before the stream's
  JmpTokenTexts spare_;
  size_t againAt_ = 0;
  size_t lookUpAtOnce_ = 0;  // triangles looked up one at a time, after one was missing
  const char* current_ = "";
};
