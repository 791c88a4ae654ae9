// Names on Windows. The program keeps paths in UTF-8 and hands them to the system's wide
// calls; a name that is not UTF-8 (bytes a game sent) reaches the system as an A call would
// take it, through the ANSI code page.
#pragma once

#include <string>

namespace winnames {

std::wstring widen(const char* name);
// UTF-8.
std::string narrow(const wchar_t* text);
std::string narrow(const std::wstring& text);

// Why Windows would not take `name` as a plain path of a file under a root folder: a drive
// without a separator ("C:name", the drive's current folder), a device or verbatim prefix
// ("\\?\", "\\.\"), a UNC path, an alternate stream ("name:stream") or a reserved device
// name ("CON", "nul.txt", "COM1"). Null when it is a plain path.
const char* whyNotPlain(const char* name);

}  // namespace winnames
