// The names printed for the graphics pipeline's codes. A code beyond its table prints
// "INVALID" rather than reading past the table.
#pragma once

#include <cstddef>

const char* nameIn(const char* const* table, size_t count, unsigned code);

template <size_t N>
const char* nameIn(const char* const (&table)[N], unsigned code) {
  return nameIn(table, N, code);
}

extern const char* const texFormatNames[15];
extern const char* const texGenTypeNames[11];
extern const char* const texGenSrcNames[21];
extern const char* const texMtxNames[11];
extern const char* const tevColourArgNames[19];
extern const char* const tevAlphaArgNames[8];
extern const char* const tevOpNames[16];
extern const char* const tevBiasNames[3];
extern const char* const tevScaleNames[4];
extern const char* const tevRegNames[4];
