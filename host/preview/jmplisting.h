// What a JMP text declares and lists, read with the host's tokenizer in the order the
// filter reads it: the attribute fields with their value names, and each listed triangle
// looked up in the shape the import wrote into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/shape.h"

class RandomAccessStream;

namespace inspect {

struct JmpField {
  std::string name;
  int shift = 0, width = 0;
  std::vector<std::string> valueNames;  // the items of its menu, by value
};

struct MissingTriangle {
  Vector3f a, b, c;
  std::string name;
};

struct JmpListing {
  std::vector<JmpField> fields;
  uint64_t listed = 0;   // tri records in <PolygonInfo>
  uint64_t skipped = 0;  // names not beginning with "jimen" after the groups' translation
  std::vector<MissingTriangle> notFound;
  std::vector<const CollTriInfo*> found;  // one per found record, in file order
};

// The word's bit that the filter inverts after packing the fields.
constexpr uint32_t kInvertedBit = 0x2000000;

// Reads the whole text from the stream's position. The shape is only looked up.
JmpListing readJmpListing(RandomAccessStream& stream, BaseShape& shape);

// The field's value in a word the filter wrote.
uint32_t fieldValue(const JmpField& field, uint32_t word);

}  // namespace inspect
