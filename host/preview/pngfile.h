// Writes decoded pictures as PNG files (RGBA, 8 bits a channel).
#pragma once

#include <string>

#include "host/preview/gxtexture.h"

namespace inspect {

// zlib's fastest level, with runs only (pngfile.cpp): previews are written for every level
// of every texture, and the files are looked at, not shipped.
constexpr int kPngCompressionLevel = 1;

// False with the reason when the file cannot be written whole.
bool writePng(const std::string& path, const gx::Picture& picture, std::string& error);

}  // namespace inspect
