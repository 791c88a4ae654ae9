// Where the user left the editor's windows, kept across runs in window-places.json in the
// user's data folder (beside presets/ and last-files.json):
//   {"version": 1, "lists": {LIST: {"nodes": [l, t, r, b],
//                                   "views": {VIEW: {"frame": [l, t, r, b], "right": WIDTH}}}}}
// (WIDTH: the right tree's, where the user left the split bar).
// A memory that is missing, unreadable or of another version remembers nothing.
#pragma once

#include <string>

#include "hostkit/window.h"

// The place kept for a node list of this name, or for a view of that list; false for none.
bool ageRememberedList(const char* listName, RectArea& place);
bool ageRememberedView(const char* listName, const char* viewName, RectArea& place, int& rightWidth);
// Keeps the place; false when the memory cannot be written (it is left as it was).
bool ageRememberList(const char* listName, const RectArea& place);
bool ageRememberView(const char* listName, const char* viewName, const RectArea& place, int rightWidth);
// Where the memory lives; empty when no user data folder is known.
std::string agePlacesPath();
