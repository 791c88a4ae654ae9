/*
 * Reads the texture images and builds the shape's image table from them. Each record is read
 * completely, header first and then pixels and palette, and the table is built only when all
 * records have succeeded. Images point into the records, so the record array is never freed here.
 */
#include "meshgate/kmbpicdata.h"

#include "frame/unit.h"
#include "hostkit/system.h"
#include "meshgate/kmbnames.h"

KIT_UNIT("kmbPicData", nullptr, 0);

void TextureHeader::read(KmbInput& in) {
  in.text(name, kTextureNameBytes);
  width = in.ushort();
  height = in.ushort();
  format = in.ushort();
  mipLevels = in.ushort();
  value5 = in.ushort();
  value6 = in.ushort();
  if (!in.ok()) return;
  unitPrint("    : texture - %s : %d x %d (%s, %d, %d, %d)\n", name, width, height, nameIn(texFormatNames, format),
            mipLevels, value5, value6);
}

namespace {

// Pixel blocks are large and filled at once, so they are not cleared first: a read that
// the file cannot satisfy writes zeros over the whole block.
uint8_t* readBuffer(KmbInput& in, int size) {
  // A size of 0 is valid and gives null; a negative or oversized one gives null and also ends the
  // input.
  if (size == 0 || !in.fits(size, 1)) return nullptr;
  auto* buffer = new (uncleared) uint8_t[size];
  in.raw(buffer, size);
  return buffer;
}

}  // namespace

void PictureRecord::read(KmbInput& in) {
  tag.read(in);
  dataSize = in.integer();
  header.read(in);
  imageSize = in.integer();
  paletteSize = in.integer();
  pixels = readBuffer(in, imageSize);
  palette = readBuffer(in, paletteSize);
  if (!in.ok()) return;
  unitPrint("    :    imageSize %d, tlutSize %d, dataSize = %d\n", imageSize, paletteSize, dataSize);
}

void PictureRecord::convertInto(TexImg& image) {
  image.name = header.name;
  // The file counts the levels beyond the base image, so 0 becomes 1 and 3 becomes 4.
  image.mipmaps = header.mipLevels + 1;
  image.format = image.convFormat(header.format);
  image.width = header.width;
  image.height = header.height;
  image.byteCount = imageSize;
  image.data = pixels;
  unitPrint("using %d mipmaps!\n", image.mipmaps);
}

void readPictures(KmbInput& in, BaseShape* shape, int count) {
  if (!in.fits(count, PictureRecord::kMinFileBytes)) return;
  PictureRecord* pictures = count ? new PictureRecord[count] : nullptr;
  for (int i = 0; i < count && in.ok(); ++i) pictures[i].read(in);
  if (!in.ok()) return;
  shape->texImgCount = count;
  shape->texImgs = count ? new TexImg[count] : nullptr;
  for (int i = 0; i < count; ++i) {
    // The index is the picture's place in the file; texture attributes store it to refer to their
    // image.
    shape->texImgs[i].index = i;
    pictures[i].convertInto(shape->texImgs[i]);
  }
}
