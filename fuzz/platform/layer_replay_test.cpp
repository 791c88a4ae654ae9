// Replays the layer fuzzer's corpus in the ordinary test build.
#include "tests/support/fuzz_replay.h"

TEST(LayerFuzzReplay, EveryCorpusProgramRunsToTheEnd) {
  EXPECT_GT(replayFuzzInputs({"fuzz/platform/corpus"}), 0) << "the corpus is empty";
}
