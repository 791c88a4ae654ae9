// UTF-16 against UTF-8 and Latin-1: what the layer's conversions give, held against the
// real calls by the Windows suite.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/wine.h"

namespace {

// Two tables drive the first two tests, one for each direction of conversion. Each row is asked
// for its size without a buffer, and a row that expects an error ends there. The others are
// converted into a buffer with one guard element past the end, then mostly tried again with one
// element too few. The remaining tests cover arguments that UTF-8 refuses, a surrogate pair that
// does not fit and a round trip of Latin-1 bytes. Where an error code is checked, the last error
// is cleared before the call and saved before any assertion runs.
const UINT kLatin1 = 28591;

using Wide = std::vector<WCHAR>;

// A nonzero error selects the failure path, where wide is not looked at. The length goes to the
// call as it stands and need not match text: the row with an empty length still holds one byte.
struct ToWideCase {
  const char* what;
  UINT codePage;
  DWORD flags;
  std::string text;
  int length;   // -1: up to and with the zero
  Wide wide;    // expected, when it succeeds
  DWORD error;  // expected, when it fails
};

// The surrogate row is U+1F600: less 0x10000 it leaves 0xF600, whose upper ten bits give 0xD83D
// and lower ten 0xDE00. A hex escape takes every hex digit that follows it, so a letter right
// after one must be like 'z', not 'b'. Text with a zero inside needs the std::string constructor
// with a length.
const ToWideCase kToWide[] = {
    {"UTF-8, two bytes", CP_UTF8, 0, "caf\xc3\xa9", 5, {'c', 'a', 'f', 0xE9}, 0},
    {"UTF-8, a pair of surrogates", CP_UTF8, 0, "\xf0\x9f\x98\x80", 4, {0xD83D, 0xDE00}, 0},
    {"UTF-8, a stray continuation byte", CP_UTF8, 0, "a\x80z", 3, {'a', 0xFFFD, 'z'}, 0},
    {"UTF-8, a byte that never starts one", CP_UTF8, 0, "a\xffz", 3, {'a', 0xFFFD, 'z'}, 0},
    {"UTF-8, refused when ill-formed", CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80z", 3, {}, ERROR_NO_UNICODE_TRANSLATION},
    {"UTF-8, an encoded surrogate", CP_UTF8, MB_ERR_INVALID_CHARS, "\xed\xa0\x80", 3, {}, ERROR_NO_UNICODE_TRANSLATION},
    {"UTF-8, up to the zero", CP_UTF8, 0, "ab", -1, {'a', 'b', 0}, 0},
    {"UTF-8, a zero inside", CP_UTF8, 0, std::string("a\0b", 3), 3, {'a', 0, 'b'}, 0},
    {"an empty length", CP_UTF8, 0, "a", 0, {}, ERROR_INVALID_PARAMETER},
    {"Latin-1, byte for byte", kLatin1, 0, "\xe9\xff\x80", 3, {0xE9, 0xFF, 0x80}, 0},
    {"Latin-1, nothing is ill-formed", kLatin1, MB_ERR_INVALID_CHARS, "\x81", 1, {0x81}, 0},
};

TEST(CodePagesTest, ToWideGivesTheUnitsAndSaysWhyItFails) {
  for (const ToWideCase& c : kToWide) {
    SCOPED_TRACE(c.what);
    const char* text = c.text.data();
    SetLastError(0);
    const int size = MultiByteToWideChar(c.codePage, c.flags, text, c.length, nullptr, 0);
    const DWORD error = GetLastError();  // before a failure's report can change it
    if (c.error) {
      EXPECT_EQ(size, 0);
      EXPECT_EQ(error, c.error);
      continue;
    }
    // This must stop the test on a mismatch, because size is next used as the buffer length and as
    // an index into out.
    ASSERT_EQ(size, static_cast<int>(c.wide.size()));
    Wide out(c.wide.size() + 1, 0x1234);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, text, c.length, out.data(), size), size);
    EXPECT_EQ(Wide(out.begin(), out.begin() + size), c.wide);
    EXPECT_EQ(out[static_cast<size_t>(size)], 0x1234) << "wrote past what it said";
    if (size == 1) continue;                                           // a length of 0 would ask for the size
    if (c.wide.back() >= 0xDC00 && c.wide.back() <= 0xDFFF) continue;  // a pair cut in two: below
    SetLastError(0);
    // One unit less than needed: "café" takes four and is offered three.
    const int shortUnits = MultiByteToWideChar(c.codePage, c.flags, text, c.length, out.data(), size - 1);
    const DWORD shortError = GetLastError();
    EXPECT_EQ(shortUnits, 0);
    EXPECT_EQ(shortError, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

// The UTF-8 rows leave defaultChar null and askUsed false, since Windows refuses either one with
// that code page.
struct ToBytesCase {
  const char* what;
  UINT codePage;
  DWORD flags;
  // A vector adds no terminator, so a row with length -1 must end in its own zero or the call
  // would read past the end.
  Wide wide;
  int length;  // -1: up to and with the zero
  const char* defaultChar;
  bool askUsed;
  std::string text;  // expected, when it succeeds
  BOOL used;         // expected, when asked
  DWORD error;       // expected, when it fails
};

// The euro sign 0x20AC takes three bytes in UTF-8 but has no place in Latin-1, so there it becomes
// '?' or the caller's character. WC_NO_BEST_FIT_CHARS keeps 0x100 from turning into a plain 'A'.
const ToBytesCase kToBytes[] = {
    {"UTF-8, two bytes", CP_UTF8, 0, {'c', 0xE9}, 2, nullptr, false, "c\xc3\xa9", FALSE, 0},
    {"UTF-8, three bytes", CP_UTF8, 0, {0x20AC}, 1, nullptr, false, "\xe2\x82\xac", FALSE, 0},
    {"UTF-8, a pair of surrogates", CP_UTF8, 0, {0xD83D, 0xDE00}, 2, nullptr, false, "\xf0\x9f\x98\x80", FALSE, 0},
    {"UTF-8, a lone surrogate", CP_UTF8, 0, {'a', 0xD800, 'z'}, 3, nullptr, false, "a\xef\xbf\xbdz", FALSE, 0},
    {"UTF-8, refused when lone",
     CP_UTF8,
     WC_ERR_INVALID_CHARS,
     {0xD800},
     1,
     nullptr,
     false,
     "",
     FALSE,
     ERROR_NO_UNICODE_TRANSLATION},
    {"UTF-8, up to the zero", CP_UTF8, 0, {'a', 'b', 0}, -1, nullptr, false, std::string("ab\0", 3), FALSE, 0},
    {"Latin-1, what fits", kLatin1, WC_NO_BEST_FIT_CHARS, {'c', 0xE9, 0xFF}, 3, nullptr, true, "c\xe9\xff", FALSE, 0},
    {"Latin-1, what does not fit",
     kLatin1,
     WC_NO_BEST_FIT_CHARS,
     {'c', 0x20AC, 0x100},
     3,
     nullptr,
     true,
     "c??",
     TRUE,
     0},
    {"Latin-1, a default of the caller's", kLatin1, WC_NO_BEST_FIT_CHARS, {0x20AC}, 1, "*", true, "*", TRUE, 0},
    {"an empty length", kLatin1, 0, {'a'}, 0, nullptr, false, "", FALSE, ERROR_INVALID_PARAMETER},
};

TEST(CodePagesTest, ToBytesGivesTheBytesAndSaysWhatWasReplaced) {
  for (const ToBytesCase& c : kToBytes) {
    SCOPED_TRACE(c.what);
    // Neither TRUE nor FALSE, so a flag the call never wrote fails whichever value the row
    // expects.
    BOOL used = 7;
    BOOL* usedOut = c.askUsed ? &used : nullptr;
    SetLastError(0);
    const int size =
        WideCharToMultiByte(c.codePage, c.flags, c.wide.data(), c.length, nullptr, 0, c.defaultChar, usedOut);
    const DWORD error = GetLastError();  // before a failure's report can change it
    if (c.error) {
      EXPECT_EQ(size, 0);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_EQ(size, static_cast<int>(c.text.size()));
    std::string out(c.text.size() + 1, '#');
    // Set again because the size query may already have written the flag.
    used = 7;
    EXPECT_EQ(
        WideCharToMultiByte(c.codePage, c.flags, c.wide.data(), c.length, out.data(), size, c.defaultChar, usedOut),
        size);
    EXPECT_EQ(out.substr(0, c.text.size()), c.text);
    EXPECT_EQ(out.back(), '#') << "wrote past what it said";
    if (c.askUsed) {
      EXPECT_EQ(used, c.used);
    }
    if (size == 1) continue;  // a length of 0 would ask for the size
    SetLastError(0);
    // Characters of several bytes get no exception here: the euro sign is offered two bytes of its
    // three and must be refused whole.
    const int shortBytes =
        WideCharToMultiByte(c.codePage, c.flags, c.wide.data(), c.length, out.data(), size - 1, c.defaultChar, usedOut);
    const DWORD shortError = GetLastError();
    EXPECT_EQ(shortBytes, 0);
    EXPECT_EQ(shortError, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

// UTF-8 takes no flag but the error one and no default character.
TEST(CodePagesTest, Utf8RefusesWhatHasNoMeaningForIt) {
  if (underWine())
    GTEST_SKIP() << "Wine takes MB_PRECOMPOSED and a used-default flag with CP_UTF8, which Windows refuses";
  // Room for four where one is needed, so a short buffer cannot be the cause of the failure.
  WCHAR wide[4];
  SetLastError(0);
  const int units = MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4);
  const DWORD wideError = GetLastError();
  EXPECT_EQ(units, 0);
  EXPECT_EQ(wideError, static_cast<DWORD>(ERROR_INVALID_FLAGS));
  const WCHAR a[] = {'a'};
  char text[4];
  BOOL used = FALSE;
  SetLastError(0);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, a, 1, text, 4, nullptr, &used);
  const DWORD bytesError = GetLastError();
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(bytesError, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A character whose surrogate pair does not fit is not written half.
TEST(CodePagesTest, APairThatDoesNotFitIsRefused) {
  if (underWine()) GTEST_SKIP() << "Wine writes the half of a surrogate pair that fits, which Windows refuses";
  WCHAR wide[2] = {0x1234, 0x1234};
  SetLastError(0);
  // The 'a' and the pair need three units; with two, only the first half of the pair would fit.
  const int units = MultiByteToWideChar(CP_UTF8, 0, "a\xf0\x9f\x98\x80", 5, wide, 2);
  const DWORD error = GetLastError();
  EXPECT_EQ(units, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePagesTest, EveryLatin1ByteComesBackThroughUtf8) {
  std::string latin1;
  // Zero is left out, which gives 255 bytes, and each becomes exactly one UTF-16 unit.
  for (int b = 1; b < 256; ++b) latin1 += static_cast<char>(b);
  const int length = static_cast<int>(latin1.size());
  Wide wide(latin1.size());
  ASSERT_EQ(MultiByteToWideChar(kLatin1, 0, latin1.data(), length, wide.data(), length), length);
  char utf8[1024];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8, sizeof utf8, nullptr, nullptr);
  // Bytes 1 to 127 stay single and 128 to 255 take two each, 383 in all.
  EXPECT_EQ(bytes, 127 + 2 * 128);
  Wide back(latin1.size());
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, bytes, back.data(), length), length);
  std::string again(latin1.size(), '\0');
  // Starts as TRUE so that the final check passes only if the call itself cleared it.
  BOOL used = TRUE;
  EXPECT_EQ(
      WideCharToMultiByte(kLatin1, WC_NO_BEST_FIT_CHARS, back.data(), length, again.data(), length, nullptr, &used),
      length);
  EXPECT_EQ(again, latin1);
  EXPECT_FALSE(used);
}

}  // namespace
