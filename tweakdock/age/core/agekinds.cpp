#include "tweakdock/age/core/agekinds.h"

#include "tweakdock/age/core/agecode.h"

namespace {

const AgeKind kKinds[] = {
    {AGE_TYPE_BYTE, "AgeNodeEditorByte", "byte", nullptr},
    {AGE_TYPE_SHORT, "AgeNodeEditorShort", "short", nullptr},
    {AGE_TYPE_INT, "AgeNodeEditorInt", "int", "int"},
    {AGE_TYPE_FLOAT, "AgeNodeEditorFloat", "float", "float"},
    {AGE_TYPE_COLOUR, "AgeNodeColour", "colour", nullptr},
    {AGE_TYPE_BITGROUP, "AgeNodeBitGroup", "bits", nullptr},
    {AGE_TYPE_STRING, "AgeNodeString", "string", "string"},
    {AGE_TYPE_OPTIONBOX, "AgeNodeOptionBox", "option", "optionbox"},
};

}  // namespace

const AgeKind* ageKindOf(int type) {
  for (const AgeKind& kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

const AgeKind* ageKindNamed(const std::string& name) {
  for (const AgeKind& kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

const char* ageTypeName(int type) {
  const AgeKind* kind = ageKindOf(type);
  return kind ? kind->name : "unknown";
}
