// The collision triangle table and its index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hostkit/colltri.h"
#include "hostkit/shape.h"
#include "hostkit/string.h"

namespace {

// Checks that a triangle lookup matches three corners in order plus a name exactly, yields the
// earliest of equal triangles, and stays right while the table grows, changes, is copied or is
// moved from. Results are mostly compared with the address of info(i), which proves the position
// and not just equal content. The larger tests set the index against a simpler reference, such as
// a walk over the table or single lookups. Their random numbers start from fixed seeds, so a
// failure repeats.
const Vector3f O(0, 0, 0), X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

TEST(CollTriTableTest, FindsOnlyExactCornersInOrderAndName) {
  BaseShape shape;
  shape.collTris.add(O, X, Y, "jimen", 10);
  shape.collTris.add(O, X, Y, "other", 11);
  shape.collTris.add(X, Y, Z, "jimen", 12);
  // Stored with a null name and looked up below as "", so both spellings must lead to the same
  // key.
  shape.collTris.add(O, X, Y, nullptr, 13);
  struct Case {
    const char* label;
    Vector3f a, b, c;
    const char* name;
    int expected;  // attribute of the triangle found, -1 for none
  } cases[] = {
      {"first", O, X, Y, "jimen", 10},
      {"same corners, other name", O, X, Y, "other", 11},
      {"other corners", X, Y, Z, "jimen", 12},
      {"null name is the empty name", O, X, Y, "", 13},
      {"corners rotated", X, Y, O, "jimen", -1},
      {"corners swapped", X, O, Y, "jimen", -1},
      {"name prefix", O, X, Y, "jime", -1},
      {"name longer", O, X, Y, "jimen_", -1},
      {"unknown name", O, X, Y, "nobody", -1},
      {"one coordinate off by one ulp", O, X, Vector3f(0, std::nextafter(1.0f, 2.0f), 0), "jimen", -1},
      {"negative zero equals zero", Vector3f(-0.0f, 0, -0.0f), X, Y, "jimen", 10},
  };
  // The attributes 10 to 13 tell which triangle was found. The last two cases pin down float
  // equality: one ulp is already a miss, yet -0.0 must find 0.0 although their bits differ, so the
  // index cannot simply hash raw bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CollTriInfo* found = shape.findCollTri(c.a, c.b, c.c, c.name);
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->attribute, static_cast<uint32_t>(c.expected));
    }
  }
}

