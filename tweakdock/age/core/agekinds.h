// The kinds of element an editor record names, one row each: what the reader, the presets,
// the popup editor, console lines and every edit know of a kind by its type code. The row's
// operations work on the element's node, which holds its value: nothing of a kind's value
// lives in its gadget.
#pragma once

#include <string>

#include "tweakdock/age/core/agesetting.h"

class AgeNode;
class Stream;

struct AgeKind {
  int type;                      // AGE_TYPE_*, fixed by the wire
  const char* nodeClass;         // the node's class in the object table
  const char* name;              // as presets and console lines name the kind
  const char* popupWord;         // the popup editor's console word; null for kinds it never edits
  const char* valueClass;        // what holds the value: an AgeValue class, or the node itself
  AgeSetting::Kind settingKind;  // how undo, reset, the clipboard and presets carry it

  // The value as a setting; takes a setting of the kind exactly as it is and sends nothing
  // (false for another kind); holds a setting to the value's range.
  void (*settingOf)(AgeNode* node, AgeSetting& into);
  bool (*put)(AgeNode* node, const AgeSetting& setting);
  void (*holdToRange)(AgeNode* node, AgeSetting& setting);
  // The value as its box shows it; the setting a text stands for, when it fits.
  std::string (*text)(AgeNode* node);
  bool (*settingOfText)(AgeNode* node, const char* text, AgeSetting& into);
  // The words of an edit after AGE_VALUE.
  void (*writeWords)(AgeNode* node, Stream& stream);
  // A waiting call after an edit runs in a function service of its own, and an edit made
  // while an earlier call runs goes without its call.
  bool callInService;
};

// The row of `type`; null for a type that no editor record makes (images, unknown codes).
const AgeKind* ageKindOf(int type);
// The row a preset names; null for none.
const AgeKind* ageKindNamed(const std::string& name);
// The kind's name, "unknown" for a type of no row.
const char* ageTypeName(int type);

// The element operations through the node's row (AgeNode::kind); a node of no row (labels,
// buttons, viewers, sections, groups) holds no value: false, or nothing.
bool ageSettingOf(AgeNode* element, AgeSetting& into);
bool agePutSetting(AgeNode* element, const AgeSetting& setting);
void ageHoldToRange(AgeNode* element, AgeSetting& setting);
bool ageCopyText(AgeNode* element, std::string& into);
bool ageSettingOfText(AgeNode* element, const char* text, AgeSetting& into);
