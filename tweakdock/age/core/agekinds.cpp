/*
 * Handles the editable values of the game's elements through a table with one row of functions for
 * each type. The exported functions get an element's row from its kind() and call through it, so
 * callers need not know the type; an element without a row is left alone and most calls report
 * false. Settings carry a value between elements, history and text. Row functions cast the node
 * unchecked, so a node must only ever name a row made for its class, while a setting of another
 * kind is refused or ignored.
 */
#include "tweakdock/age/core/agekinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agenodes.h"

namespace {

const int kChannels = 4;
const int kChannelMaximum = 255;

// Starts from a fresh setting, so nothing from the kind that `into` held before is left in its
// other fields.
AgeSetting settingOfKind(AgeSetting::Kind kind) {
  AgeSetting setting;
  setting.kind = kind;
  return setting;
}

// ---- byte, short and int: one whole number, held to its range exactly

AgeValueInteger* integerOf(AgeNode* node) { return static_cast<AgeValueInteger*>(ageNumericValueOf(node)); }

void integerSetting(AgeNode* node, AgeSetting& into) {
  into = settingOfKind(AgeSetting::kInteger);
  into.number[0] = integerOf(node)->value;
}

// Stores the number as it is, without looking at the range; a caller that needs it within range
// calls ageHoldToRange first.
bool putInteger(AgeNode* node, const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kInteger) return false;
  integerOf(node)->value = setting.number[0];
  return true;
}

void holdInteger(AgeNode* node, AgeSetting& setting) {
  AgeValueInteger* v = integerOf(node);
  // The limits are read from the node, as each element has its own, and a setting of another kind
  // passes unchanged.
  if (setting.kind == AgeSetting::kInteger) setting.number[0] = ageHoldInt(setting.number[0], v->minimum, v->maximum);
}

std::string numericText(AgeNode* node) { return ageNumericValueOf(node)->getText(0); }

bool integerOfText(AgeNode* node, const char* text, AgeSetting& into) {
  AgeValueInteger* v = integerOf(node);
  int whole = 0;
  // Typed text beyond the range is refused, not moved to the nearest limit, and `into` is written
  // only once the number is accepted.
  if (!ageParseWhole(text, whole) || !AgeRange{double(v->minimum), double(v->maximum)}.holds(whole)) return false;
  into = settingOfKind(AgeSetting::kInteger);
  into.number[0] = whole;
  return true;
}

// The value's own words: type, id and the number.
void numericWords(AgeNode* node, Stream& stream) { ageNumericValueOf(node)->write(stream); }

// ---- float

AgeValueFloat* floatOf(AgeNode* node) { return static_cast<AgeValueFloat*>(ageNumericValueOf(node)); }

void floatSetting(AgeNode* node, AgeSetting& into) {
  into = settingOfKind(AgeSetting::kFloat);
  into.real = floatOf(node)->value;
}

bool putFloat(AgeNode* node, const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kFloat) return false;
  floatOf(node)->value = setting.real;
  return true;
}

// As the value's own setFloat holds it.
void holdFloat(AgeNode* node, AgeSetting& setting) {
  if (setting.kind != AgeSetting::kFloat) return;
  AgeValueFloat* v = floatOf(node);
  // setFloat works on the node itself, so the node's value is put aside, the setting is run
  // through it, and the old value is put back. The node ends as it began and only the setting
  // changes.
  float kept = v->value;
  v->setFloat(setting.real);
  setting.real = v->value;
  v->value = kept;
}

bool floatOfText(AgeNode* node, const char* text, AgeSetting& into) {
  AgeValueFloat* v = floatOf(node);
  double number = 0;
  // The range is tested on the double, before rounding to float could bring a number just beyond a
  // limit back onto it. The last test refuses a number too large for a float, such as 1e39, even
  // where the range would allow it.
  if (!ageParseNumber(text, number) || !AgeRange{v->minimum, v->maximum}.holds(number) ||
      !std::isfinite(static_cast<float>(number)))
    return false;
  into = settingOfKind(AgeSetting::kFloat);
  into.real = static_cast<float>(number);
  return true;
}

