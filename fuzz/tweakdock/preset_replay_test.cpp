// The kept preset inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(PresetFuzzReplayTest, EveryKeptInputIsLoaded) {
  EXPECT_GE(replayFuzzInputs({"fuzz/tweakdock/preset_corpus"}), 9) << "the corpus is missing";
}

}  // namespace
