/*
 * Reads a model stream front to back into a shape the caller supplies. importShape gives the shape
 * a fresh TexAttr root, then readFile runs the section readers over one KmbInput. They share its
 * position, so a section that reads too much or too little misplaces all that follow. After the
 * last section, the root's children are copied into an array on the shape.
 */
#include "meshgate/filtkmbparser.h"

#include "frame/unit.h"
#include "hostkit/shape.h"
#include "meshgate/kmbheader.h"
#include "meshgate/kmbinput.h"
#include "meshgate/kmbmodeldata.h"

KIT_UNIT("filtKmbParser", nullptr, 0);

namespace {

// The file's sections in order. Each stops at the first read past the end; the shape then
// stays as the sections before left it.
void readFile(KmbInput& in, BaseShape* shape) {
  KmbHeader header;
  if (!header.read(in)) return;
  readPictureSection(in, shape);
  if (!in.ok()) return;
  readTextBlock(in);
  readByteBlock(in);
  readColourBlock(in);
  readVectorBlock(in);
  float shininess = readLightSection(in);
  readMappingSection(in);
  readFogSection(in);
  // One check is enough for the sections above, as none of them is given the shape.
  if (!in.ok()) return;
  unitPrint("Reading models!!\n");
  readModelSection(in, shape, shininess);
  if (!in.ok()) return;
  readTrailerBlock(in);
  if (!in.ok()) return;

  TexAttr* root = shape->texAttrRoot;
  int count = root->getChildCount();
  unitPrint("got a total of %d texattrs!!\n", count);
  shape->texAttrCount = count;
  shape->texAttrs = count ? new TexAttr[count] : nullptr;
  int i = 0;
  // The cast requires every child of the root to be a TexAttr. The array holds copies, so later
  // changes to the nodes do not show in it.
  for (CoreNode* node = root->Child(); node; node = node->Next()) shape->texAttrs[i++] = *static_cast<TexAttr*>(node);
}

}  // namespace

void KmbImportFilter::importShape(BaseShape* shape, RandomAccessStream& stream) {
  target = shape;
  if (!shape) {
    unitPrint("no shape to import into\n");
    return;
  }
  // Must exist before readFile, which counts its children; it stays on the shape even if reading
  // stops early.
  shape->texAttrRoot = new TexAttr;
  KmbInput in(stream);
  readFile(in, shape);
}