// ---- colour: four channels of 0 to 255

AgeNodeColour* colourOf(AgeNode* node) { return static_cast<AgeNodeColour*>(node); }

void colourSetting(AgeNode* node, AgeSetting& into) {
  into = settingOfKind(AgeSetting::kColour);
  for (int channel = 0; channel < kChannels; ++channel) into.number[channel] = colourOf(node)->channels[channel]->value;
}

bool putColour(AgeNode* node, const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kColour) return false;
  for (int channel = 0; channel < kChannels; ++channel)
    colourOf(node)->channels[channel]->value = setting.number[channel];
  return true;
}

void holdColour(AgeNode*, AgeSetting& setting) {
  if (setting.kind != AgeSetting::kColour) return;
  for (int& channel : setting.number) channel = ageHoldInt(channel, 0, kChannelMaximum);
}

std::string colourText(AgeNode* node) {
  AgeValueInt* const* c = colourOf(node)->channels;
  // Four ints of at most 11 characters, three spaces and the end mark need 48 bytes, so the text
  // is never cut.
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", c[0]->value, c[1]->value, c[2]->value, c[3]->value);
  return text;
}

bool colourOfText(AgeNode*, const char* text, AgeSetting& into) {
  // Unlike in the other readers, `into` is overwritten before the text is checked, so after a
  // false return its contents must not be used.
  into = settingOfKind(AgeSetting::kColour);
  if (!ageParseWholes(text, into.number, kChannels)) return false;
  // One channel out of range refuses the whole colour: 256 0 0 0 is not taken as 255 0 0 0.
  for (int channel = 0; channel < kChannels; ++channel)
    if (into.number[channel] < 0 || into.number[channel] > kChannelMaximum) return false;
  return true;
}

// Sends six words, type, id and the channels in order; the receiver relies on that order, as
// nothing in the words marks a channel.
void colourWords(AgeNode* node, Stream& stream) {
  stream.writeInt(node->type);
  stream.writeInt(node->id);
  for (int channel = 0; channel < kChannels; ++channel) stream.writeInt(colourOf(node)->channels[channel]->value);
}

// ---- bit group: one 32-bit word

AgeNodeBitGroup* bitsOf(AgeNode* node) { return static_cast<AgeNodeBitGroup*>(node); }

void bitsSetting(AgeNode* node, AgeSetting& into) {
  into = settingOfKind(AgeSetting::kBits);
  into.number[0] = bitsOf(node)->bits;
}

bool putBits(AgeNode* node, const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kBits) return false;
  bitsOf(node)->bits = setting.number[0];
  return true;
}

// Stands in the rows that have no range to hold to: bit groups and option boxes. ageHoldToRange
// calls through the row without a null test, so the field has to be filled.
void holdNothing(AgeNode*, AgeSetting&) {}

std::string bitsText(AgeNode* node) { return std::to_string(bitsOf(node)->bits); }

bool bitsOfText(AgeNode*, const char* text, AgeSetting& into) {
  // A double holds each 32-bit whole number exactly, also those above the largest int, such as
  // 4294967295. ageWordOf then makes the word or refuses it.
  double number = 0;
  int word = 0;
  if (!ageParseNumber(text, number) || !ageWordOf(number, word)) return false;
  into = settingOfKind(AgeSetting::kBits);
  into.number[0] = word;
  return true;
}

// Unlike a colour, a bit group is introduced by its two reply words and not by type and id.
void bitsWords(AgeNode* node, Stream& stream) {
  AgeNodeBitGroup* group = bitsOf(node);
  stream.writeInt(group->replyA);
  stream.writeInt(group->replyB);
  stream.writeInt(group->bits);
}

// ---- string: a text up to the game's maximum length, when it gave one

AgeValueString* stringOf(AgeNode* node) { return static_cast<AgeNodeString*>(node)->value; }

void stringSetting(AgeNode* node, AgeSetting& into) {
  into = settingOfKind(AgeSetting::kText);
  into.text = stringOf(node)->getText(0);
}

