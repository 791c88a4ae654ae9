// The host program's commands. Each command file registers itself:
//   static const Command listCommand{"list", "PLUGIN...", "prints each plug-in's object table", runList};
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

using CommandArgs = std::span<const std::string>;

struct Command {
  Command(const char* name, const char* usage, const char* summary, int (*run)(CommandArgs));
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(CommandArgs);
};

const std::vector<const Command*>& allCommands();

// Exit statuses of the host program.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Loads each named plug-in; false (with a line on standard error) when one fails.
bool loadPlugins(CommandArgs names);
