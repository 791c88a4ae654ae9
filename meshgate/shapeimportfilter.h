// The one operation every import filter offers the host.
#pragma once

class BaseShape;
class RandomAccessStream;

class ShapeImportFilter {
 public:
  virtual void importShape(BaseShape* shape, RandomAccessStream& stream) = 0;
};
