// The kept fuzz inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(LinkFuzzReplayTest, EveryKeptInputIsTaken) {
  EXPECT_GE(replayFuzzInputs({"fuzz/tweaklink/corpus"}), 10) << "the corpus is missing";
}

}  // namespace
