/*
 * Picks the lowest free instance number and builds labels that keep it when cut.
 */
#include "tweakdock/server/instances.h"

#include <algorithm>

int lowestFreeInstance(const std::vector<int>& taken) {
  int n = 1;
  while (std::find(taken.begin(), taken.end(), n) != taken.end()) ++n;
  return n;
}

std::string instanceLabel(const std::string& label, int instance, size_t capacity) {
  std::string suffix = instance > 1 ? " #" + std::to_string(instance) : std::string();
  // Capacity 8 and " #2" leave 4 bytes for the label.
  size_t room = capacity - 1 > suffix.size() ? capacity - 1 - suffix.size() : 0;
  return label.substr(0, room) + suffix;
}
