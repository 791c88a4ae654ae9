// The KMB import filter: reads a KMB file into a shape whose geometry is already there.
#pragma once

#include "meshgate/shapeimportfilter.h"

class BaseShape;

class KmbImportFilter : public ShapeImportFilter {
 public:
  void importShape(BaseShape* shape, RandomAccessStream& stream) override;

  BaseShape* target;
};
