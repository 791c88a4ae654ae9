// The kept gadget fuzz inputs, replayed through the fuzz target in the ordinary test build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(GadgetFuzzReplayTest, EveryKeptInputIsServed) {
  std::filesystem::path corpus = KIT_SOURCE_DIR "/fuzz/tweakdock/gadget_corpus";
  int replayed = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++replayed;
  }
  EXPECT_GE(replayed, 15) << "the corpus is missing";
}

}  // namespace
