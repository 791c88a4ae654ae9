// The collision triangles of a shape and their lookup by corners and collision name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostkit/geometry.h"

// What a collision triangle carries beyond its corners; the attribute word comes first.
struct CollTriInfo {
  uint32_t attribute = 0;
};

class CollTri {
 public:
  Vector3f a, b, c;
  const char* name = nullptr;  // the table's copy; never null inside a table
  CollTriInfo info;
};

// Blocks of 2 MB and more come in huge pages where the system offers them: a random lookup
// in a million triangles otherwise pays a TLB miss on the index and another on the table.
template <class T>
struct BigBlockAllocator {
  using value_type = T;
  BigBlockAllocator() = default;
  template <class U>
  BigBlockAllocator(const BigBlockAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) { return static_cast<T*>(allocateBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { releaseBlock(p, n * sizeof(T)); }
  bool operator==(const BigBlockAllocator&) const { return true; }
  static void* allocateBlock(size_t bytes);
  static void releaseBlock(void* p, size_t bytes);
};

// What a lookup names: corners in order and a collision name.
struct CollTriKey {
  Vector3f a, b, c;
  const char* name;
};

// Triangles in the order they were added, with a hash index over (a, b, c, name): a lookup
// takes a few probes on average, for ten triangles or a million. Corners are compared with ==,
// so 0 and -0 match and a corner holding NaN never does. The index is built at the first
// lookup after triangles were added, in one pass, so a table read from a file is hashed once.
class CollTriTable {
 public:
  CollTriTable();
  ~CollTriTable();
  CollTriTable(const CollTriTable& other);
  CollTriTable& operator=(const CollTriTable& other);
  CollTriTable(CollTriTable&& other) noexcept;
  CollTriTable& operator=(CollTriTable&& other) noexcept;

  // Room for `count` triangles in all, so that adding them up to there never moves the table.
  void reserve(size_t count) { tris_.reserve(count); }
  // Appends a triangle and returns its position; a null name counts as "".
  size_t add(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name, uint32_t attribute = 0);
  // Moves triangle `i` to new corners and name; its attribute word stays.
  void set(size_t i, const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name);
  // The first triangle, in table order, with exactly these corners and name; null if none.
  CollTriInfo* findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name);
  // The same for `count` keys at once, as many calls in order would give them: the index
  // slots and then the triangles of all keys are fetched ahead, so the cache misses of a
  // lookup in a large table overlap instead of following one another.
  void findCollTris(const CollTriKey* keys, size_t count, CollTriInfo** found);
  // Starts fetching the index slot that a later lookup of `key` reads first, so that a
  // caller with work to do in between finds it in the cache.
  void prefetch(const CollTriKey& key);
  // The triangle after the last one found, when it is the one these name (files list
  // triangles mostly in the table's order); null otherwise, which says nothing of the rest.
  CollTriInfo* findNext(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name);

  // Takes over a text from StdSystem::stringDup and returns the table's copy of it: the
  // one given, or an equal one kept before (the given one is then freed). Lets importers
  // hand over the names they copy without keeping one block per triangle.
  const char* adoptName(char* copy);
  // The table's copy of a text, made now if the table has none; a null text is "".
  const char* internName(const char* name);

  size_t size() const { return tris_.size(); }
  bool empty() const { return tris_.empty(); }
  const CollTri& operator[](size_t i) const { return tris_[i]; }
  CollTriInfo& info(size_t i) { return tris_[i].info; }
  const CollTri* begin() const { return tris_.data(); }
  const CollTri* end() const { return tris_.data() + tris_.size(); }
  void clear();

 private:
  struct FreeText {
    void operator()(char* p) const;
  };
  // Open addressing with linear probing; a slot keeps the top half of its triangle's hash
  // so most probes never touch the triangle itself.
  struct Slot {
    uint32_t tag;
    int32_t index;  // -1: empty
  };
  const char* knownName(const char* name) const;
  static size_t ownSlot(const char* name) { return (reinterpret_cast<uintptr_t>(name) * 0x9e3779b97f4a7c15ull) >> 60; }
  void forgetNames();
  uint64_t hashOf(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) const;
  uint64_t hashOf(const CollTri& t) const { return hashOf(t.a, t.b, t.c, t.name); }
  static bool sameKey(const CollTri& t, const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) {
    return t.name == name && t.a == a && t.b == b && t.c == c;
  }
  void place(size_t i);
  void remove(size_t i);
  void rehash(size_t slotCount);
  void updateIndex();
  CollTriInfo* nextIfSame(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* interned);
  int32_t probe(uint64_t h, const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) const;

  std::vector<CollTri, BigBlockAllocator<CollTri>> tris_;
  std::vector<Slot, BigBlockAllocator<Slot>> slots_;  // a power of two, at most half full
  // Files list triangles mostly in the shape's own order, so a lookup first tries the one
  // after the last found; `hasTwins_` records that two triangles share corners and name
  // (it stays set once set).
  size_t hint_ = 0;
  bool hasTwins_ = false;
  size_t indexed_ = 0;  // triangles placed in the index
  std::vector<std::unique_ptr<char, FreeText>> names_;
  std::unordered_map<std::string_view, const char*> nameIndex_;
  // Callers mostly pass the table's own copies back: those are known by their address.
  mutable const char* ownNames_[16] = {};
};
