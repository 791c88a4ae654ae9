// The kept fuzz inputs and crash inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"

namespace {

TEST(KmbFuzzReplay, EveryKeptInputImportsWithoutFault) {
  EXPECT_GE(replayFuzzInputs({"fuzz/meshgate/corpus", "fuzz/meshgate/crashes"}), 6) << "the corpus is missing";
}

}  // namespace
