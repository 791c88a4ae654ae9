/*
 * Converts names between the program's UTF-8 and the wide strings of the system calls, and checks
 * whether a path is plain. Both conversions ask Windows for the length first, then fill a string
 * of that size. The path check goes from prefixes to drive, colon and finally component names, and
 * the first rule that matches gives the reason.
 */
#include "hostkit/win32/names.h"

#include <windows.h>

#include <array>
#include <cctype>
#include <string_view>

namespace winnames {

namespace {

// Length -1 makes Windows count the terminating null: "abc" gives 4, and the resize to 3 drops it.
// Failure gives an empty string.
std::wstring widenFrom(UINT codePage, DWORD flags, const char* name) {
  const int length = MultiByteToWideChar(codePage, flags, name, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, name, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length) - 1);
  return wide;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, whatever the case, with or without an extension and
// trailing spaces: Windows opens the device instead of a file.
bool isReservedName(std::string_view component) {
  // Cutting at the first dot turns "nul.tar.gz" into "nul"; "CON .txt" leaves "CON ", whose space
  // goes next.
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view reserved : kPlain)
    if (upper == reserved) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

bool hasReservedComponent(std::string_view name) {
  size_t start = 0;
  // After a trailing separator start equals the size; that empty component matches nothing, and
  // the next step ends the loop.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (isReservedName(name.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::wstring widen(const char* name) {
  if (!name || !*name) return {};
  std::wstring wide = widenFrom(CP_UTF8, MB_ERR_INVALID_CHARS, name);
  // The name is not empty here, so an empty result can only mean that the UTF-8 conversion failed.
  return wide.empty() ? widenFrom(CP_ACP, 0, name) : wide;
}

std::string narrow(const wchar_t* text) {
  if (!text || !*text) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(length) - 1);
  return utf8;
}

std::string narrow(const std::wstring& text) { return narrow(text.c_str()); }

const char* whyNotPlain(const char* name) {
  std::string_view path = name ? name : "";
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
    return path.size() >= 4 && (path[2] == '?' || path[2] == '.') && isSeparator(path[3]) ? "a device or verbatim path"
                                                                                          : "a UNC path";
  if (path.starts_with("\\??\\")) return "a device or verbatim path";
  if (hasDrive(path) && (path.size() == 2 || !isSeparator(path[2]))) return "a drive without a folder";
  // The search skips the drive's own colon: "C:\a" passes, "C:\a:b" does not.
  if (path.find(':', hasDrive(path) ? 2 : 0) != std::string_view::npos) return "an alternate stream";
  if (hasReservedComponent(path)) return "a device name";
  return nullptr;
}

}  // namespace winnames
