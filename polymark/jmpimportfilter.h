// The JMP filter: writes the attribute words of a JMP file into a shape's collision triangles.
#pragma once

#include "meshgate/shapeimportfilter.h"

class BaseShape;
class RandomAccessStream;

class JmpImportFilter : public ShapeImportFilter {
 public:
  void importShape(BaseShape* shape, RandomAccessStream& stream) override;

  BaseShape* target = nullptr;  // the shape of the latest import
};
