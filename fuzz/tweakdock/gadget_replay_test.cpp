// The kept fuzz inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(GadgetFuzzReplayTest, EveryKeptInputIsServed) {
  EXPECT_GE(replayFuzzInputs({"fuzz/tweakdock/gadget_corpus"}), 15) << "the corpus is missing";
}

}  // namespace
