// The file as a whole: version check, pictures, the scene sections that keep the stream
// in step, and files that end early or carry impossible counts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/meshgate/kmb_fixture.h"

namespace {

// The version text is compared as a whole: one other digit or another separator is enough to
// reject the file. After a rejection the shape must still write the same JSON as an untouched one,
// and its texture attribute root exists but has no children.
TEST(KmbHeader, AcceptsOnlyVersion120) {
  struct Case {
    const char* version;
    bool accepted;
  };
  const Case cases[] = {{"1-20", true},  {"0-20", false}, {"1_20", false},
                        {"1-30", false}, {"1-21", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    kmb::File file = fileWith({material("joint0", "mat0")}, {picture("stone")});
    file.version = c.version;
    file.shortText = "crate";
    // import() builds its own shape from the same JSON text, so this second one stays untouched
    // and serves as the reference for the comparison that ends a rejected case.
    auto before = shapeFrom(kShipShape);
    Imported r = import(file);
    EXPECT_NE(r.console.find("kmbHeader: got (" + std::string(c.version) + ")(crate)\n"), std::string::npos);
    EXPECT_EQ(occurrences(r.console, "kmbHeader: !!!!! Cannot parse this file!!\n"), c.accepted ? 0 : 1);
    ASSERT_NE(r.shape().texAttrRoot, nullptr);
    if (c.accepted) {
      EXPECT_EQ(r.shape().texImgCount, 1);
      EXPECT_EQ(r.shape().materialCount, 1);
      continue;
    }
    EXPECT_EQ(r.shape().texAttrRoot->getChildCount(), 0);
    EXPECT_EQ(r.shape().texImgCount, 0);
    EXPECT_EQ(r.shape().materialCount, 3);
    EXPECT_EQ(shapeToJson(r.shape()).dump(), shapeToJson(before->shape).dump());
  }
}

TEST(KmbImport, NoShapeReadsNothing) {
  ConsoleCapture console;
  ImportHeap heap;
  std::vector<uint8_t> bytes = fileWith({material("joint0", "mat0")}).bytes();
  MemoryStream stream(bytes);
  kmbFilter()->importShape(nullptr, stream);
  EXPECT_EQ(console.text(), "filtKmbParser: no shape to import into\n");
}

TEST(KmbPictures, BecomeTheShapesImagesAsTheFileHasThem) {
  struct Case {
    const char* what;
    uint16_t format;
    // The host's count is the stored number plus the base image: 0 gives 1, 2 gives 3, and 65535
    // gives 65536, which no longer fits in 16 bits.
    uint16_t mipLevels;
    size_t pixels;
    size_t palette;
    int hostFormat;
    const char* formatName;
    int mipmaps;
  };
  const Case cases[] = {
      {"plain", 1, 0, 64, 0, 1, "GX_TF_I8", 1},
      {"no pixels", 6, 2, 0, 0, 6, "GX_TF_RGBA8", 3},
      {"with palette", 0, 0, 32, 16, 0, "GX_TF_I4", 1},
      {"compressed", 14, 1, 8, 0, 14, "GX_TF_CMPR", 2},
      {"no name, format 7", 7, 0, 8, 0, -1, "INVALID", 1},
      {"format 13", 13, 0, 8, 0, -1, "INVALID", 1},
      {"format past the table", 15, 0, 8, 0, -1, "INVALID", 1},
      {"most mip levels", 3, 65535, 4, 0, 3, "GX_TF_IA8", 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::Picture p = picture("img", c.pixels);
    // A varying pattern shows a copy that starts at the wrong byte, which a constant fill would
    // hide. The product wraps at 256, so pixel 37 holds 259 - 256 = 3.
    for (size_t i = 0; i < c.pixels; ++i) p.pixels[i] = static_cast<uint8_t>(i * 7);
    p.palette.assign(c.palette, 0x5A);
    p.header.format = c.format;
    p.header.mipLevels = c.mipLevels;
    p.header.width = 32;
    p.header.height = 16;
    // 99 equals no sum of pixel and palette bytes in the cases, so an import that stepped through
    // the stream by dataSize would lose its place. It is only expected back in the printed line.
    p.dataSize = 99;
    Imported r = import(fileWith({material("joint0", "mat0")}, {picture("first", 4), p}));
    ASSERT_EQ(r.shape().texImgCount, 2);
    const TexImg& image = r.shape().texImgs[1];
    EXPECT_EQ(image.index, 1);
    EXPECT_STREQ(image.name, "img");
    EXPECT_EQ(image.format, c.hostFormat);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 16);
    EXPECT_EQ(image.mipmaps, c.mipmaps);
    EXPECT_EQ(image.byteCount, static_cast<int>(c.pixels));
    if (c.pixels == 0) {
      EXPECT_EQ(image.data, nullptr);
    } else {
      ASSERT_NE(image.data, nullptr);
      EXPECT_EQ(std::memcmp(image.data, p.pixels.data(), c.pixels), 0);
    }
    std::string line = "kmbPicData:     : texture - img : 32 x 16 (" + std::string(c.formatName) + ", " +
                       std::to_string(c.mipLevels) + ", 0, 0)\n";
    EXPECT_NE(r.console.find(line), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("kmbPicData:     :    imageSize " + std::to_string(c.pixels) + ", tlutSize " +
                             std::to_string(c.palette) + ", dataSize = 99\n"),
              std::string::npos);
    EXPECT_NE(r.console.find("kmbPicData: using " + std::to_string(c.mipmaps) + " mipmaps!\n"), std::string::npos);
    // The palette was consumed: the material after it still found its joint.
    EXPECT_EQ(r.shape().materialCount, 1);
  }
}

TEST(KmbPictures, MipmapLinesFollowAllPictures) {
  Imported r = import(fileWith({}, {picture("a"), picture("b")}));
  size_t lastSizes = r.console.rfind("imageSize");
  size_t firstMipmaps = r.console.find("using 1 mipmaps!");
  EXPECT_NE(r.console.find("kmbHeader: !!!!!!!!!!!!!! getting 2 pictures\n"), std::string::npos);
  // Without this check a missing line would give npos, the largest size_t, and the comparison
  // below would pass. For lastSizes npos works the other way and makes it fail.
  ASSERT_NE(firstMipmaps, std::string::npos);
  EXPECT_LT(lastSizes, firstMipmaps);
  EXPECT_EQ(occurrences(r.console, "using 1 mipmaps!"), 2);
}

TEST(KmbPictures, NoPicturesEmptiesTheImageTable) {
  kmb::File first = fileWith({}, {picture("a")});
  Imported r = import(first);
  ASSERT_EQ(r.shape().texImgCount, 1);
  // The second import goes into the same shape, so the table of one image left by the first must
  // be taken away, not kept as an old pointer beside a count of 0.
  r.console = importInto(r.shape(), fileWith({}).bytes());
  EXPECT_EQ(r.shape().texImgCount, 0);
  EXPECT_EQ(r.shape().texImgs, nullptr);
  // A zero-sized block from the heap would print a line of its own.
  EXPECT_EQ(r.console.find("trying to allocate"), std::string::npos);
}

TEST(KmbSceneSections, ColourBlockCarriesATextureHeaderOnlyWithFlag1) {
  // Flag 2 shows that the condition is the value 1 and not just nonzero. Reading a header that is
  // not there, or leaving one unread, would shift what follows, and the material name below would
  // not come out.
  for (uint8_t flag : {0, 1, 2}) {
    SCOPED_TRACE(flag);
    kmb::File file = fileWith({material("joint0", "mat0")});
    file.colourBlockFlag = flag;
    Imported r = import(file);
    EXPECT_EQ(occurrences(r.console, "texture - backdrop"), flag == 1 ? 1 : 0);
    EXPECT_STREQ(r.shape().materials[0].name, "mat0");
  }
}

TEST(KmbSceneSections, MappingAndFogRecordsAreConsumed) {
  struct Case {
    int mappings, fogs;
  };
  for (Case c : {Case{0, 0}, Case{3, 0}, Case{0, 2}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.mappings << " mappings, " << c.fogs << " fogs");
    kmb::File file = fileWith({material("joint0", "mat0")});
    file.mappingCount = c.mappings;
    file.fogCount = c.fogs;
    Imported r = import(file);
    // kShipShape starts with three materials, so a count of one means that the model was read to
    // its end and its own table put in place.
    EXPECT_EQ(r.shape().materialCount, 1);
    EXPECT_NE(r.console.find("got a total of 0 texattrs!!"), std::string::npos);
  }
}

TEST(KmbSceneSections, OnlyTheLastLightRecordGivesShininess) {
  kmb::File file = fileWith({material("joint0", "mat0"), material("joint1", "hull")});
  file.shininess = 12.5f;
  file.otherShininess = {1, 2, 3, 4, 5, 6, 7};
  Imported r = import(file);
  ASSERT_EQ(r.shape().materialCount, 2);
  EXPECT_EQ(r.shape().materials[0].shininess, 12.5f);
  EXPECT_EQ(r.shape().materials[1].shininess, 12.5f);
  EXPECT_NE(r.console.find("joint (joint0) : shininess = 12.500000\n"), std::string::npos);
}

TEST(KmbFile, ReadsExactlyToTheEndOfTheTrailer) {
  kmb::Material m = material("joint0", "mat0");
  m.layers = {layer("stone", 1), layer("stone")};
  m.layers[0].mapping = 1;
  m.fogFlag = 1;
  m.restBytes = 5;
  kmb::File file = fileWith({m, material("joint0", "glow")}, {picture("stone", 8)});
  file.colourBlockFlag = 1;
  file.mappingCount = 2;
  file.fogCount = 1;
  std::vector<uint8_t> bytes = file.bytes();
  size_t end = bytes.size();
  bytes.insert(bytes.end(), 9, 0xCC);  // whatever follows the file is not read
  auto shape = shapeFrom(kShipShape);
  ConsoleCapture console;
  ImportHeap heap;
  MemoryStream stream(bytes);
  kmbFilter()->importShape(&shape->shape, stream);
  EXPECT_EQ(stream.getPosition(), static_cast<int>(end));
  // Both layers name the same image and leave wrap, mode and value at their defaults, so they
  // share one attribute although their types differ.
  EXPECT_EQ(shape->shape.texAttrCount, 1);
}

TEST(KmbTexts, FieldWithoutZeroIsCutAtItsEnd) {
  // 64 characters leave no room for a terminating zero in the file's field. The stored name still
  // needs one, since the comparison below reads it up to the first zero.
  std::string longName(64, 'q');
  kmb::Picture p = picture(longName.c_str());
  Imported r = import(fileWith({}, {p}));
  ASSERT_EQ(r.shape().texImgCount, 1);
  EXPECT_EQ(std::string(r.shape().texImgs[0].name), longName);
}

// A full file with something in every section the cut can land in.
kmb::File richFile() {
  kmb::Material m = material("joint0", "mat0");
  kmb::Layer l = layer("stone");
  l.scale.keys.push_back(kmb::Key{3, {1, 2, 3}});
  l.mapping = 1;
  m.layers = {l, layer("stone", 1)};
  m.colourTrack.keys.push_back(kmb::Key{0, {1, 2, 3}});
  m.restBytes = 3;
  kmb::File file = fileWith({m, material("joint0", "glow")}, {picture("stone", 24)});
  file.colourBlockFlag = 1;
  file.mappingCount = 1;
  file.fogCount = 1;
  return file;
}

TEST(KmbTruncated, EveryCutStopsWithOneLineAndKeepsTheShapeWhole) {
  std::vector<uint8_t> bytes = richFile().bytes();
  // Cut 0 is an empty stream, and the last one lacks a single byte. A cut may show up as a read
  // past the end or as a count too big for what is left, so the two messages are added together
  // and their sum must be 1.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto shape = shapeFrom(kShipShape);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    std::string console = importInto(shape->shape, head);
    int ends = occurrences(console, "filtKmbParser: unexpected end of file at offset ") +
               occurrences(console, "does not fit in the file\n");
    ASSERT_EQ(ends, 1) << console;
    EXPECT_EQ(console.find("texattrs!!"), std::string::npos);
  }
  // The uncut file is the control: it must reach the closing line, which shows that the stops
  // above come from the cuts and not from richFile itself.
  Imported whole = import(richFile());
  EXPECT_EQ(occurrences(whole.console, "unexpected end"), 0);
  EXPECT_NE(whole.console.find("got a total of 1 texattrs!!"), std::string::npos);
}

TEST(KmbTruncated, CountsThatCannotFitEndTheImport) {
  // Offsets of counts in a file with no pictures and one model of one material.
  kmb::File file = fileWith({material("joint0", "mat0")});
  std::vector<uint8_t> base = file.bytes();
  // Works on a copy, so each case differs from the base file in one count. memcpy is used because
  // the offset, 70, is not a multiple of four; the four bytes from there on must lie inside the
  // vector.
  auto withInt = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = base;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  const size_t pictureCount = 64 + 6;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"picture count", withInt(pictureCount, 0x7fffffff)},
      {"negative picture count", withInt(pictureCount, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shape = shapeFrom(kShipShape);
    std::string console = importInto(shape->shape, c.bytes);
    EXPECT_NE(console.find("filtKmbParser: count "), std::string::npos) << console;
    EXPECT_NE(console.find("does not fit in the file\n"), std::string::npos);
    EXPECT_EQ(shape->shape.texImgCount, 0);
    EXPECT_EQ(shape->shape.materialCount, 3);
  }
}

TEST(KmbTruncated, HugeKeyCountEndsTheImportBeforeAllocating) {
  kmb::Material m = material("joint0", "mat0");
  m.colourTrack.keys.push_back(kmb::Key{});
  std::vector<uint8_t> bytes = fileWith({m}).bytes();
  // The colour track is the first track after the polygon block's tag; its key count
  // follows the tag, two shorts and four bytes.
  auto at = [&](const char* tag, size_t from) {
    // std::search returns the end when the tag is absent. The result is then bytes.size(), and the
    // ASSERT_LT below stops the test before the patch writes outside the vector.
    return static_cast<size_t>(std::search(bytes.begin() + static_cast<long>(from), bytes.end(), tag, tag + 4) -
                               bytes.begin());
  };
  size_t keyCountAt = at("TRAK", at("POLY", 0)) + 12;
  ASSERT_LT(keyCountAt, bytes.size());
  // 0x40000000 is 1073741824. Times a record size that is a multiple of four it wraps to 0 in
  // 32-bit arithmetic, so a size check done in that width would accept it.
  int32_t huge = 0x40000000;
  std::memcpy(&bytes[keyCountAt], &huge, 4);
  auto shape = shapeFrom(kShipShape);
  std::string console = importInto(shape->shape, bytes);
  EXPECT_NE(console.find("filtKmbParser: count 1073741824 at offset"), std::string::npos) << console;
  // The stop comes inside the material chunk, so the group must still hold the material made from
  // the JSON text, recognisable by its flags of 7.
  EXPECT_STREQ(shape->shape.joints[0].groups->material->name, "mat0");
  EXPECT_EQ(shape->shape.joints[0].groups->material->flags, 7u);
}

}  // namespace
