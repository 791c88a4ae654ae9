// The value classes: slider and text conversions, clamping, and their words on the wire.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/age_kept_memory.h"
#include "tests/support/age_script_stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agesetting.h"
#include "tweakdock/age/ui/ageslider.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

// Picks the one setter a row drives. The int and float tables share it, and both loops test it
// with a separate if for each setter, so a new operation needs a branch in both loops or its rows
// would only compare the start value.
enum Op { kSetFloat, kSetNormalized, kSetText };

// One row: limits, a start value, one setter call and the value it must leave. Only the member
// that fits op is read, number for kSetFloat and kSetNormalized, text for kSetText; the other one
// is filler.
struct IntCase {
  const char* name;
  int minimum, maximum, start;
  Op op;
  float number;
  const char* text;
  int expected;
};

// Limits of 0 and 0 mean no range, so nothing is clamped. setNormalized takes a fraction of the
// span: 0.26 of 0 .. 10 is 2.6, plus 0.5 is 3.1, truncated to 3. With inverted limits the two
// clamps run in order, minimum first, so 5 becomes 10 and then 0. 16777217 is 2^24 + 1, which a
// 32-bit float cannot hold, hence 16777216.
const IntCase kIntCases[] = {
    {"setFloat clamps to the maximum", 0, 10, 5, kSetFloat, 12.9f, nullptr, 10},
    {"setFloat clamps to the minimum", 0, 10, 5, kSetFloat, -2.7f, nullptr, 0},
    {"setFloat truncates toward zero", 0, 10, 0, kSetFloat, 7.99f, nullptr, 7},
    {"setFloat without a range takes anything", 0, 0, 0, kSetFloat, -2.7f, nullptr, -2},
    {"inverted range: raised to 10, then lowered to 0", 10, 0, 3, kSetFloat, 5.0f, nullptr, 0},
    {"setFloat beyond every int saturates", 0, 0, 0, kSetFloat, 1e20f, nullptr, INT_MAX},
    {"setFloat of NaN gives 0", 0, 0, 9, kSetFloat, NAN, nullptr, 0},
    {"setNormalized rounds half up", 0, 10, 0, kSetNormalized, 0.26f, nullptr, 3},
    {"setNormalized does not clamp", 0, 10, 0, kSetNormalized, 1.2f, nullptr, 12},
    {"setNormalized from a negative minimum", -100, 100, 0, kSetNormalized, 0.5f, nullptr, 0},
    {"setNormalized over the widest range stays defined", INT_MIN, INT_MAX, 0, kSetNormalized, 1.0f, nullptr, INT_MAX},
    {"setText parses a number", 0, 10, 5, kSetText, 0, "7", 7},
    {"setText clamps what it parsed", 0, 10, 5, kSetText, 0, "99", 10},
    {"setText takes a leading number", 0, 100, 5, kSetText, 0, "42abc", 42},
    {"setText without a number keeps the value", 0, 10, 5, kSetText, 0, "abc", 5},
    {"setText without a number still clamps", 0, 10, 50, kSetText, 0, "x", 10},
    {"setText of a huge number saturates, then clamps", 0, 10, 5, kSetText, 0, "99999999999999", 10},
    {"large ints pass through a float", 0, 0, 0, kSetText, 0, "16777217", 16777216},
};

// The start value is assigned straight to the member and so skips the clamp. That lets a row begin
// at 50 in 0 .. 10 and show that setText clamps even when it finds no number.
TEST(AgeValueInteger, Rules) {
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(c.name);
    AgeValueInt v(nullptr, 1);
    v.minimum = c.minimum;
    v.maximum = c.maximum;
    v.value = c.start;
    if (c.op == kSetFloat) v.setFloat(c.number);
    if (c.op == kSetNormalized) v.setNormalized(c.number);
    // setText takes a char*, but the rows point at string literals, so a setText that wrote
    // through its argument would be undefined behaviour here.
    if (c.op == kSetText) v.setText(const_cast<char*>(c.text));
    EXPECT_EQ(v.value, c.expected);
  }
}

