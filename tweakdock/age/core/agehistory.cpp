/*
 * Keeps a view's value changes as a list of steps with a cursor, and the first value seen of each
 * element in a compact store. In AgeHistory, done_ counts the steps in force: those before it can
 * be undone, those from it on can be redone. AgeDefaults holds all keys in one character array and
 * finds them through byKey_, which must stay sorted. ageHistoryOf() ties both to the outermost
 * service of a connection.
 */
#include "tweakdock/age/core/agehistory.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "tweakdock/age/core/atxserviceage.h"

void AgeHistory::record(const AgeStep& step) {
  // With five steps and two undone, done_ is 3: the last two go and the new step becomes the
  // fourth.
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
  steps_.push_back(step);
  if (steps_.size() > kSteps) steps_.erase(steps_.begin());
  done_ = steps_.size();
}

const AgeStep* AgeHistory::undo() {
  if (!canUndo()) return nullptr;
  // The cursor moves back first, so undo and the redo after it return the same step: with three
  // steps both give index 2. The pointer holds only until the list changes.
  return &steps_[--done_];
}

const AgeStep* AgeHistory::redo() {
  if (!canRedo()) return nullptr;
  return &steps_[done_++];
}

AgeStep* AgeHistory::lastRecorded() {
  // After an undo the last step in the list is no longer the latest one in force, so there is none
  // to give.
  if (done_ == 0 || done_ != steps_.size()) return nullptr;
  return &steps_.back();
}

void AgeHistory::dropLastRecorded() {
  if (!lastRecorded()) return;
  steps_.pop_back();
  done_ = steps_.size();
}

// The keys are taken sorted, so a repeated key comes right after its first one and the
// entries a call adds are made in the order of their keys: one merge files them.
void AgeDefaults::enter(const std::vector<std::string>& keys, std::vector<uint32_t>& entries,
                        const std::function<AgeSetting(size_t)>& initial) {
  // Example on an empty store: keys b, a, b sort to places 1, 0, 2. Then a becomes entry 0 and b
  // entry 1, and `entries` ends as 1, 0, 1.
  entries.assign(keys.size(), kNone);
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  // The sort is stable, so among equal keys the first one given supplies the initial value.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  auto repeats = [&](size_t i) { return i > 0 && keys[order[i]] == keys[order[i - 1]]; };
  std::vector<uint32_t> fresh;  // the keys without an entry, as places in `order`
  size_t freshBytes = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (repeats(i)) continue;
    entries[order[i]] = find(keys[order[i]]);
    if (entries[order[i]] != kNone) continue;
    fresh.push_back(static_cast<uint32_t>(i));
    freshBytes += keys[order[i]].size();
  }
  // Grown to the size needed, as the store is kept long after its view was built.
  size_t known = entries_.size();
  keys_.reserve(keys_.size() + freshBytes);
  entries_.reserve(known + fresh.size());
  byKey_.reserve(known + fresh.size());
  for (uint32_t i : fresh) {
    const std::string& key = keys[order[i]];
    entries[order[i]] = static_cast<uint32_t>(entries_.size());
    byKey_.push_back(static_cast<uint32_t>(entries_.size()));
    // keyAt is the size of keys_ before the key's characters are appended below; the other order
    // would point past them.
    entries_.push_back(
        Entry{static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key.size()), initial(order[i])});
    keys_.insert(keys_.end(), key.begin(), key.end());
  }
  std::inplace_merge(byKey_.begin(), byKey_.begin() + static_cast<std::ptrdiff_t>(known), byKey_.end(),
                     [this](uint32_t a, uint32_t b) { return keyLess(a, b); });
  // Going in sorted order, each repeat copies from its neighbour, which is already filled in, so
  // longer runs work too.
  for (size_t i = 0; i < order.size(); ++i)
    if (repeats(i)) entries[order[i]] = entries[order[i - 1]];
}

uint32_t AgeDefaults::find(std::string_view key) const {
  auto at = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                             [this](uint32_t entry, std::string_view k) { return this->key(entry) < k; });
  return at != byKey_.end() && key == this->key(*at) ? *at : kNone;
}

// The view points into keys_, so a later enter() that grows the array leaves it dangling.
std::string_view AgeDefaults::key(uint32_t entry) const {
  const Entry& e = entries_[entry];
  return std::string_view(keys_.data() + e.keyAt, e.keyLength);
}

AgeHistory* ageHistoryOf(AtxServiceAge* service, int viewId) {
  atxService* editor = service;
  while (editor && editor->caller) editor = editor->caller;
  if (!editor) return nullptr;
  auto* holder = static_cast<AtxServiceAge*>(editor);
  if (!holder->histories) holder->histories = new AgeHistories;
  // The first request for a view creates its empty history. Map elements do not move, so the
  // pointer stays good while other views are added.
  return &holder->histories->byView[viewId];
}
