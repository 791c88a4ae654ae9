// The kept fuzz inputs, replayed through the fuzz target in the ordinary test build.
#include "tests/support/fuzz_replay.h"
#include "hostkit/module.h"

namespace {

TEST(AgeFuzzReplayTest, EveryKeptInputIsServed) {
  modMgr.setPluginDir(KIT_PLUGIN_DIR);
  ASSERT_NE(modMgr.load("tweakdock"), nullptr);
  EXPECT_GE(replayFuzzInputs({"fuzz/tweakdock/corpus"}), 10) << "the corpus is missing";
}

}  // namespace
