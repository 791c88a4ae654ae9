// Several instances of one game (the same client name, the same node list) are told apart
// by a number behind their labels: the first has none, the next " #2", and so on.
#pragma once

#include <string>
#include <vector>

// The lowest number from 1 on that is not in `taken`.
int lowestFreeInstance(const std::vector<int>& taken);

// `label` with " #N" behind it for an instance after the first, cut to `capacity` - 1 bytes
// with the number kept.
std::string instanceLabel(const std::string& label, int instance, size_t capacity);