// A knob dragged along a slider of 100 pixels' travel: the value is the minimum plus the
// truncation of span * t + 0.5 in 32-bit floats. At 0.35, 0.45, 0.65 and 0.95 the float
// product rounds up to the half step; a double would stay below it and give one less.
struct DragCase {
  const char* why;
  int minimum, maximum;
  int offset;  // of the pointer from the knob's place at 0
  int expected;
};

// With 100 pixels of travel an offset is a percentage: 35 over 0 .. 10 gives 3.5 + 0.5 = 4, and
// over 5 .. 15 gives 5 + 4 = 9. Inverted, 10 .. 0 has a span of -10, so -3.5 + 0.5 = -3 and the
// value is 7. The offsets -20 and 120 rely on the slider to hold the position within its ends,
// because setNormalized itself does not clamp.
const DragCase kDragCases[] = {
    {"the start", 0, 10, 0, 0},
    {"the end", 0, 10, 100, 10},
    {"before the start", 0, 10, -20, 0},
    {"past the end", 0, 10, 120, 10},
    {"0.35 rounds up in floats", 0, 10, 35, 4},
    {"0.45 rounds up in floats", 0, 10, 45, 5},
    {"0.65 rounds up in floats", 0, 10, 65, 7},
    {"0.95 rounds up in floats", 0, 10, 95, 10},
    {"below a half step", 0, 10, 34, 3},
    {"an exact half step", 0, 10, 25, 3},
    {"from the minimum", 5, 15, 35, 9},
    {"an inverted range counts down from the minimum", 10, 0, 35, 7},
};

// The two forms of one integer: typed into the number box it goes through a 32-bit float;
// pasted or stored in a preset it is held exactly.
TEST(AgeValueInteger, TypedNumbersGoThroughAFloatPastedAndStoredOnesAreExact) {
  struct Case {
    const char* text;
    int minimum, maximum;
    // What setText must leave in the value, and what ageParseWhole followed by ageHoldInt must
    // return, for the same text and limits.
    int typed, exact;
  };
  // Above 2^26 neighbouring floats are 8 apart, so 123456789 becomes 123456792 when typed.
  // 2147483647 rounds up to 2^31, past the largest int, and saturates back to INT_MAX, which is
  // why both forms agree there.
  const Case cases[] = {
      {"16777217", 0, 0, 16777216, 16777217},
      {"123456789", 0, 0, 123456792, 123456789},
      {"-16777217", 0, 0, -16777216, -16777217},
      {"16777217", 0, 20000000, 16777216, 16777217},
      {"2147483647", 0, 0, INT_MAX, INT_MAX},
      {"-2147483648", 0, 0, INT_MIN, INT_MIN},
      {"150", 0, 100, 100, 100},
      {"-5", 0, 100, 0, 0},
      {"7", 10, 0, 0, 0},  // an inverted range: raised to 10, then lowered to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.minimum) + " .. " + std::to_string(c.maximum));
    AgeValueInt typed(nullptr, 1);
    typed.minimum = c.minimum;
    typed.maximum = c.maximum;
    typed.setText(const_cast<char*>(c.text));
    EXPECT_EQ(typed.value, c.typed) << "typed";
    int whole = 0;
    // An ASSERT, since after a failed parse the comparison below would judge a number that did not
    // come from the text.
    ASSERT_TRUE(ageParseWhole(c.text, whole));
    EXPECT_EQ(ageHoldInt(whole, c.minimum, c.maximum), c.exact) << "pasted or stored";
  }
}

