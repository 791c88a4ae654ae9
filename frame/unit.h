// Console print and fatal stop of one source unit. A unit names itself once:
//   KIT_UNIT("filtKmbParser", "meshgate/filtKmbParser", 12);
// (a unit that never halts passes nullptr and 0) and then calls unitPrint and unitHalt.
#pragma once

#include <cstdarg>

#include "hostkit/printf_format.h"

// The strings are held by pointer and must outlive the unit. When haltPath is null, a halt reports
// prefix in its place.
struct UnitInfo {
  const char* prefix;
  const char* haltPath;
  int haltLine;
};

// Does nothing without a console. Messages longer than 1023 bytes are cut, and the caller still
// has to end args.
void unitPrintWith(const UnitInfo& unit, const char* format, va_list args);
[[noreturn]] void unitHaltWith(const UnitInfo& unit, const char* format, va_list args);

// Use once per source file, at namespace scope: the unnamed namespace gives each file its own
// kThisUnit, and a second use would define it twice. The format attribute lets the compiler check
// arguments against the format string. unitHalt has no va_end because unitHaltWith does not
// return. The closing static_assert takes the semicolon written after the macro.
#define KIT_UNIT(prefix, haltPath, haltLine)                                                \
  namespace {                                                                               \
  [[maybe_unused]] constexpr UnitInfo kThisUnit{prefix, haltPath, haltLine};                \
  [[maybe_unused]] KIT_PRINTF_FORMAT(1, 2) void unitPrint(const char* f, ...) {             \
    va_list args;                                                                           \
    va_start(args, f);                                                                      \
    unitPrintWith(kThisUnit, f, args);                                                      \
    va_end(args);                                                                           \
  }                                                                                         \
  [[maybe_unused]] [[noreturn]] KIT_PRINTF_FORMAT(1, 2) void unitHalt(const char* f, ...) { \
    va_list args;                                                                           \
    va_start(args, f);                                                                      \
    unitHaltWith(kThisUnit, f, args);                                                       \
  }                                                                                         \
  }                                                                                         \
  static_assert(true)
