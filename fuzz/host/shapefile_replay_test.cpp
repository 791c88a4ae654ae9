// The kept shape-file inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(ShapeFileFuzzReplayTest, EveryKeptInputReadsTheSameWholeAndInRuns) {
  EXPECT_GE(replayFuzzInputs({"fuzz/host/corpus"}), 8) << "the corpus is missing";
}

}  // namespace
