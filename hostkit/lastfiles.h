// The last file used in each folder through the file dialogs, kept across runs in a JSON file
// in the user's data folder (beside the presets): {"version": 1, "folders": {FOLDER: NAME}}.
#pragma once

#include <string>

namespace lastfiles {

// Where the memory lives; empty when no user data folder is known.
std::string memoryPath();

// The name of the file last used in `folder` (as the dialog shows folders), or empty. A
// memory that is missing, unreadable or of another version remembers nothing.
std::string lastIn(const std::string& folder);

// Notes `path` as the last file used in its folder; false when the memory cannot be written
// (it is left as it was).
bool remember(const std::string& path);

}  // namespace lastfiles
