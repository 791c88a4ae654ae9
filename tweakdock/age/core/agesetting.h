// One element's value as the editor holds it, apart from its gadget: what an undo puts
// back, a reset restores, a preset stores and the clipboard carries as text.
#pragma once

#include <string>

struct AgeSetting {
  enum Kind { kNone, kInteger, kFloat, kColour, kBits, kOption, kText };

  Kind kind = kNone;
  // Integer: [0]; colour: R, G, B, A; bits: [0] the word; option: [0] the value, [1] the
  // index of the option shown.
  int number[4] = {};
  float real = 0;
  std::string text;

  // Floats compare by their bits, so a NaN the game sent equals itself.
  bool same(const AgeSetting& other) const;
};

// Where a pasted or stored number must lie: a range whose ends are equal takes any value.
struct AgeRange {
  double minimum = 0;
  double maximum = 0;

  bool ranged() const { return minimum != maximum; }
  bool holds(double v) const;
};

// The whole text (spaces around it allowed) as one number; false for anything else.
bool ageParseNumber(const char* text, double& into);
// A number with no fraction that an int holds.
bool ageParseWhole(const char* text, int& into);
// Whole numbers separated by spaces or commas, exactly `count` of them.
bool ageParseWholes(const char* text, int* into, int count);

// The two ways an integer is held to its range. Pasted and stored numbers are held exactly:
// raised to the minimum, then lowered to the maximum, unless the range is empty.
int ageHoldInt(long long v, int minimum, int maximum);
// Typed numbers and slider positions go through a 32-bit float, as the editor has always
// done (16777217 becomes 16777216, 123456789 becomes 123456792), truncated toward zero,
// then held as above.
int ageHoldIntThroughFloat(float v, int minimum, int maximum);

// Any 32-bit word, written signed or unsigned: a whole number from INT_MIN to UINT_MAX
// gives the word's bits; false for anything else.
bool ageWordOf(double v, int& into);
