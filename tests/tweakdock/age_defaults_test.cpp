// The store of a view history's defaults on its own: what each element key gets, over
// calls as views come and go.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tweakdock/age/core/agehistory.h"

namespace {

// The defaults' store against a plain map, over calls whose keys overlap and repeat: every
// key keeps the entry and the setting it got first, and entry numbers never move.
TEST(AgeDefaultsTest, EachKeyKeepsItsFirstEntryAndSettingOverManyCalls) {
  AgeDefaults defaults;
  std::map<std::string, std::pair<uint32_t, int>> model;  // key: its entry and setting
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int call = 0; call < 6; ++call) {
    SCOPED_TRACE(call);
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(std::to_string(next() % 90) + "k");  // repeats within a call too
    int made = 0;
    std::vector<uint32_t> entries;
    defaults.enter(keys, entries, [&](size_t i) {
      ++made;
      AgeSetting s;
      s.kind = AgeSetting::kInteger;
      s.number[0] = call * 1000 + static_cast<int>(i);
      return s;
    });
    ASSERT_EQ(entries.size(), keys.size());
    std::map<std::string, int> firstIn;
    for (size_t i = 0; i < keys.size(); ++i) firstIn.try_emplace(keys[i], static_cast<int>(i));
    int fresh = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      auto [known, added] = model.try_emplace(keys[i], entries[i], call * 1000 + firstIn[keys[i]]);
      fresh += added;
      EXPECT_EQ(known->second.first, entries[i]) << keys[i];
    }
    EXPECT_EQ(made, fresh) << "one setting asked for each new key";
    EXPECT_EQ(defaults.size(), model.size());
    for (const auto& [key, held] : model) {
      EXPECT_EQ(defaults.find(key), held.first) << key;
      EXPECT_EQ(defaults.key(held.first), key);
      EXPECT_EQ(defaults.setting(held.first).number[0], held.second) << key;
    }
  }
  EXPECT_EQ(defaults.find("k"), AgeDefaults::kNone);
  EXPECT_EQ(defaults.find("900k"), AgeDefaults::kNone);
}

}  // namespace
