/*
 * Builds printf-style text in which string arguments are escaped before they are padded, so a
 * control byte in an argument comes out as visible characters. The formatter walks the format
 * once, copies plain characters, parses each conversion into a small record and then takes its
 * arguments from the list. Strings are laid out by hand, while numbers, characters and pointers go
 * through snprintf with the conversion's own text. Output grows in a std::string and is cut to the
 * caller's buffer only at the end. Nothing is kept between calls.
 */
#include "hostkit/consoletext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace consoletext {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// Length of the valid UTF-8 sequence of two or more bytes at `at` (0 when there is none).
// Overlong forms and surrogates are not valid; a C1 control in UTF-8 (C2 80..9F) is not
// taken either, so it is escaped byte by byte.
size_t utf8Sequence(const unsigned char* at, size_t left) {
  unsigned char lead = at[0];
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  // Checked before any continuation byte is read, so a character cut off by the end of the text
  // gives 0 instead of a read past it.
  if (length == 0 || length > left) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((at[i] & 0xC0) != 0x80) return 0;
  if (lead == 0xC2 && at[1] <= 0x9F) return 0;
  // The second byte's range depends on the lead: E0 80..9F and F0 80..8F would be overlong, ED
  // A0..BF are surrogates, and F4 90 and up lies beyond U+10FFFF.
  if (lead == 0xE0 && at[1] < 0xA0) return 0;
  if (lead == 0xED && at[1] >= 0xA0) return 0;
  if (lead == 0xF0 && at[1] < 0x90) return 0;
  if (lead == 0xF4 && at[1] >= 0x90) return 0;
  return length;
}

void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
}

std::string escaped(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    // A valid sequence is copied whole because its later bytes can look like C1 controls: in D0 90
    // the 90 alone would be escaped.
    if (size_t sequence = bytes[i] >= 0xC0 ? utf8Sequence(bytes + i, length - i) : 0) {
      out.append(text + i, sequence);
      i += sequence;
    } else if (isControl(bytes[i]) || bytes[i] == 0xC2) {
      appendEscape(out, bytes[i++]);  // a lone C2 could only begin a C1 control here
    } else {
      out += text[i++];
    }
  }
  return out;
}

// One conversion of a printf format: its text, and what it takes from the arguments.
struct Conversion {
  std::string written;  // the conversion as the format has it: "%-10.*s"
  char kind = 0;        // the conversion letter
  std::string length;
  bool starWidth = false;
  bool starPrecision = false;
  int width = 0;
  int precision = -1;
};

// Fills `c` from the conversion at `at` and returns the place just after it. "%-10.*s" gives width
// 10, starPrecision true and kind 's'. The loops test for the terminator first because strchr also
// finds the terminating zero.
const char* parseConversion(const char* at, Conversion& c) {
  const char* start = at++;  // the '%'
  while (*at && std::strchr("-+ #0'", *at)) ++at;
  if (*at == '*') {
    c.starWidth = true;
    ++at;
  }
  while (*at >= '0' && *at <= '9') c.width = c.width * 10 + (*at++ - '0');
  if (*at == '.') {
    ++at;
    if (*at == '*') {
      c.starPrecision = true;
      ++at;
    } else {
      // A dot without digits means precision 0, which differs from -1, no precision: "%.s" prints
      // nothing.
      c.precision = 0;
      while (*at >= '0' && *at <= '9') c.precision = c.precision * 10 + (*at++ - '0');
    }
  }
  const char* lengthStart = at;
  while (*at && std::strchr("hljztL", *at)) ++at;
  c.length.assign(lengthStart, at);
  // When the format ends inside a conversion, kind stays 0 and the pointer stays on the
  // terminator, so the caller's loop ends there.
  c.kind = *at ? *at++ : 0;
  c.written.assign(start, at);
  return at;
}

