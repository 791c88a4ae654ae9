// PNG reading and writing through libpng.
#pragma once

#include <cstddef>
#include <optional>

#include "paint.h"

namespace kitwin {

std::optional<Image> decodePng(const unsigned char* bytes, size_t size);
bool writePng(const char* path, const Surface& surface);

}  // namespace kitwin
