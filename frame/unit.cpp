#include "frame/unit.h"

#include <cstdio>
#include <cstring>

#include "hostkit/consoletext.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

void unitPrintWith(const UnitInfo& unit, const char* format, va_list args) {
  if (!sysCon) return;
  sysCon->print("%s: ", unit.prefix);
  char text[1024];
  // Arguments may be a peer's bytes; the format is ours and keeps its line ends.
  int n = consoletext::format(text, sizeof text, format, args);
  if (n <= 0) return;
  int length = n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1;
  sysCon->writeBytes(text, length);
}

void unitHaltWith(const UnitInfo& unit, const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  System::halt(unit.haltPath ? unit.haltPath : unit.prefix, unit.haltLine, text);
}
