/*
 * Holds game variables and converts them between the connection's words, text and a slider
 * position. The base class supplies neutral defaults, and the types override what they support.
 * fetch sends type and id and lets the type's own read take the answer; write sends the current
 * state back. Number edits through setText or setFloat are held to the range, while read stores
 * what the game sent as it is.
 */
#include "tweakdock/age/core/agevalue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agesetting.h"
#include "tweakdock/age/core/agetext.h"

namespace {

int clampToInt(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

// Subtracts in long long: INT_MIN .. INT_MAX spans 4294967295, which no int holds.
float spanOf(int minimum, int maximum) { return static_cast<float>(static_cast<long long>(maximum) - minimum); }

}  // namespace

AgeValue::AgeValue(AtxServiceAge* service_, int type_, int id_) : type(type_), id(id_), service(service_) {
  text[0] = 0;
}

float AgeValue::getRange() { return 0.0f; }
int AgeValue::getCount() { return 1; }
int AgeValue::getSelected() { return 0; }
int AgeValue::getOptionValue() { return 0; }
float AgeValue::getFloat() { return 0.0f; }
void AgeValue::setFloat(float) {}
float AgeValue::getNormalized() { return 0.0f; }
void AgeValue::setNormalized(float) {}
int AgeValue::getMaxTextLength() { return 32; }

char* AgeValue::getText(int) {
  // The buffer belongs to the value object, so a returned pointer shows whatever was written there
  // last.
  text[0] = 0;
  return text;
}

void AgeValue::setText(char*) {}

void AgeValue::fetch(Stream& stream) {
  stream.writeInt(type);
  stream.writeInt(id);
  // Each read must take exactly the words the game answers with, or the next reader of the stream
  // starts in the wrong place.
  read(stream);
}

AgeValueInteger::AgeValueInteger(AtxServiceAge* service_, int type_, int id_) : AgeValue(service_, type_, id_) {}

float AgeValueInteger::getRange() { return spanOf(minimum, maximum); }
float AgeValueInteger::getFloat() { return static_cast<float>(value); }

void AgeValueInteger::setFloat(float f) { value = ageHoldIntThroughFloat(f, minimum, maximum); }

float AgeValueInteger::getNormalized() {
  // The difference is taken in long long for the same reason as in spanOf; 5 in 0 .. 10 gives 0.5.
  return static_cast<float>(static_cast<long long>(value) - minimum) / spanOf(minimum, maximum);
}

void AgeValueInteger::setNormalized(float t) {
  // In 32-bit floats, each step rounded: slider positions have always become values so, and
  // in double the exact half steps (0.35 of 0 .. 10) would round down instead. The sum
  // goes in long long: the span of an int range does not fit an int.
  float scaled = spanOf(minimum, maximum) * t;
  // Adding a half before truncating rounds to the nearest step: 0.35 of -5 .. 5 scales to 3.5,
  // becomes offset 4 and gives the value -1.
  float offset = std::trunc(scaled + 0.5f);
  // std::clamp lets a NaN through, and casting one to long long is undefined; offset 0 gives the
  // minimum.
  if (std::isnan(offset)) offset = 0;
  // The limit is 2 to the power 32, just above the widest int span, so it cuts no position within
  // 0 .. 1 but makes an infinity castable.
  offset = std::clamp(offset, -4294967296.0f, 4294967296.0f);
  value = clampToInt(minimum + static_cast<long long>(offset));
}

char* AgeValueInteger::getText(int) {
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

void AgeValueInteger::setText(char* newText) {
  if (newText) {
    char* end = nullptr;
    long long parsed = std::strtoll(newText, &end, 10);
    // Leading digits are enough: "12abc" gives 12, while "abc" keeps the old value. Too large a
    // number ends at the int limits.
    if (end != newText) value = clampToInt(parsed);
  }
  // Runs even when nothing was parsed, so a kept value is also held to the range and rounded to a
  // float: 16777217 becomes 16777216.
  setFloat(static_cast<float>(value));
}

void AgeValueInteger::read(Stream& stream) { value = stream.readInt(); }

void AgeValueInteger::write(Stream& stream) {
  stream.writeInt(type);
  stream.writeInt(id);
  stream.writeInt(value);
}

AgeValueByte::AgeValueByte(AtxServiceAge* service_, int id_) : AgeValueInteger(service_, AGE_TYPE_BYTE, id_) {}
AgeValueShort::AgeValueShort(AtxServiceAge* service_, int id_) : AgeValueInteger(service_, AGE_TYPE_SHORT, id_) {}
AgeValueInt::AgeValueInt(AtxServiceAge* service_, int id_) : AgeValueInteger(service_, AGE_TYPE_INT, id_) {}

AgeValueFloat::AgeValueFloat(AtxServiceAge* service_, int id_) : AgeValue(service_, AGE_TYPE_FLOAT, id_) {}

float AgeValueFloat::getRange() { return maximum - minimum; }
float AgeValueFloat::getFloat() { return value; }

void AgeValueFloat::setFloat(float f) {
  // Equal ends mean no limit, as in ageHoldInt, so the value is then stored unchanged.
  if (getRange() != 0.0f) {
    if (f < minimum) f = minimum;
    if (f > maximum) f = maximum;
  }
  value = f;
}

float AgeValueFloat::getNormalized() { return (value - minimum) / (maximum - minimum); }
// Linear and without rounding to steps: 0.25 of 2 .. 6 gives 3.
void AgeValueFloat::setNormalized(float t) { value = (maximum - minimum) * t + minimum; }

char* AgeValueFloat::getText(int) {
  // The largest float prints 39 digits before the point, so sign, point and four decimals still
  // fit the 64 bytes.
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
  return text;
}

void AgeValueFloat::setText(char* newText) {
  if (newText) {
    char* end = nullptr;
    float parsed = std::strtof(newText, &end);
    // "nan" and "inf" parse as numbers but no game variable wants them.
    if (end != newText && std::isfinite(parsed)) value = parsed;
  }
  setFloat(value);
}

void AgeValueFloat::read(Stream& stream) { value = stream.readFloat(); }

void AgeValueFloat::write(Stream& stream) {
  stream.writeInt(type);
  stream.writeInt(id);
  stream.writeFloat(value);
}

AgeValueString::AgeValueString(AtxServiceAge* service_, const char* initialText, int maxLength_, int id_)
    : AgeValue(service_, AGE_TYPE_STRING, id_), maxLength(maxLength_) {
  replaceText(initialText);
}

// The buffer fits the text exactly: the game's maximum says nothing about what we hold.
void AgeValueString::replaceText(const char* newText) {
  if (!newText) newText = "";
  // Counts the terminator: "abc" needs 4. The buffer is replaced only when it is too small, so a
  // shorter text reuses it.
  int needed = static_cast<int>(std::strlen(newText)) + 1;
  if (needed > textValue.capacity()) {
    delete[] textValue.buffer();
    textValue = String(new char[needed], needed);
  }
  textValue.init(newText);
}

int AgeValueString::getMaxTextLength() { return maxLength; }
char* AgeValueString::getText(int) { return textValue.buffer(); }
void AgeValueString::setText(char* newText) { replaceText(newText); }
void AgeValueString::read(Stream& stream) {
  char* received = ageReadText(stream);
  replaceText(received);
  // ageReadText returns a new[] copy that belongs to the caller, so it is freed here.
  delete[] received;
}

void AgeValueString::write(Stream& stream) {
  stream.writeInt(type);
  stream.writeInt(id);
  stream.writeString(String(textValue.text()));
}

AgeValueOption::AgeValueOption(AtxServiceAge* service_, int id_) : AgeValue(service_, AGE_TYPE_OPTIONBOX, id_) {}

int AgeValueOption::getCount() { return optionCount; }
int AgeValueOption::getSelected() { return selectedIndex; }
int AgeValueOption::getOptionValue() { return currentValue; }

char* AgeValueOption::getText(int index) {
  // An index outside the list, such as the -1 of shownOption for an empty one, gives the base
  // class's empty text.
  if (index < 0 || index >= optionCount) return AgeValue::getText(index);
  return options[static_cast<size_t>(index)].name.buffer();
}

void AgeValueOption::setText(char* newText) {
  if (!newText) return;
  for (int i = 0; i < optionCount; ++i) {
    const AgeOptionEntry& option = options[static_cast<size_t>(i)];
    // The first of several equal names wins, and an unknown name leaves index and value as they
    // were.
    if (std::strcmp(option.name.text(), newText) == 0) {
      selectedIndex = i;
      currentValue = option.first;
      return;
    }
  }
}

bool AgeValueOption::addOption(char* name, int optionValue) {
  if (optionCount >= kMaxOptions) return false;
  AgeOptionEntry entry;
  entry.name = String(name);
  entry.first = optionValue;
  entry.second = 1;
  options.push_back(entry);
  // optionCount must grow together with `options`, because the loops and index checks here rely on
  // it instead of the vector's size.
  ++optionCount;
  return true;
}

void AgeValueOption::read(Stream& stream) {
  replyA = stream.readInt();
  replyB = stream.readInt();
  // selectedIndex stays as it was; shownOption works out the index from this value instead.
  currentValue = stream.readInt();
}

void AgeValueOption::write(Stream& stream) {
  // The two words from the last read go back ahead of the value, where the integer, float and
  // string types send type and id. They are 0 until something has been read.
  stream.writeInt(replyA);
  stream.writeInt(replyB);
  stream.writeInt(currentValue);
}

AgeValueCall::AgeValueCall(AtxServiceAge* service_, int callMode, int functionId)
    : AgeValue(service_, callMode, functionId) {}

void AgeValueCall::read(Stream&) {}
void AgeValueCall::write(Stream&) {}
