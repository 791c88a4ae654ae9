// Collision triangles in JSON shape files.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/shapefile_collision.h"
#include "hostkit/shape.h"

namespace {

using nlohmann::json;

// Checks that collision triangles survive the way from a shape to JSON text and back, and that bad
// input leaves the shape without triangles. The writing function fills the "collision" member of a
// JSON object, and the reading function adds that member's entries to a shape or throws
// std::invalid_argument. A missing list and a missing attribute are accepted, while a list of the
// wrong type or one bad entry is refused.
TEST(ShapeFileCollisionTest, RoundTripsCornersNamesAndWords) {
  BaseShape shape;
  // Values that are easy to lose in text: a tiny and a huge float, a negative zero, and an
  // attribute with all 32 bits set, which a signed 32-bit number could not hold.
  shape.collTris.add(Vector3f(0.1f, -2.5f, 1e-7f), Vector3f(3, 4, 5), Vector3f(-0.0f, 1e30f, 7), "jimen_a", 0xFFFFFFFF);
  shape.collTris.add(Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3), "", 0);
  json out;
  collisionToJson(shape, out);
  ASSERT_TRUE(out["collision"].is_array());
  EXPECT_EQ(out["collision"][0]["attribute"], 4294967295u);
  EXPECT_EQ(out["collision"][0]["name"], "jimen_a");

  BaseShape back;
  // Going through dumped text, not the json object itself, also tests how the numbers are printed
  // and parsed.
  collisionFromJson(json::parse(out.dump()), back);
  ASSERT_EQ(back.collTris.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CollTri& t = shape.collTris[i];
    CollTriInfo* found = back.findCollTri(t.a, t.b, t.c, t.name);
    // The lookup uses the original corners and name, and comparing addresses shows that the match
    // is entry i, so the order is kept too.
    ASSERT_EQ(found, &back.collTris.info(i));
    EXPECT_EQ(found->attribute, t.info.attribute);
  }
}

TEST(ShapeFileCollisionTest, NoArrayMeansNoTriangles) {
  BaseShape shape;
  collisionFromJson(json::object(), shape);
  EXPECT_TRUE(shape.collTris.empty());
  json out = json::object();
  // An empty list is still written, as an empty array rather than a missing key.
  collisionToJson(shape, out);
  EXPECT_EQ(out["collision"], json::array());
}

// A bad entry refuses the whole list, naming the entry, and adds nothing.
TEST(ShapeFileCollisionTest, BadEntriesAreRefusedByPosition) {
  const char* good = R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":"jimen","attribute":5})";
  struct Case {
    const char* entry;
    const char* reason;
  } cases[] = {
      {R"(7)", "is not an object"},
      {R"({"b":[1,0,0],"c":[0,1,0],"name":"n"})", "needs corners"},
      {R"({"a":[0,0],"b":[1,0,0],"c":[0,1,0],"name":"n"})", "needs corners"},
      {R"({"a":[0,0,"x"],"b":[1,0,0],"c":[0,1,0],"name":"n"})", "needs corners"},
      {R"({"a":[0,0,0],"b":[1,0,1e39],"c":[0,1,0],"name":"n"})", "within float range"},
      {R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0]})", "needs a text \"name\""},
      {R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":3})", "needs a text \"name\""},
      {R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":"n","attribute":-1})", "\"attribute\" that is not"},
      {R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":"n","attribute":4294967296})", "\"attribute\" that is not"},
      {R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":"n","attribute":1.5})", "\"attribute\" that is not"},
      {R"({"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":"n","attribute":"5"})", "\"attribute\" that is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    BaseShape shape;
    std::string message;
    try {
      // The good entry takes position 0 and the bad one position 1, hence "collision[1]" below. If
      // nothing is thrown, the message stays empty and both searches fail the test.
      collisionFromJson(json::parse(std::string(R"({"collision":[)") + good + "," + c.entry + "]}"), shape);
    } catch (const std::invalid_argument& e) {
      message = e.what();
    }
    EXPECT_NE(message.find("collision[1] "), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(shape.collTris.empty()) << "the good entry before it is not added either";
  }
}

TEST(ShapeFileCollisionTest, CollisionThatIsNotAnArrayIsRefused) {
  BaseShape shape;
  EXPECT_THROW(collisionFromJson(json::parse(R"({"collision":{"a":1}})"), shape), std::invalid_argument);
  EXPECT_TRUE(shape.collTris.empty());
}

TEST(ShapeFileCollisionTest, MissingAttributeStartsAtZero) {
  BaseShape shape;
  collisionFromJson(json::parse(R"({"collision":[{"a":[0,0,0],"b":[1,0,0],"c":[0,1,0],"name":"n"}]})"), shape);
  ASSERT_EQ(shape.collTris.size(), 1u);
  EXPECT_EQ(shape.collTris[0].info.attribute, 0u);
}

}  // namespace
