#include "hostkit/colltri.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hostkit/pages.h"

namespace {

// 0 and -0 compare equal, so they must hash alike.
uint64_t floatBits(float f) { return f == 0.0f ? 0 : std::bit_cast<uint32_t>(f); }

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

uint64_t mixCorner(uint64_t h, const Vector3f& v) {
  return mix(mix(mix(h, floatBits(v.x)), floatBits(v.y)), floatBits(v.z));
}

char* copyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) std::abort();
  std::memcpy(copy, text, n);
  return copy;
}

constexpr size_t kMinSlots = 64;
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

template <class T>
void* BigBlockAllocator<T>::allocateBlock(size_t bytes) {
  if (bytes < kHugePage) return ::operator new(bytes);
  void* p = pages::map(bytes, true);
  if (!p) throw std::bad_alloc();
  return p;
}

template <class T>
void BigBlockAllocator<T>::releaseBlock(void* p, size_t bytes) {
  if (bytes < kHugePage) ::operator delete(p);
  else pages::unmap(p, bytes);
}

template struct BigBlockAllocator<CollTri>;
template struct BigBlockAllocator<CollTriTable::Slot>;

void CollTriTable::FreeText::operator()(char* p) const { std::free(p); }

CollTriTable::CollTriTable() : slots_(kMinSlots, Slot{0, -1}) {}
CollTriTable::~CollTriTable() = default;
// The names move with their table, so the one left behind forgets their addresses.
CollTriTable::CollTriTable(CollTriTable&& other) noexcept
    : tris_(std::move(other.tris_)),
      slots_(std::move(other.slots_)),
      hint_(other.hint_),
      hasTwins_(other.hasTwins_),
      indexed_(other.indexed_),
      names_(std::move(other.names_)),
      nameIndex_(std::move(other.nameIndex_)) {
  std::copy(std::begin(other.ownNames_), std::end(other.ownNames_), ownNames_);
  other.forgetNames();
}

CollTriTable& CollTriTable::operator=(CollTriTable&& other) noexcept {
  if (this == &other) return *this;
  tris_ = std::move(other.tris_);
  slots_ = std::move(other.slots_);
  hint_ = other.hint_;
  hasTwins_ = other.hasTwins_;
  indexed_ = other.indexed_;
  names_ = std::move(other.names_);
  nameIndex_ = std::move(other.nameIndex_);
  std::copy(std::begin(other.ownNames_), std::end(other.ownNames_), ownNames_);
  other.forgetNames();
  return *this;
}

void CollTriTable::forgetNames() {
  names_.clear();
  nameIndex_.clear();
  std::fill(std::begin(ownNames_), std::end(ownNames_), nullptr);
}

CollTriTable::CollTriTable(const CollTriTable& other) : CollTriTable() { *this = other; }

CollTriTable& CollTriTable::operator=(const CollTriTable& other) {
  if (this == &other) return *this;
  clear();
  for (const auto& name : other.names_) internName(name.get());
  for (const CollTri& t : other.tris_) add(t.a, t.b, t.c, t.name, t.info.attribute);
  return *this;
}

void CollTriTable::clear() {
  tris_.clear();
  slots_.assign(kMinSlots, Slot{0, -1});
  hint_ = 0;
  hasTwins_ = false;
  indexed_ = 0;
  forgetNames();
}

const char* CollTriTable::knownName(const char* name) const {
  // A copy's address is the table's for as long as the copy lives, so a match proves it.
  if (name && ownNames_[ownSlot(name)] == name) return name;
  auto found = nameIndex_.find(name ? name : "");
  if (found == nameIndex_.end()) return nullptr;
  ownNames_[ownSlot(found->second)] = found->second;
  return found->second;
}

const char* CollTriTable::internName(const char* name) {
  if (const char* known = knownName(name)) return known;
  return adoptName(copyText(name ? name : ""));
}

const char* CollTriTable::adoptName(char* copy) {
  if (!copy) return internName("");
  if (const char* known = knownName(copy)) {
    std::free(copy);
    return known;
  }
  names_.emplace_back(copy);
  nameIndex_.emplace(std::string_view(copy), copy);
  return copy;
}

uint64_t CollTriTable::hashOf(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) const {
  // Names are interned, so the address stands for the text.
  return finish(mixCorner(mixCorner(mixCorner(reinterpret_cast<uintptr_t>(name), a), b), c));
}

void CollTriTable::place(size_t i) {
  const CollTri& t = tris_[i];
  uint64_t h = hashOf(t);
  auto tag = static_cast<uint32_t>(h >> 32);
  size_t mask = slots_.size() - 1;
  size_t at = h & mask;
  for (; slots_[at].index >= 0; at = (at + 1) & mask) {
    const Slot& other = slots_[at];
    if (other.tag == tag && sameKey(tris_[static_cast<size_t>(other.index)], t.a, t.b, t.c, t.name)) hasTwins_ = true;
  }
  slots_[at] = Slot{tag, static_cast<int32_t>(i)};
}

