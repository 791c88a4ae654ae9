// UTF-16 against UTF-8 and Latin-1, and the last-error code the conversions report through.
#include <windows.h>

#include <cstring>

namespace {

const UINT kLatin1 = 28591;

thread_local DWORD lastError = 0;

int failWith(DWORD code) {
  lastError = code;
  return 0;
}

// One code point taken from the input: how many units it took, and whether they were
// well formed (an ill-formed piece gives U+FFFD).
struct Taken {
  char32_t code;
  int units;
  bool valid;
};

const Taken kIllFormed = {0xFFFD, 1, false};

// The longest well-formed start of a UTF-8 sequence counts as one ill-formed piece, so a
// broken sequence does not swallow the bytes after it.
Taken takeUtf8(const unsigned char* p, int left) {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  int length = 0;
  char32_t code = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kIllFormed;
  }
  for (int k = 1; k < length; ++k) {
    if (k >= left || p[k] < low || p[k] > high) return {0xFFFD, k, false};
    code = (code << 6) | (p[k] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, length, true};
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

Taken takeUtf16(const WCHAR* p, int left) {
  const char32_t unit = p[0];
  if (isHighSurrogate(unit) && left > 1 && isLowSurrogate(p[1]))
    return {0x10000 + ((unit - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00), 2, true};
  if (isHighSurrogate(unit) || isLowSurrogate(unit)) return kIllFormed;
  return {unit, 1, true};
}

// Writes into the caller's buffer, or only counts when there is none.
template <class Unit>
class Output {
 public:
  Output(Unit* buffer, int capacity) : buffer_(capacity > 0 ? buffer : nullptr), capacity_(capacity) {}
  bool put(char32_t unit) {
    if (buffer_) {
      if (count_ >= capacity_) return false;
      buffer_[count_] = static_cast<Unit>(unit);
    }
    ++count_;
    return true;
  }
  int count() const { return count_; }

 private:
  Unit* buffer_;
  int capacity_;
  int count_ = 0;
};

bool putUtf16(Output<WCHAR>& out, char32_t code) {
  if (code < 0x10000) return out.put(code);
  code -= 0x10000;
  return out.put(0xD800 + (code >> 10)) && out.put(0xDC00 + (code & 0x3FF));
}

bool putUtf8(Output<char>& out, char32_t code) {
  if (code < 0x80) return out.put(code);
  if (code < 0x800) return out.put(0xC0 | (code >> 6)) && out.put(0x80 | (code & 0x3F));
  if (code < 0x10000)
    return out.put(0xE0 | (code >> 12)) && out.put(0x80 | ((code >> 6) & 0x3F)) && out.put(0x80 | (code & 0x3F));
  return out.put(0xF0 | (code >> 18)) && out.put(0x80 | ((code >> 12) & 0x3F)) &&
         out.put(0x80 | ((code >> 6) & 0x3F)) && out.put(0x80 | (code & 0x3F));
}

bool knownCodePage(UINT codePage) { return codePage == CP_UTF8 || codePage == kLatin1; }

int wideLength(const WCHAR* wide) {
  int length = 0;
  while (wide[length]) ++length;
  return length;
}

// Bad arguments: no input, an empty or negative length, a size but no buffer.
bool badLengths(const void* input, int inputUnits, const void* output, int outputUnits) {
  return !input || inputUnits == 0 || inputUnits < -1 || outputUnits < 0 || (outputUnits > 0 && !output);
}

}  // namespace

extern "C" DWORD GetLastError(void) { return lastError; }
extern "C" void SetLastError(DWORD code) { lastError = code; }

extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR wide, int wideUnits) {
  if (badLengths(text, bytes, wide, wideUnits) || !knownCodePage(codePage)) return failWith(ERROR_INVALID_PARAMETER);
  const DWORD allowed = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : MB_ERR_INVALID_CHARS | MB_PRECOMPOSED;
  if (flags & ~allowed) return failWith(ERROR_INVALID_FLAGS);
  const int length = bytes == -1 ? static_cast<int>(std::strlen(text)) + 1 : bytes;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  Output<WCHAR> out(wide, wideUnits);
  for (int i = 0; i < length;) {
    const Taken taken = codePage == CP_UTF8 ? takeUtf8(p + i, length - i) : Taken{p[i], 1, true};
    if (!taken.valid && (flags & MB_ERR_INVALID_CHARS)) return failWith(ERROR_NO_UNICODE_TRANSLATION);
    if (!putUtf16(out, taken.code)) return failWith(ERROR_INSUFFICIENT_BUFFER);
    i += taken.units;
  }
  return out.count();
}

extern "C" int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideUnits, LPSTR text, int bytes,
                                   LPCCH defaultChar, LPBOOL usedDefaultChar) {
  if (badLengths(wide, wideUnits, text, bytes) || !knownCodePage(codePage)) return failWith(ERROR_INVALID_PARAMETER);
  const bool utf8 = codePage == CP_UTF8;
  if (flags & ~(utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS)) return failWith(ERROR_INVALID_FLAGS);
  // UTF-8 holds every character: a default character has no meaning there.
  if (utf8 && (defaultChar || usedDefaultChar)) return failWith(ERROR_INVALID_PARAMETER);
  const int length = wideUnits == -1 ? wideLength(wide) + 1 : wideUnits;
  const char32_t fallback = static_cast<unsigned char>(defaultChar ? *defaultChar : '?');
  bool usedFallback = false;
  Output<char> out(text, bytes);
  for (int i = 0; i < length;) {
    const Taken taken = takeUtf16(wide + i, length - i);
    if (!taken.valid && (flags & WC_ERR_INVALID_CHARS)) return failWith(ERROR_NO_UNICODE_TRANSLATION);
    const bool fits = utf8 || (taken.valid && taken.code < 0x100);
    usedFallback |= !fits;
    if (!(utf8 ? putUtf8(out, taken.code) : out.put(fits ? taken.code : fallback)))
      return failWith(ERROR_INSUFFICIENT_BUFFER);
    i += taken.units;
  }
  if (usedDefaultChar) *usedDefaultChar = usedFallback ? TRUE : FALSE;
  return out.count();
}
