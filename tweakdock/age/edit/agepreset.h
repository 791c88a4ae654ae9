// Presets: the values of a view's elements in a JSON file, saved from a view and loaded
// into one with the same elements. docs/age-editing.md describes the format.
#pragma once

#include <string>

class AgeViewEdits;

// Version 1 of the format; a file of a later version is refused.
const int kAgePresetVersion = 1;

// The preset of every element of the view, as text.
std::string agePresetText(const AgeViewEdits& edits, const char* viewName);
// Writes that text to `path`; false, with a console line, when the file cannot be written.
bool ageSavePreset(const AgeViewEdits& edits, const char* viewName, const char* path);
// The preset of the elements whose values differ from their defaults; empty when none does.
std::string ageChangedPresetText(const AgeViewEdits& edits, const char* viewName);

// Reads a preset's text and sends, as one step, the stored value of every element that the
// view has at the same place with the same type, held to its range. Elements the view does
// not have, or has with another type, and values that do not fit, get a console line each.
// A text that is not JSON, or not a preset, changes nothing and gets one console line.
// True when the text was a preset.
bool ageLoadPresetText(AgeViewEdits& edits, const std::string& text, const char* source);
bool ageLoadPreset(AgeViewEdits& edits, const char* path);

// Where presets go: presets/<list> in the user's data folder, or presets/ for a view that
// came from no node list; created when missing. Empty, with a console line, when there is
// no such folder.
std::string agePresetFolder(const char* listName);
// A view's last session: its changed elements, kept as a preset when the view closes, in
// presets/<list>/<view>/last-session.json, a folder of the view's own so that the views of
// one list keep theirs apart. A view with nothing changed writes nothing and leaves an older
// session as it is. True when a session was written.
bool ageKeepLastSession(const AgeViewEdits& edits, const char* listName, const char* viewName);
// The text of the view's kept session; empty when there is none.
std::string ageReadLastSession(const char* listName, const char* viewName);

// `name` inside `folder`; empty when the path is too long.
std::string agePathIn(const std::string& folder, const std::string& name);
// A name made fit for a file name: path separators and other bytes file systems refuse
// become '_'.
std::string agePresetFileName(const char* name);

// Names as the file keeps them: the editor's texts are Latin-1 bytes, the file is UTF-8.
std::string ageLatin1ToUtf8(const std::string& text);
// Characters beyond Latin-1 become '?'.
std::string ageUtf8ToLatin1(const std::string& text);
