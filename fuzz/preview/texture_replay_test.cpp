// The kept corpus of the texture decoder's fuzz program, replayed in the test build.
#include "tests/support/fuzz_replay.h"

TEST(TextureFuzzReplay, KeptInputsDecode) { EXPECT_GT(replayFuzzInputs({"fuzz/preview/corpus"}), 10); }