TEST(CollTriTableTest, NaNCornerNeverMatches) {
  CollTriTable table;
  // NaN is unequal even to itself. The lookup passes the very value that was stored, so a
  // comparison of bytes would wrongly find it.
  Vector3f nan(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  table.add(nan, X, Y, "jimen");
  EXPECT_EQ(table.findCollTri(nan, X, Y, "jimen"), nullptr);
}

TEST(CollTriTableTest, EqualTrianglesYieldTheFirst) {
  CollTriTable table;
  table.add(O, X, Y, "jimen", 1);
  table.add(O, X, Y, "jimen", 2);
  table.add(O, X, Y, "jimen", 3);
  EXPECT_EQ(table.findCollTri(O, X, Y, "jimen"), &table.info(0));
  // Moving the first one away leaves the second as the first match, wherever the
  // index chains now put it.
  table.set(0, X, Y, Z, "jimen");
  EXPECT_EQ(table.findCollTri(O, X, Y, "jimen"), &table.info(1));
  // Triangle 0 now enters the index after its twins but must win again: the lowest position
  // decides, not the order of insertion.
  table.set(0, O, X, Y, "jimen");
  EXPECT_EQ(table.findCollTri(O, X, Y, "jimen"), &table.info(0));
}

TEST(CollTriTableTest, SetMovesATriangleInTheIndex) {
  CollTriTable table;
  for (int i = 0; i < 100; ++i) table.add(Vector3f(float(i), 0, 0), X, Y, "jimen", uint32_t(i));
  // `set` takes no attribute, so the triangle keeps the 42 it was added with.
  table.set(42, Vector3f(-1, -1, -1), X, Y, "moved");
  EXPECT_EQ(table.findCollTri(Vector3f(42, 0, 0), X, Y, "jimen"), nullptr);
  ASSERT_EQ(table.findCollTri(Vector3f(-1, -1, -1), X, Y, "moved"), &table.info(42));
  EXPECT_EQ(table.info(42).attribute, 42u) << "the attribute word stays";
  EXPECT_STREQ(table[42].name, "moved");
  // Taking 42 out of the index must not cut off a neighbour.
  EXPECT_EQ(table.findCollTri(Vector3f(43, 0, 0), X, Y, "jimen"), &table.info(43));
}

// Many triangles, many names, several growths of the index: every one is found again.
TEST(CollTriTableTest, EveryTriangleIsFoundAfterGrowth) {
  CollTriTable table;
  constexpr int kCount = 100000;
  // The first two coordinates alone are unique: i = 200 gives (6, 2, 100). No triangle has a twin,
  // so each lookup must return exactly its own position.
  auto corner = [](int i) { return Vector3f(float(i % 97), float(i / 97), float(i) * 0.5f); };
  auto name = [](int i) { return "jimen_" + std::to_string(i % 37); };
  // The string from `name(i)` dies at the end of this statement, so the table has to keep its own
  // copy of the text.
  for (int i = 0; i < kCount; ++i) table.add(corner(i), X, corner(i + 1), name(i).c_str(), uint32_t(i));
  ASSERT_EQ(table.size(), size_t(kCount));
  int missing = 0;
  for (int i = 0; i < kCount; ++i) {
    CollTriInfo* found = table.findCollTri(corner(i), X, corner(i + 1), name(i).c_str());
    if (found != &table.info(size_t(i))) ++missing;
  }
  EXPECT_EQ(missing, 0);
  // The corners belong to triangle 5, named "jimen_5", but the name asked for is "jimen_6". Both
  // exist, just not together.
  EXPECT_EQ(table.findCollTri(corner(5), X, corner(6), name(6).c_str()), nullptr);
}

TEST(CollTriTableTest, CopiesAndMovesKeepTheirOwnIndex) {
  CollTriTable table;
  table.add(O, X, Y, "jimen", 7);
  CollTriTable copy = table;
  // Changing the original after the copy shows whether the two share an index or triangles.
  table.set(0, X, Y, Z, "gone");
  ASSERT_NE(copy.findCollTri(O, X, Y, "jimen"), nullptr);
  EXPECT_EQ(copy.findCollTri(O, X, Y, "jimen")->attribute, 7u);
  EXPECT_NE(copy[0].name, table[0].name) << "a copy holds its own names";
  CollTriTable moved = std::move(copy);
  EXPECT_EQ(moved.findCollTri(O, X, Y, "jimen"), &moved.info(0));
  moved.clear();
  EXPECT_EQ(moved.findCollTri(O, X, Y, "jimen"), nullptr);
  EXPECT_TRUE(moved.empty());
  // What was moved from takes triangles again.
  EXPECT_EQ(copy.findCollTri(O, X, Y, "jimen"), nullptr);
  // The moved-from table must be usable, not merely destructible: it answers as empty and then
  // builds up an index again.
  copy.add(O, X, Y, "jimen", 9);
  ASSERT_NE(copy.findCollTri(O, X, Y, "jimen"), nullptr);
  EXPECT_EQ(copy.findCollTri(O, X, Y, "jimen")->attribute, 9u);
}

// Unique triangles looked up in order, backwards, at random and twice over: the shortcut
// for lookups in table order never answers for another triangle.
TEST(CollTriTableTest, LookupsInAnyOrderFindTheirOwnTriangle) {
  CollTriTable table;
  constexpr int kCount = 2000;
  auto a = [](int i) { return Vector3f(float(i), 0, 0); };
  // Names alternate with the parity of i, so neighbours in the table never share one.
  for (int i = 0; i < kCount; ++i) table.add(a(i), X, Y, i % 2 ? "jimen" : "jimen_b", uint32_t(i));
  std::vector<int> order;
  // The order holds 2000 ascending, 2000 descending and 2000 random picks entered twice, 8000 in
  // all.
  for (int i = 0; i < kCount; ++i) order.push_back(i);
  for (int i = kCount - 1; i >= 0; --i) order.push_back(i);
  uint32_t seed = 7;
  for (int n = 0; n < kCount; ++n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken.
    int i = int((seed >> 8) % kCount);
    order.push_back(i);
    order.push_back(i);
  }
  int wrong = 0;
  for (int i : order) {
    if (table.findCollTri(a(i), X, Y, i % 2 ? "jimen" : "jimen_b") != &table.info(size_t(i))) ++wrong;
    // The next triangle in table order under the other name is no match.
    if (table.findCollTri(a(i + 1), X, Y, i % 2 ? "jimen" : "jimen_b") != nullptr) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// Random adds and moves over few distinct keys, so that probe runs are long and shared;
// after every step the index answers as a walk over the triangles in order would.
TEST(CollTriTableTest, IndexAgreesWithAWalkThroughMovesAndDuplicates) {
  CollTriTable table;
  uint32_t seed = 12345;
  auto random = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const char* names[] = {"jimen", "jimen_a", "floor"};
  // k below 35 gives 7 times 5 distinct corners; k = 34 becomes (6, 4, 0).
  auto key = [&](uint32_t k) { return Vector3f(float(k % 7), float(k / 7 % 5), 0); };
  // The reference answer: the first match from position 0 upwards, which settles what duplicates
  // must yield.
  auto walk = [&table](const Vector3f& a, const Vector3f& b, const char* name) -> const CollTriInfo* {
    for (size_t i = 0; i < table.size(); ++i) {
      const CollTri& t = table[i];
      if (t.a == a && t.b == b && t.c == O && std::strcmp(t.name, name) == 0) return &table[i].info;
    }
    return nullptr;
  };
  int disagreements = 0;
  for (int step = 0; step < 3000; ++step) {
    Vector3f a = key(random(35)), b = key(random(35));
    const char* name = names[random(3)];
    // The table first fills to 50 triangles. After that about one step in three adds and the
    // others overwrite a random position, so growth and moves mix.
    if (table.size() < 50 || random(3) == 0) {
      table.add(a, b, O, name, uint32_t(step));
    } else {
      table.set(random(uint32_t(table.size())), a, b, O, name);
    }
    for (int probe = 0; probe < 20; ++probe) {
      Vector3f pa = key(random(35)), pb = key(random(35));
      const char* pname = names[random(3)];
      // Addresses are compared right away, before the next step can add a triangle and move the
      // storage.
      if (table.findCollTri(pa, pb, O, pname) != walk(pa, pb, pname)) ++disagreements;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// Keys looked up many at once get what the same keys looked up one by one get, with
// twins, misses, unknown names, more keys than one batch, and triangles added between.
TEST(CollTriTableTest, BatchedLookupsAnswerAsOneAtATime) {
  // Both tables get the same triangles in the same order, with the position as attribute, so equal
  // attributes mean equal positions.
  CollTriTable batched, single;
  uint32_t seed = 99;
  auto random = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const char* names[] = {"jimen", "jimen_a", "nobody"};
  auto corner = [](uint32_t k) { return Vector3f(float(k % 40), float(k / 40), 0); };
  auto addSome = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // 1200 triangles are added in all over 400 corners and two names, which is 800 keys, so
      // twins are certain.
      Vector3f a = corner(random(400));
      const char* name = names[random(2)];
      batched.add(a, X, Y, name, uint32_t(batched.size()));
      single.add(a, X, Y, name, uint32_t(single.size()));
    }
  };
  int disagreements = 0;
  for (int round = 0; round < 4; ++round) {
    addSome(300);
    std::vector<CollTriKey> keys;
    // Corner numbers from 400 to 499 are never added and "nobody" names no triangle, so there are
    // misses of both kinds; 450, for example, gives (10, 11, 0).
    for (int i = 0; i < 100; ++i) keys.push_back(CollTriKey{corner(random(500)), X, Y, names[random(3)]});
    std::vector<CollTriInfo*> found(keys.size());
    batched.findCollTris(keys.data(), keys.size(), found.data());
    for (size_t i = 0; i < keys.size(); ++i) {
      CollTriInfo* one = single.findCollTri(keys[i].a, keys[i].b, keys[i].c, keys[i].name);
      // Tables differ in address, not in position.
      uint32_t expected = one ? one->attribute : UINT32_MAX;
      // UINT32_MAX marks a miss. It cannot be mistaken for a hit, as attributes stay below 1200.
      uint32_t got = found[i] ? found[i]->attribute : UINT32_MAX;
      if (expected != got) ++disagreements;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST(CollTriTableTest, FindNextGivesOnlyTheOneAfterTheLastFound) {
  CollTriTable table;
  table.add(O, X, Y, "jimen", 1);
  table.add(X, Y, Z, "jimen", 2);
  table.add(Y, Z, O, "jimen", 3);
  EXPECT_EQ(table.findNext(O, X, Y, "jimen"), &table.info(0)) << "nothing found yet: the first";
  // The triangle is in the table, at position 2, but position 1 is next. Null from findNext
  // therefore does not mean absent; a caller still has to ask findCollTri.
  EXPECT_EQ(table.findNext(Y, Z, O, "jimen"), nullptr) << "not the next one";
  // The miss before did not move the place: the last one found is still triangle 0.
  EXPECT_EQ(table.findNext(X, Y, Z, "jimen"), &table.info(1));
  EXPECT_EQ(table.findNext(Y, Z, O, "nobody"), nullptr);
  table.add(X, Y, Z, "jimen", 4);  // a twin of triangle 1
  // Without the twin this would succeed, since triangle 1 was found last and triangle 2 has these
  // corners.
  EXPECT_EQ(table.findNext(Y, Z, O, "jimen"), nullptr) << "with twins the next one proves nothing";
  EXPECT_EQ(table.findCollTri(X, Y, Z, "jimen"), &table.info(1));
}

TEST(CollTriTableTest, InternNameKeepsOneCopyPerText) {
  CollTriTable table;
  // A writable array has an address of its own, so a returned pointer equal to it would show that
  // no copy was made.
  char buffer[] = "jimen";
  const char* copy = table.internName(buffer);
  EXPECT_NE(copy, buffer);
  EXPECT_EQ(table.internName("jimen"), copy);
  EXPECT_EQ(table.internName(copy), copy);
  EXPECT_STREQ(table.internName(nullptr), "");
  table.add(O, X, Y, copy, 3);
  // The caller's buffer changes; the table's copy and lookups by either text stay right.
  std::strcpy(buffer, "other");
  EXPECT_EQ(table.findCollTri(O, X, Y, copy), &table.info(0));
  // The buffer now reads "other", which names no triangle here. The text decides, not the address
  // it was once interned from.
  EXPECT_EQ(table.findCollTri(O, X, Y, buffer), nullptr);
  EXPECT_EQ(table.findCollTri(O, X, Y, "jimen"), &table.info(0));
}

TEST(CollTriTableTest, AdoptNameKeepsOneCopyPerText) {
  CollTriTable table;
  table.add(O, X, Y, "jimen");
  // The duplicate is a separate allocation, so getting the address of the name in table[0] shows
  // that the text was matched. Callers must go on with the returned pointer, not the one they
  // passed.
  const char* first = table.adoptName(StdSystem::stringDup("jimen"));
  EXPECT_EQ(first, table[0].name) << "an equal name already kept is reused";
  const char* fresh = table.adoptName(StdSystem::stringDup("fresh"));
  EXPECT_STREQ(fresh, "fresh");
  EXPECT_EQ(table.adoptName(StdSystem::stringDup("fresh")), fresh);
  EXPECT_STREQ(table.adoptName(nullptr), "");
  // A triangle added under an adopted name shares it.
  table.add(X, Y, Z, "fresh");
  // `add` was given a literal, yet the triangle points to the adopted copy: adopted and added
  // names share one store.
  EXPECT_EQ(table[1].name, fresh);
}

}  // namespace
