// `kithost run tweakdock --headless` as a child process, its server on `port` (through
// KIT_TWEAK_PORT) and its console gathered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child.h"

// `hostOptions` come before the command, `runOptions` after it; `descriptorLimit` > 0 runs
// the host under that many descriptors.
inline std::unique_ptr<Child> startHost(int port, const std::vector<std::string>& hostOptions = {},
                                        const std::vector<std::string>& runOptions = {}, int descriptorLimit = 0) {
  std::vector<std::string> args;
  if (descriptorLimit > 0)
    args = {"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptorLimit) + " && exec \"$0\" \"$@\""};
  args.push_back(KIT_HOST);
  args.insert(args.end(), hostOptions.begin(), hostOptions.end());
  args.insert(args.end(), {"run", "tweakdock", "--headless"});
  args.insert(args.end(), runOptions.begin(), runOptions.end());
  return std::make_unique<Child>(args, std::vector<std::string>{"KIT_TWEAK_PORT=" + std::to_string(port)});
}
