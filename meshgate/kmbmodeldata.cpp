/*
 * Reads the model section: a tag, a count, then that many models, each with its list of materials.
 * Shape, shininess, index and capacity are handed down before a record's read, because reading a
 * material also places it. Once all materials of a model have been read, installMaterials copies
 * the placed results into a new array of the shape.
 */
#include "meshgate/kmbmodeldata.h"

#include "frame/unit.h"

KIT_UNIT("kmbModelData", nullptr, 0);

void readModelSection(KmbInput& in, BaseShape* shape, float shininess) {
  ChunkTag tag;
  tag.read(in);
  int count = in.integer();
  // fits comes before the allocation, so a negative or oversized count ends the input instead of
  // asking for memory.
  if (count == 0 || !in.fits(count, KmbModelRecord::kMinFileBytes)) return;
  auto* models = new KmbModelRecord[count];
  for (int i = 0; i < count && in.ok(); ++i) {
    models[i].shape = shape;
    models[i].shininess = shininess;
    models[i].read(in);
  }
}

void KmbModelRecord::read(KmbInput& in) {
  tag.read(in);
  size = in.integer();
  int start = in.position();
  in.text(name, kNameBytes);
  if (!in.ok()) return;
  unitPrint("got model %s\n", name);
  uint8_t reserved[32];
  in.raw(reserved, 32);
  materialCount = in.ushort();
  if (!in.fits(materialCount, KmbMaterialRecord::kMinFileBytes)) return;

  materials = materialCount ? new KmbMaterialRecord[materialCount] : nullptr;
  shape->tevGroupCount = 0;
  // One group per material is the upper limit, passed to each record as tevCapacity.
  shape->tevGroups = materialCount ? new RZNTevInfo[materialCount] : nullptr;
  unitPrint("getting %d materials\n", materialCount);
  for (int i = 0; i < materialCount && in.ok(); ++i) {
    KmbMaterialRecord& record = materials[i];
    record.shape = shape;
    record.shininess = shininess;
    record.index = i;
    record.tevCapacity = materialCount;
    record.read(in);
  }
  if (!in.ok()) return;
  installMaterials();

  int64_t rest = in.restOf(size, start);
  if (rest > 0) in.skip(rest);
  if (rest < 0) unitPrint("chunk ran %lld bytes past its size\n", static_cast<long long>(-rest));
}

void KmbModelRecord::installMaterials() {
  shape->materialCount = materialCount;
  shape->materials = materialCount ? new Material[materialCount] : nullptr;
  for (int i = 0; i < materialCount; ++i) {
    const Material* placed = materials[i].result;
    // A material that was not placed leaves a default entry, so the array keeps the file's
    // indices.
    if (!placed) continue;
    unitPrint("copying material with lightflags = %08x\n", placed->lightFlags);
    shape->materials[i] = *placed;
  }
  unitPrint("got a total of %d textures ....\n", shape->texAttrRoot->getChildCount());
}