bool putString(AgeNode* node, const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kText) return false;
  stringOf(node)->setText(const_cast<char*>(setting.text.c_str()));  // the value copies it
  return true;
}

void holdString(AgeNode* node, AgeSetting& setting) {
  // A limit of zero or less means that there is none. Otherwise the text is cut by bytes: ten
  // bytes under a limit of 8 keep the first 8.
  int limit = stringOf(node)->getMaxTextLength();
  if (setting.kind == AgeSetting::kText && limit > 0 && setting.text.size() > static_cast<size_t>(limit))
    setting.text.resize(static_cast<size_t>(limit));
}

std::string stringText(AgeNode* node) { return stringOf(node)->getText(0); }

bool stringOfText(AgeNode* node, const char* text, AgeSetting& into) {
  if (!text) return false;
  int limit = stringOf(node)->getMaxTextLength();
  // Text that is typed in is refused when too long, where holdString would shorten it; a text of
  // exactly the limit passes.
  if (limit > 0 && std::strlen(text) > static_cast<size_t>(limit)) return false;
  into = settingOfKind(AgeSetting::kText);
  into.text = text;
  return true;
}

void stringWords(AgeNode* node, Stream& stream) { stringOf(node)->write(stream); }

// ---- option box: the current value, and the option shown by its name

AgeValueOption* optionOf(AgeNode* node) { return static_cast<AgeNodeOptionBox*>(node)->value; }

std::string optionText(AgeNode* node) {
  AgeValueOption* v = optionOf(node);
  // A negative result means that no option is shown, and the element's text is then empty.
  int shown = v->shownOption();
  return shown < 0 ? "" : v->options[static_cast<size_t>(shown)].name.text();
}

// Keeps value, index and name together: putOption restores from the first two, and the name is
// there for the setting's text.
void optionSetting(AgeNode* node, AgeSetting& into) {
  into = settingOfKind(AgeSetting::kOption);
  into.number[0] = optionOf(node)->currentValue;
  into.number[1] = optionOf(node)->selectedIndex;
  into.text = optionText(node);
}

// The current value as it was, also one that no option has; the index only when it is one.
bool putOption(AgeNode* node, const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kOption) return false;
  AgeValueOption* v = optionOf(node);
  v->currentValue = setting.number[0];
  // An index outside the present list leaves the selection as it was, though the value above has
  // been put back and true is returned.
  if (setting.number[1] >= 0 && setting.number[1] < v->getCount()) v->selectedIndex = setting.number[1];
  return true;
}

// An option's name, exactly, as the popup's list takes it.
bool optionOfText(AgeNode* node, const char* text, AgeSetting& into) {
  if (!text) return false;
  AgeValueOption* v = optionOf(node);
  // When two options share a name, the first one in the list is taken.
  for (int i = 0; i < v->getCount(); ++i) {
    const AgeOptionEntry& option = v->options[static_cast<size_t>(i)];
    if (std::strcmp(option.name.text(), text) != 0) continue;
    into = settingOfKind(AgeSetting::kOption);
    into.number[0] = option.first;
    into.number[1] = i;
    into.text = text;
    return true;
  }
  return false;
}

void optionWords(AgeNode* node, Stream& stream) { optionOf(node)->write(stream); }

// The whole-number types differ only in these five arguments; they share their functions because
// each of their values is reached as an AgeValueInteger. The fields must stand in the order in
// which AgeKind declares them.
#define AGE_INTEGER_ROW(code, nodeClass, name, popupWord, valueClass)                                            \
  {                                                                                                              \
    code, nodeClass, name, popupWord, valueClass, AgeSetting::kInteger, integerSetting, putInteger, holdInteger, \
        numericText, integerOfText, numericWords, false                                                          \
  }

