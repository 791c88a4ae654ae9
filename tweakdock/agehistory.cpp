/*
 * Keeps a view's steps in one deque split at done_: the steps before it can be undone, those from
 * it on can be redone. Undo and redo only move done_, while recording first cuts off the redoable
 * tail.
 */
#include "tweakdock/agehistory.h"

#include <utility>

#include "tweakdock/atxserviceage.h"

void AgeHistory::record(const AgeStep& step) {
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
  steps_.push_back(step);
  if (steps_.size() > kSteps) steps_.pop_front();
  done_ = steps_.size();
}

const AgeStep* AgeHistory::undo() {
  if (!canUndo()) return nullptr;
  // With three steps and done_ at 3 this returns steps_[2] and leaves done_ at 2, so a redo()
  // returns the same step.
  return &steps_[--done_];
}

const AgeStep* AgeHistory::redo() {
  if (!canRedo()) return nullptr;
  return &steps_[done_++];
}

AgeStep* AgeHistory::lastRecorded() {
  if (done_ == 0 || done_ != steps_.size()) return nullptr;
  return &steps_.back();
}

void AgeHistory::dropLastRecorded() {
  if (!lastRecorded()) return;
  steps_.pop_back();
  done_ = steps_.size();
}

AgeHistory* ageHistoryOf(AtxServiceAge* service, int viewId) {
  atxService* editor = service;
  while (editor && editor->caller) editor = editor->caller;
  if (!editor) return nullptr;
  auto* holder = static_cast<AtxServiceAge*>(editor);
  // Made on first use; byView[viewId] likewise adds an empty history for a new id.
  if (!holder->histories) holder->histories = new AgeHistories;
  return &holder->histories->byView[viewId];
}