// Backward-shift deletion: later slots of the run move up unless that would put them
// before their home slot, so no probe run ever has a hole.
void CollTriTable::remove(size_t i) {
  size_t mask = slots_.size() - 1;
  size_t hole = hashOf(tris_[i]) & mask;
  while (slots_[hole].index != static_cast<int32_t>(i)) hole = (hole + 1) & mask;
  for (size_t at = (hole + 1) & mask; slots_[at].index >= 0; at = (at + 1) & mask) {
    size_t home = hashOf(tris_[static_cast<size_t>(slots_[at].index)]) & mask;
    // Moving is allowed when home does not lie cyclically in (hole, at].
    bool homeAfterHole = ((home - hole) & mask) <= ((at - hole) & mask) && home != hole;
    if (!homeAfterHole) {
      slots_[hole] = slots_[at];
      hole = at;
    }
  }
  slots_[hole] = Slot{0, -1};
}

void CollTriTable::rehash(size_t slotCount) {
  slots_.assign(slotCount, Slot{0, -1});
  indexed_ = 0;
}

// Places what was added since the last lookup; the slots of triangles a few places on are
// fetched while the current one is placed.
void CollTriTable::updateIndex() {
  if (indexed_ == tris_.size()) return;
  // A moved-from table has no slots at all.
  if (tris_.size() * 2 > slots_.size()) rehash(std::max(kMinSlots, std::bit_ceil(tris_.size() * 2)));
  constexpr size_t kAhead = 8;
  size_t mask = slots_.size() - 1;
  for (size_t i = indexed_; i < tris_.size(); ++i) {
    if (i + kAhead < tris_.size()) __builtin_prefetch(&slots_[hashOf(tris_[i + kAhead]) & mask], 1);
    place(i);
  }
  indexed_ = tris_.size();
}

size_t CollTriTable::add(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name,
                         uint32_t attribute) {
  tris_.push_back(CollTri{a, b, c, internName(name), CollTriInfo{attribute}});
  return tris_.size() - 1;
}

void CollTriTable::set(size_t i, const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) {
  updateIndex();
  remove(i);
  CollTri& t = tris_[i];
  t.a = a;
  t.b = b;
  t.c = c;
  t.name = internName(name);
  place(i);
}

// Of equal triangles the first in table order wins, as a walk in order would find it;
// the probe run is not kept in that order, so it is read to its end.
int32_t CollTriTable::probe(uint64_t h, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                            const char* name) const {
  auto tag = static_cast<uint32_t>(h >> 32);
  size_t mask = slots_.size() - 1;
  int32_t found = -1;
  for (size_t at = h & mask; slots_[at].index >= 0; at = (at + 1) & mask) {
    if (slots_[at].tag != tag) continue;
    int32_t i = slots_[at].index;
    if (sameKey(tris_[static_cast<size_t>(i)], a, b, c, name) && (found < 0 || i < found)) found = i;
  }
  return found;
}

// The one after the last found is only sure to be the first match when no two triangles
// share corners and name.
CollTriInfo* CollTriTable::nextIfSame(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* interned) {
  if (hasTwins_ || hint_ >= tris_.size() || !sameKey(tris_[hint_], a, b, c, interned)) return nullptr;
  return &tris_[hint_++].info;
}

CollTriInfo* CollTriTable::findNext(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) {
  updateIndex();
  const char* interned = knownName(name);
  return interned ? nextIfSame(a, b, c, interned) : nullptr;
}

CollTriInfo* CollTriTable::findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) {
  updateIndex();
  const char* interned = knownName(name);
  if (!interned || tris_.empty()) return nullptr;
  if (CollTriInfo* next = nextIfSame(a, b, c, interned)) return next;
  int32_t found = probe(hashOf(a, b, c, interned), a, b, c, interned);
  if (found < 0) return nullptr;
  hint_ = static_cast<size_t>(found) + 1;
  return &tris_[static_cast<size_t>(found)].info;
}

void CollTriTable::prefetch(const CollTriKey& key) {
  updateIndex();
  if (const char* interned = knownName(key.name))
    __builtin_prefetch(&slots_[hashOf(key.a, key.b, key.c, interned) & (slots_.size() - 1)]);
}

void CollTriTable::findCollTris(const CollTriKey* keys, size_t count, CollTriInfo** found) {
  updateIndex();
  constexpr size_t kBatch = 16;
  const char* names[kBatch];
  uint64_t hashes[kBatch];
  size_t mask = slots_.size() - 1;
  for (size_t start = 0; start < count; start += kBatch) {
    size_t n = std::min(kBatch, count - start);
    const CollTriKey* k = keys + start;
    // Each key's home slot, then the triangles its tag points at, then the comparisons.
    for (size_t i = 0; i < n; ++i) {
      names[i] = knownName(k[i].name);
      hashes[i] = names[i] ? hashOf(k[i].a, k[i].b, k[i].c, names[i]) : 0;
      if (names[i]) __builtin_prefetch(&slots_[hashes[i] & mask]);
    }
    for (size_t i = 0; i < n; ++i) {
      if (!names[i]) continue;
      auto tag = static_cast<uint32_t>(hashes[i] >> 32);
      for (size_t at = hashes[i] & mask; slots_[at].index >= 0; at = (at + 1) & mask)
        if (slots_[at].tag == tag) __builtin_prefetch(&tris_[static_cast<size_t>(slots_[at].index)]);
    }
    for (size_t i = 0; i < n; ++i) {
      int32_t at = names[i] && !tris_.empty() ? probe(hashes[i], k[i].a, k[i].b, k[i].c, names[i]) : -1;
      found[start + i] = at < 0 ? nullptr : &tris_[static_cast<size_t>(at)].info;
      if (at >= 0) hint_ = static_cast<size_t>(at) + 1;
    }
  }
}