// T must be the type that the conversion's letter and length call for, after argument promotion.
// The text still contains its stars, so their values are passed again, ahead of the value.
template <class T>
void appendFormatted(std::string& out, const Conversion& c, int width, int precision, T value) {
  char piece[512];
  int n;
  if (c.starWidth && c.starPrecision)
    n = std::snprintf(piece, sizeof piece, c.written.c_str(), width, precision, value);
  else if (c.starWidth) n = std::snprintf(piece, sizeof piece, c.written.c_str(), width, value);
  else if (c.starPrecision) n = std::snprintf(piece, sizeof piece, c.written.c_str(), precision, value);
  else n = std::snprintf(piece, sizeof piece, c.written.c_str(), value);
  // snprintf returns the length it wanted, not what it stored, so a longer piece counts as the 511
  // bytes that fit.
  if (n > 0) out.append(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
}

// Precision limits the raw bytes, width counts the escaped ones. "%6.3s" with a, newline, b, c
// takes three bytes, shows them as four characters and pads with two spaces. With a precision the
// text needs no terminator within that many bytes.
void appendString(std::string& out, const Conversion& c, int width, int precision, const char* text) {
  if (!text) text = "(null)";
  size_t length = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : std::strlen(text);
  std::string shown = escaped(text, length);
  bool left = c.written.find('-') != std::string::npos;
  size_t pad = width > 0 && static_cast<size_t>(width) > shown.size() ? static_cast<size_t>(width) - shown.size() : 0;
  if (!left) out.append(pad, ' ');
  out += shown;
  if (left) out.append(pad, ' ');
}

// The list comes by reference so that the caller goes on after the argument taken here. Types
// shorter than int arrive promoted, so "h" and "hh" are read as int and narrowed by snprintf.
void appendInteger(std::string& out, const Conversion& c, int width, int precision, va_list& args) {
  const bool isSigned = c.kind == 'd' || c.kind == 'i';
  if (c.length == "ll" || c.length == "j") {
    if (isSigned) appendFormatted(out, c, width, precision, va_arg(args, long long));
    else appendFormatted(out, c, width, precision, va_arg(args, unsigned long long));
  } else if (c.length == "l" || c.length == "z" || c.length == "t") {
    if (isSigned) appendFormatted(out, c, width, precision, va_arg(args, long));
    else appendFormatted(out, c, width, precision, va_arg(args, unsigned long));
  } else {
    if (isSigned) appendFormatted(out, c, width, precision, va_arg(args, int));
    else appendFormatted(out, c, width, precision, va_arg(args, unsigned));
  }
}

void appendConversion(std::string& out, const Conversion& c, va_list& args) {
  // Star values precede the value in the list, width first, so these reads must stay in this order
  // and before the switch.
  int width = c.starWidth ? va_arg(args, int) : c.width;
  int precision = c.starPrecision ? va_arg(args, int) : c.precision;
  switch (c.kind) {
    case 's': appendString(out, c, width, precision, va_arg(args, const char*)); break;
    case 'c': appendFormatted(out, c, width, precision, va_arg(args, int)); break;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': appendInteger(out, c, width, precision, args); break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (c.length == "L") appendFormatted(out, c, width, precision, va_arg(args, long double));
      else appendFormatted(out, c, width, precision, va_arg(args, double));
      break;
    case 'p': appendFormatted(out, c, width, precision, va_arg(args, void*)); break;
    case '%': out += '%'; break;
    // Takes no argument, so %n stores nothing.
    default: out += c.written; break;  // not a conversion the program uses; shown as written
  }
}

// Returns the full length even when the text is cut, as vsnprintf does: ten characters into
// capacity 8 store seven and a terminator, and return 10. With capacity 0 `into` is not touched.
int copyOut(const std::string& text, char* into, size_t capacity) {
  if (capacity > 0) {
    size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(into, text.data(), n);
    into[n] = '\0';
  }
  return static_cast<int>(text.size());
}

}  // namespace

size_t escape(const char* text, size_t length, char* into, size_t capacity) {
  std::string shown = escaped(text, length);
  copyOut(shown, into, capacity);
  // Unlike copyOut, this counts what was stored; the zero case comes first because capacity - 1
  // would wrap.
  return capacity == 0 ? 0 : shown.size() < capacity ? shown.size() : capacity - 1;
}

int format(char* into, size_t capacity, const char* fmt, va_list args) {
  std::string out;
  va_list walk;
  // Walking a copy leaves the caller's list where it was. It also gives a real va_list to bind by
  // reference: where that type is an array, the parameter is only a pointer.
  va_copy(walk, args);
  for (const char* at = fmt; *at;) {
    if (*at != '%') {
      out += *at++;
      continue;
    }
    Conversion c;
    at = parseConversion(at, c);
    appendConversion(out, c, walk);
  }
  va_end(walk);
  return copyOut(out, into, capacity);
}

int formatWith(char* into, size_t capacity, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = format(into, capacity, fmt, args);
  va_end(args);
  return n;
}

}  // namespace consoletext
