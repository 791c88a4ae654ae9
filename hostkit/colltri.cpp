#include "hostkit/colltri.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "hostkit/shape.h"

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

constexpr size_t kMinBuckets = 64;

}  // namespace

void CollTriTable::FreeText::operator()(char* p) const { std::free(p); }

CollTriTable::CollTriTable() : buckets_(kMinBuckets, -1) {}
CollTriTable::~CollTriTable() = default;
CollTriTable::CollTriTable(CollTriTable&&) noexcept = default;
CollTriTable& CollTriTable::operator=(CollTriTable&&) noexcept = default;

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
  next_.clear();
  buckets_.assign(kMinBuckets, -1);
  nameIndex_.clear();
  names_.clear();
}

const char* CollTriTable::knownName(const char* name) const {
  auto found = nameIndex_.find(name ? name : "");
  return found == nameIndex_.end() ? nullptr : found->second;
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

size_t CollTriTable::bucketOf(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) const {
  // Names are interned, so the address stands for the text.
  uint64_t h = mixCorner(mixCorner(mixCorner(reinterpret_cast<uintptr_t>(name), a), b), c);
  return finish(h) & (buckets_.size() - 1);
}

void CollTriTable::link(size_t i) {
  const CollTri& t = tris_[i];
  size_t bucket = bucketOf(t.a, t.b, t.c, t.name);
  next_[i] = buckets_[bucket];
  buckets_[bucket] = static_cast<int32_t>(i);
}

void CollTriTable::unlink(size_t i) {
  const CollTri& t = tris_[i];
  int32_t* at = &buckets_[bucketOf(t.a, t.b, t.c, t.name)];
  while (*at != static_cast<int32_t>(i)) at = &next_[static_cast<size_t>(*at)];
  *at = next_[i];
}

void CollTriTable::rehash(size_t bucketCount) {
  buckets_.assign(bucketCount, -1);
  for (size_t i = 0; i < tris_.size(); ++i) link(i);
}

size_t CollTriTable::add(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name,
                         uint32_t attribute) {
  size_t i = tris_.size();
  tris_.push_back(CollTri{a, b, c, internName(name), CollTriInfo{attribute}});
  next_.push_back(-1);
  if (tris_.size() > buckets_.size()) {
    rehash(buckets_.size() * 2);
  } else {
    link(i);
  }
  return i;
}

void CollTriTable::set(size_t i, const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) {
  unlink(i);
  CollTri& t = tris_[i];
  t.a = a;
  t.b = b;
  t.c = c;
  t.name = internName(name);
  link(i);
}

CollTriInfo* CollTriTable::findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                       const char* name) {
  const char* interned = knownName(name);
  if (!interned) return nullptr;
  // Of equal triangles the first in table order wins, as a walk in order would find it;
  // chains are not kept in that order.
  int32_t found = -1;
  for (int32_t i = buckets_[bucketOf(a, b, c, interned)]; i >= 0; i = next_[static_cast<size_t>(i)]) {
    const CollTri& t = tris_[static_cast<size_t>(i)];
    bool same = t.name == interned && t.a == a && t.b == b && t.c == c;
    if (same && (found < 0 || i < found)) found = i;
  }
  return found < 0 ? nullptr : &tris_[static_cast<size_t>(found)].info;
}

CollTriInfo* BaseShape::findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name) {
  return collTris.findCollTri(a, b, c, name);
}
