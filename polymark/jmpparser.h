// One pass over a JMP text: attribute fields and their values, polygon-to-collision name
// groups, and the triangles whose attribute words it stores into the shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  void skip(int count);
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
};