// A new type needs a row here and a node whose kind() leads to it. Lookups go from the top and
// stop at the first match, so types and names must each be unique.
const AgeKind kKinds[] = {
    AGE_INTEGER_ROW(AGE_TYPE_BYTE, "AgeNodeEditorByte", "byte", nullptr, "AgeValueByte"),
    AGE_INTEGER_ROW(AGE_TYPE_SHORT, "AgeNodeEditorShort", "short", nullptr, "AgeValueShort"),
    AGE_INTEGER_ROW(AGE_TYPE_INT, "AgeNodeEditorInt", "int", "int", "AgeValueInt"),
    {AGE_TYPE_FLOAT, "AgeNodeEditorFloat", "float", "float", "AgeValueFloat", AgeSetting::kFloat, floatSetting,
     putFloat, holdFloat, numericText, floatOfText, numericWords, false},
    {AGE_TYPE_COLOUR, "AgeNodeColour", "colour", nullptr, "AgeValueInt", AgeSetting::kColour, colourSetting, putColour,
     holdColour, colourText, colourOfText, colourWords, false},
    {AGE_TYPE_BITGROUP, "AgeNodeBitGroup", "bits", nullptr, "AgeNodeBitGroup", AgeSetting::kBits, bitsSetting, putBits,
     holdNothing, bitsText, bitsOfText, bitsWords, false},
    {AGE_TYPE_STRING, "AgeNodeString", "string", "string", "AgeValueString", AgeSetting::kText, stringSetting,
     putString, holdString, stringText, stringOfText, stringWords, false},
    {AGE_TYPE_OPTIONBOX, "AgeNodeOptionBox", "option", "optionbox", "AgeValueOption", AgeSetting::kOption,
     optionSetting, putOption, holdNothing, optionText, optionOfText, optionWords, true},
};

#undef AGE_INTEGER_ROW

// Puts two cases into one null result, no element and an element of no known kind, so the
// functions below test only once.
const AgeKind* rowOf(AgeNode* element) { return element ? element->kind() : nullptr; }

}  // namespace

const AgeKind* ageKindOf(int type) {
  for (const AgeKind& kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

// The name is matched exactly, with regard to case, and null means that no row has it.
const AgeKind* ageKindNamed(const std::string& name) {
  for (const AgeKind& kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

const char* ageTypeName(int type) {
  const AgeKind* kind = ageKindOf(type);
  // Does not return null, so the result can go straight into a message.
  return kind ? kind->name : "unknown";
}

// On false `into` is untouched and still holds whatever the caller had in it.
bool ageSettingOf(AgeNode* element, AgeSetting& into) {
  const AgeKind* kind = rowOf(element);
  if (kind) kind->settingOf(element, into);
  return kind != nullptr;
}

// False either because the element has no row or because the setting is of another kind; the
// element is unchanged in both cases.
bool agePutSetting(AgeNode* element, const AgeSetting& setting) {
  const AgeKind* kind = rowOf(element);
  return kind && kind->put(element, setting);
}

void ageHoldToRange(AgeNode* element, AgeSetting& setting) {
  if (const AgeKind* kind = rowOf(element)) kind->holdToRange(element, setting);
}

bool ageCopyText(AgeNode* element, std::string& into) {
  const AgeKind* kind = rowOf(element);
  if (kind) into = kind->text(element);
  return kind != nullptr;
}

// Only checks and converts the text; the element changes when the caller passes the result to
// agePutSetting.
bool ageSettingOfText(AgeNode* element, const char* text, AgeSetting& into) {
  const AgeKind* kind = rowOf(element);
  return kind && kind->settingOfText(element, text, into);
}

// Each value node names its row here, beside the row itself.
const AgeKind* AgeNodeEditor::kind() { return ageKindOf(type); }
// These four classes name a fixed row, so their casts fit whatever the type field says.
// AgeNodeEditor looks its row up by type, since one class stands for several number types.
const AgeKind* AgeNodeColour::kind() { return ageKindOf(AGE_TYPE_COLOUR); }
const AgeKind* AgeNodeBitGroup::kind() { return ageKindOf(AGE_TYPE_BITGROUP); }
const AgeKind* AgeNodeString::kind() { return ageKindOf(AGE_TYPE_STRING); }
const AgeKind* AgeNodeOptionBox::kind() { return ageKindOf(AGE_TYPE_OPTIONBOX); }
