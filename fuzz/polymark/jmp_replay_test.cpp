// The kept fuzz inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(JmpFuzzReplayTest, EveryKeptInputImports) {
  EXPECT_GE(replayFuzzInputs({"fuzz/polymark/corpus"}), 10) << "the corpus is missing";
}

}  // namespace
