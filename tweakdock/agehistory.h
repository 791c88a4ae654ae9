// The value changes of a view, step by step, and the value each element had when the view
// was first described: what undo, redo and reset work from.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tweakdock/agesetting.h"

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

  // By element key, first seen first kept.
  std::unordered_map<std::string, AgeSetting> defaults;

 private:
  std::deque<AgeStep> steps_;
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