// A bit group takes any 32-bit word, written signed or unsigned, and nothing else.
TEST(AgeWord, AnyThirtyTwoBitWordSignedOrUnsigned) {
  struct Case {
    double number;
    bool taken;
    int word;
  };
  // The accepted numbers run from -2^31 to 2^32 - 1. The upper half wraps to the int with the same
  // bits: 4294967295 has all 32 bits set and reads as -1, while 2147483648 and -2147483648 are
  // both the word INT_MIN. One step beyond either end is refused, as are fractions, infinity and
  // NaN.
  const Case cases[] = {
      {0, true, 0},
      {-1, true, -1},
      {4294967295.0, true, -1},
      {2147483648.0, true, INT_MIN},
      {-2147483648.0, true, INT_MIN},
      {2147483647.0, true, INT_MAX},
      {4294967296.0, false, 0},
      {-2147483649.0, false, 0},
      {1.5, false, 0},
      {INFINITY, false, 0},
      {NAN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A marker that no accepted row expects, so a refused number that still wrote to the word
    // would show.
    int word = 12345;
    EXPECT_EQ(ageWordOf(c.number, word), c.taken);
    EXPECT_EQ(word, c.taken ? c.word : 12345) << "a refused number leaves the word alone";
  }
}

TEST(AgeValueInteger, SliderPositionsBecomeValuesInFloats) {
  const AgeSlider slider{0, 0, 125, 20};
  // The offsets in kDragCases are hundredths of the range only while the travel is 100, so a
  // change in the slider's geometry stops the test here instead of failing row by row.
  ASSERT_EQ(slider.travel(), 100);
  for (const DragCase& c : kDragCases) {
    SCOPED_TRACE(c.why);
    AgeValueInt v(nullptr, 1);
    v.minimum = c.minimum;
    v.maximum = c.maximum;
    // Offsets count from the knob's place at 0, so start() is added to turn them into pointer
    // positions.
    v.setNormalized(slider.valueAt(static_cast<float>(slider.start() + c.offset)));
    EXPECT_EQ(v.value, c.expected);
  }
}

// The float counterpart of IntCase, with the same rule that op decides whether number or text is
// read.
struct FloatCase {
  const char* name;
  float minimum, maximum, start;
  Op op;
  float number;
  const char* text;
  float expected;
};

// Any equal limits mean no range, not just 0 and 0: with 2 and 2, -7.25 passes unchanged. There is
// no rounding to a step: 0.25 of 10 .. 20 is 10 + 2.5 = 12.5. The texts "nan" and "inf" count as
// no number, so the old value stays.
const FloatCase kFloatCases[] = {
    {"setFloat clamps to the maximum", 0, 1, 0.5f, kSetFloat, 2.0f, nullptr, 1.0f},
    {"setFloat clamps to the minimum", -1, 1, 0, kSetFloat, -3.0f, nullptr, -1.0f},
    {"setFloat without a range takes anything", 2, 2, 0, kSetFloat, -7.25f, nullptr, -7.25f},
    {"setNormalized scales and offsets", 10, 20, 0, kSetNormalized, 0.25f, nullptr, 12.5f},
    {"setNormalized does not clamp", 0, 10, 0, kSetNormalized, 1.5f, nullptr, 15.0f},
    {"setText parses and clamps", 0, 10, 1, kSetText, 0, "12.5", 10.0f},
    {"setText keeps the value without a number", 0, 10, 1.5f, kSetText, 0, "none", 1.5f},
    {"setText refuses nan", 0, 0, 1.5f, kSetText, 0, "nan", 1.5f},
    {"setText refuses inf", 0, 0, 1.5f, kSetText, 0, "inf", 1.5f},
};

TEST(AgeValueFloat, Rules) {
  for (const FloatCase& c : kFloatCases) {
    SCOPED_TRACE(c.name);
    AgeValueFloat v(nullptr, 1);
    v.minimum = c.minimum;
    v.maximum = c.maximum;
    v.value = c.start;
    if (c.op == kSetFloat) v.setFloat(c.number);
    if (c.op == kSetNormalized) v.setNormalized(c.number);
    if (c.op == kSetText) v.setText(const_cast<char*>(c.text));
    EXPECT_FLOAT_EQ(v.value, c.expected);
  }
}

TEST(AgeValue, TextsRangesAndPositions) {
  AgeValueShort s(nullptr, 1);
  s.minimum = -5;
  s.maximum = 15;
  s.value = 0;
  // The index matters to option lists; a single number gives its text whatever index is passed.
  EXPECT_STREQ(s.getText(3), "0");
  EXPECT_FLOAT_EQ(s.getRange(), 20.0f);
  // The position is (value - minimum) / range, here (0 + 5) / 20 = 0.25.
  EXPECT_FLOAT_EQ(s.getNormalized(), 0.25f);
  EXPECT_FLOAT_EQ(s.getFloat(), 0.0f);

  AgeValueFloat f(nullptr, 1);
  f.minimum = 1;
  f.maximum = 3;
  f.value = 1.5f;
  EXPECT_STREQ(f.getText(0), "1.5000");
  EXPECT_FLOAT_EQ(f.getNormalized(), 0.25f);
  f.value = -3e38f;  // the widest text still fits the buffer, whole
  std::string widest = f.getText(0);
  // A minus sign, 39 digits before the point, the point and four decimals: 1 + 39 + 1 + 4 = 45.
  EXPECT_EQ(widest.size(), 45u);
  EXPECT_EQ(widest.substr(widest.size() - 5), ".0000");

  AgeValueCall call(nullptr, 0, 12);
  EXPECT_STREQ(call.getText(0), "");
  EXPECT_FLOAT_EQ(call.getRange(), 0.0f);
  EXPECT_EQ(call.getCount(), 1);
}

TEST(AgeValue, MaxTextLengthIs32ButForStrings) {
  KeptMemory kept;
  AgeValueInt i(nullptr, 1);
  AgeValueFloat f(nullptr, 1);
  AgeValueOption o(nullptr, 1);
  AgeValueCall c(nullptr, 1, 2);
  AgeValueString s(nullptr, "abc", 80, 1);
  // Asked through base pointers, so the answer is the one that code holding a plain AgeValue gets.
  for (AgeValue* v : std::vector<AgeValue*>{&i, &f, &o, &c}) EXPECT_EQ(v->getMaxTextLength(), 32);
  EXPECT_EQ(s.getMaxTextLength(), 80);
}

TEST(AgeValueString, HoldsWholeTextsOfAnyLength) {
  KeptMemory kept;  // a string value never releases the buffer it holds last
  AgeValueString s(nullptr, "short", 4, 9);
  EXPECT_STREQ(s.getText(0), "short");  // longer than the game's maximum: kept as sent
  std::string longText(300, 'x');
  // 300 characters against a maximum of 4: setText does not cut a text to the maximum, so a caller
  // that needs the limit has to apply it.
  s.setText(longText.data());
  EXPECT_EQ(std::string(s.getText(0)), longText);
  // Going back to a short text shows that no tail of the 300 characters is left behind.
  s.setText(const_cast<char*>("ab"));
  EXPECT_STREQ(s.getText(0), "ab");
}

// Three options with "Mid" chosen. currentValue and selectedIndex are set by hand and must agree,
// 20 being the value at index 1, because the tests below rely on both.
AgeValueOption threeOptions() {
  AgeValueOption o(nullptr, 5);
  o.addOption(const_cast<char*>("Low"), 10);
  o.addOption(const_cast<char*>("Mid"), 20);
  o.addOption(const_cast<char*>("High"), 30);
  o.currentValue = 20;
  o.selectedIndex = 1;
  return o;
}

TEST(AgeValueOption, SelectsByExactName) {
  AgeValueOption o = threeOptions();
  EXPECT_EQ(o.getCount(), 3);
  EXPECT_STREQ(o.getText(2), "High");
  EXPECT_STREQ(o.getText(3), "");  // past the list
  EXPECT_STREQ(o.getText(-1), "");
  // A name that is not in the list leaves both the index and the value as they were.
  o.setText(const_cast<char*>("high"));  // case differs: nothing
  EXPECT_EQ(o.getSelected(), 1);
  EXPECT_EQ(o.getOptionValue(), 20);
  o.setText(const_cast<char*>("High"));
  EXPECT_EQ(o.getSelected(), 2);
  EXPECT_EQ(o.getOptionValue(), 30);
}

TEST(AgeValueOption, HoldsAtMost256Options) {
  AgeValueOption o(nullptr, 1);
  int added = 0;
  // The last 44 of the 300 calls must return false and add nothing. Equal names are accepted,
  // since every option here is called "o".
  for (int i = 0; i < 300; ++i) added += o.addOption(const_cast<char*>("o"), i) ? 1 : 0;
  EXPECT_EQ(added, 256);
  EXPECT_EQ(o.getCount(), 256);
}

// Each class's words after AGE_VALUE, and what its read takes back.
TEST(AgeValue, WireWords) {
  KeptMemory kept;
  ScriptStream wire;
  AgeValueByte b(nullptr, 7);
  b.value = -3;
  b.write(wire);
  AgeValueFloat f(nullptr, 8);
  f.value = 0.5f;
  f.write(wire);
  AgeValueOption o = threeOptions();
  // Two different numbers, so that a swap of the reply words would show in the order written.
  o.replyA = 111;
  o.replyB = 222;
  o.write(wire);
  AgeValueCall c(nullptr, 1, 12);
  c.write(wire);
  int half;
  float h = 0.5f;
  // The expected word is the float's bit pattern, not its value converted to an int, so the bytes
  // are copied.
  std::memcpy(&half, &h, 4);
  // Byte and float write type, id and value. The option writes just its two reply words and the
  // chosen option's value, 20 and not the index 1, and the call adds nothing.
  EXPECT_EQ(wire.writtenInts(), (std::vector<int>{AGE_TYPE_BYTE, 7, -3, AGE_TYPE_FLOAT, 8, half, 111, 222, 20}));

  ScriptStream strings;
  AgeValueString s(nullptr, "hi", 10, 4);
  s.write(strings);
  // Words go out with the high byte first. The second is the id 4 and the third the length 2,
  // followed by the characters without a terminating zero.
  std::vector<uint8_t> expected = {0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 2, 'h', 'i'};
  EXPECT_EQ(strings.writtenBytes(), expected);

  ScriptStream replies;
  // Replies carry values alone, without type or id, so they must be queued in exactly the order of
  // the reads below; one read too long or too short would shift all that follow.
  replies.putInt(42).putFloat(2.25f).putString("back").putInts({1, 2, 3});
  AgeValueInt i(nullptr, 1);
  i.read(replies);
  f.read(replies);
  s.read(replies);
  o.read(replies);
  c.read(replies);
  EXPECT_EQ(i.value, 42);
  EXPECT_FLOAT_EQ(f.value, 2.25f);
  EXPECT_STREQ(s.getText(0), "back");
  EXPECT_EQ(o.replyA, 1);
  EXPECT_EQ(o.replyB, 2);
  EXPECT_EQ(o.currentValue, 3);
  // Nothing is left over: the option took the last three words and the call's read took none.
  EXPECT_EQ(replies.unread(), 0u);
}

TEST(AgeValue, FetchAsksAndReadsTheReply) {
  ScriptStream wire;
  // The reply is queued first because fetch writes its request and reads the answer within one
  // call.
  wire.putFloat(9.5f);
  AgeValueFloat f(nullptr, 33);
  f.fetch(wire);
  EXPECT_FLOAT_EQ(f.value, 9.5f);
  // The request is the type and the id alone; the current value is not sent.
  EXPECT_EQ(wire.writtenInts(), (std::vector<int>{AGE_TYPE_FLOAT, 33}));
}

}  // namespace
