// The PNG writer of the Windows build (stored deflate blocks, no libpng): its files decode, by
// libpng, to the very texels written and to what the libpng writer's files decode to.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/preview/pngfile.h"
#include "host/preview/storedpng.h"

namespace {

namespace fs = std::filesystem;

// Each channel follows the texel's index by its own rule and wraps at 256, so swapped channels,
// shifted rows or a lost alpha show up. Texel 40 is 24, 5, 215, 9: 280 less 256, 40 over 8, 255
// less 40, and 521 less 512.
gx::Picture patterned(int width, int height) {
  gx::Picture picture;
  picture.width = width;
  picture.height = height;
  for (int i = 0; i < width * height; ++i)
    picture.texels.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i >> 3), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 13 + 1)});
  return picture;
}

// RGBA texels as libpng decodes the file; empty when it does not decode.
std::vector<gx::Rgba> decoded(const fs::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format must be set before the size is asked for, as PNG_IMAGE_SIZE depends on it. At four
  // bytes a texel, a 3 by 2 picture takes 24 bytes and so 6 elements.
  image.format = PNG_FORMAT_RGBA;
  std::vector<gx::Rgba> texels(PNG_IMAGE_SIZE(image) / 4);
  if (!png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return texels;
}

TEST(StoredPngTest, DecodesToTheTexelsWrittenAndToWhatLibpngWrites) {
  struct Row {
    const char* why;
    int width, height;
  };
  // A stored deflate block holds at most 65535 bytes, and each row adds a filter byte to its
  // texels. At 128 by 128 that is 128 times 513, or 65664 bytes, 129 too many for one block; 300
  // by 200 gives 240200 bytes, which need at least four.
  const std::vector<Row> rows = {
      {"one texel", 1, 1},
      {"an odd width", 3, 2},
      {"just over one stored block", 128, 128},
      {"several stored blocks", 300, 200},
  };
  const fs::path folder = fs::temp_directory_path() / ("stored_png_" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const gx::Picture picture = patterned(row.width, row.height);
    const fs::path stored = folder / "stored.png", compressed = folder / "compressed.png";
    FILE* file = std::fopen(stored.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(inspect::writeStoredPng(file, picture));
    // Closing flushes what stdio still buffers; the file must be complete before it is decoded.
    std::fclose(file);
    std::string error;
    ASSERT_TRUE(inspect::writePng(compressed.string(), picture, error)) << error;
    int width = 0, height = 0, libWidth = 0, libHeight = 0;
    const std::vector<gx::Rgba> ours = decoded(stored, width, height);
    // The texels are one flat list, so a 3 by 2 and a 2 by 3 picture could compare equal; the
    // sizes are therefore checked on their own.
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    EXPECT_TRUE(ours == picture.texels) << "the texels written";
    EXPECT_TRUE(ours == decoded(compressed, libWidth, libHeight)) << "what the libpng writer's file decodes to";
  }
  fs::remove_all(folder);
}

}  // namespace
