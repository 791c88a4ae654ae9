// The kept fuzz inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(FileFuzzReplayTest, EveryKeptInputEndsItsService) {
  EXPECT_GE(replayFuzzInputs({"fuzz/tweakdock/file_corpus"}), 6) << "the corpus is missing";
}

}  // namespace
