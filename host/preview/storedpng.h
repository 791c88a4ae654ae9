// PNG files written without a compression library (the Windows build has no libpng): the
// image data goes into stored deflate blocks, which every decoder reads; the files are
// bigger than compressed ones, the pixels the same.
#pragma once

#include <cstdio>

#include "host/preview/gxtexture.h"

namespace inspect {

// RGBA, 8 bits a channel, rows unfiltered; false when a write fails.
bool writeStoredPng(FILE* file, const gx::Picture& picture);

}  // namespace inspect
