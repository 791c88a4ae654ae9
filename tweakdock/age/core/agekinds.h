// The kinds of element an editor record names, one row each: what the reader, the presets,
// the popup editor and console lines know of a kind by its type code.
#pragma once

#include <string>

struct AgeKind {
  int type;               // AGE_TYPE_*, fixed by the wire
  const char* nodeClass;  // the node's class in the object table
  const char* name;       // as presets and console lines name the kind
  const char* popupWord;  // the popup editor's console word; null for kinds it never edits
};

// The row of `type`; null for a type that no editor record makes (images, unknown codes).
const AgeKind* ageKindOf(int type);
// The row a preset names; null for none.
const AgeKind* ageKindNamed(const std::string& name);
// The kind's name, "unknown" for a type of no row.
const char* ageTypeName(int type);
