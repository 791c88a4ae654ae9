/*
 * Compares settings, tests ranges and turns text into numbers. The parsers share numberAt, which
 * accepts one finite decimal number, and refuse bad text instead of mending it. The hold functions
 * do the opposite: they take any number and bring it into the range, exactly or by way of a 32-bit
 * float.
 */
#include "tweakdock/age/core/agesetting.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool AgeSetting::same(const AgeSetting& other) const {
  // All four numbers count whatever the kind is, and by bits 0.0 and -0.0 differ.
  return kind == other.kind && std::memcmp(number, other.number, sizeof number) == 0 &&
         std::memcmp(&real, &other.real, sizeof real) == 0 && text == other.text;
}

bool AgeRange::holds(double v) const {
  if (!ranged()) return true;
  // The ends may come in either order: 10 .. 0 holds 5 just as 0 .. 10 does.
  double low = minimum < maximum ? minimum : maximum;
  double high = minimum < maximum ? maximum : minimum;
  return v >= low && v <= high;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skipSpaces(const char* p) {
  while (*p && isSpace(*p)) ++p;
  return p;
}

// A number at `p`; `end` is left after it. "nan" and "inf" are no numbers here.
bool numberAt(const char* p, double& into, const char*& end) {
  char* stop = nullptr;
  double v = std::strtod(p, &stop);
  if (stop == p || !std::isfinite(v)) return false;
  // strtod takes hexadecimal floats and words like "infinity"; a number is digits.
  for (const char* c = p; c < stop; ++c)
    if (!std::strchr("0123456789+-.eE", *c)) return false;
  into = v;
  end = stop;
  return true;
}

bool wholeInt(double v) { return v == std::trunc(v) && v >= INT_MIN && v <= INT_MAX; }

// Truncation toward zero that stays defined for values no int can hold.
int truncateToInt(float f) {
  if (std::isnan(f)) return 0;
  // This is 2 to the power 31; casting it or anything larger to int is undefined.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

}  // namespace

bool ageParseNumber(const char* text, double& into) {
  if (!text) return false;
  const char* end = nullptr;
  if (!numberAt(skipSpaces(text), into, end)) return false;
  return *skipSpaces(end) == 0;
}

bool ageParseWhole(const char* text, int& into) {
  double v = 0;
  if (!ageParseNumber(text, v) || !wholeInt(v)) return false;
  into = static_cast<int>(v);
  return true;
}

bool ageParseWholes(const char* text, int* into, int count) {
  if (!text) return false;
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    p = skipSpaces(p);
    // At most one comma is skipped: "1, 2" gives two numbers, "1,,2" fails at the second comma.
    // Numbers before the failure are already in `into`.
    if (i > 0 && *p == ',') p = skipSpaces(p + 1);
    double v = 0;
    if (!numberAt(p, v, p) || !wholeInt(v)) return false;
    into[i] = static_cast<int>(v);
  }
  return *skipSpaces(p) == 0;
}

int ageHoldInt(long long v, int minimum, int maximum) {
  if (minimum != maximum) {
    if (v < minimum) v = minimum;
    // Lowering comes last, so with minimum 10 and maximum 0 a 5 ends as 0.
    if (v > maximum) v = maximum;
  }
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

int ageHoldIntThroughFloat(float v, int minimum, int maximum) { return ageHoldInt(truncateToInt(v), minimum, maximum); }

bool ageWordOf(double v, int& into) {
  if (v != std::trunc(v) || v < INT_MIN || v > UINT_MAX) return false;
  // Goes through 64 bits because a double above INT_MAX cannot be cast to int directly: 4294967295
  // gives -1.
  into = static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(v)));
  return true;
}
