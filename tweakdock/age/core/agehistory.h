// The value changes of a view, step by step, and the value each element had when the view
// was first described: what undo, redo and reset work from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tweakdock/age/core/agesetting.h"

class AtxServiceAge;

// One element's change; the key names the element by its place in the view (ageedits.h).
struct AgeChange {
  std::string key;
  AgeSetting before;
  AgeSetting after;
};

// What one user action changed: a drag, a run of held keys, a popup edit, a reset, a load.
struct AgeStep {
  std::vector<AgeChange> changes;
};

// The value each element had when it was first seen, by element key; the first one is kept.
// Entries are numbered in the order they came and never dropped, so a number stays good
// while the views of one history come and go. Kept compact: every view ended on a
// connection keeps its defaults as long as the editor service lives.
class AgeDefaults {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Puts the entry of keys[i] at entries[i]; a key without one gets one holding
  // `initial(i)`. Keys may repeat: they share their entry.
  void enter(const std::vector<std::string>& keys, std::vector<uint32_t>& entries,
             const std::function<AgeSetting(size_t)>& initial);
  // The entry of `key`, or kNone.
  uint32_t find(std::string_view key) const;
  std::string_view key(uint32_t entry) const;
  const AgeSetting& setting(uint32_t entry) const { return entries_[entry].setting; }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t keyAt;
    uint32_t keyLength;
    AgeSetting setting;
  };

  bool keyLess(uint32_t a, uint32_t b) const { return key(a) < key(b); }

  std::vector<char> keys_;  // every entry's key, one after another
  std::vector<Entry> entries_;
  std::vector<uint32_t> byKey_;  // the entries in the order of their keys
};

class AgeHistory {
 public:
  static constexpr size_t kSteps = 1000;

  // A new step drops the steps that were undone; beyond kSteps the oldest goes.
  void record(const AgeStep& step);
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < steps_.size(); }
  // The step to take back, or to do again; null when there is none.
  const AgeStep* undo();
  const AgeStep* redo();
  // The step recorded last, while nothing was undone since; null otherwise.
  AgeStep* lastRecorded();
  void dropLastRecorded();
  size_t size() const { return steps_.size(); }

  AgeDefaults defaults;

 private:
  // Only histories that are used hold steps: an empty vector allocates nothing.
  std::vector<AgeStep> steps_;
  size_t done_ = 0;
};

// The histories of one connection's views, by view id. The editor service holds them, so
// they live exactly as long as the service does.
class AgeHistories {
 public:
  std::map<int, AgeHistory> byView;
};

// The history of view `viewId` on the connection of `service` (a function service counts
// as the editor service that opened it). A view that the game describes again on the same
// connection finds the history of the one before. Null without a service.
AgeHistory* ageHistoryOf(AtxServiceAge* service, int viewId);
