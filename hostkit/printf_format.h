// Marks a printf-style function so the compiler checks its calls. mingw-w64 formats with
// the C99 rules (%zu, %lld) the project uses, which its compiler calls gnu_printf.
#pragma once

#ifdef __MINGW32__
#define KIT_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define KIT_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif
