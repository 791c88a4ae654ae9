// What the service asks of the editor's windows. The windows' room defines these, so the
// service names no window class.
#pragma once

class AgeGadget;
class AgeNode;
class AgeNodeLeaf;
class AtxServiceAge;
class UIWindow;

// Creates the window object `className` by name and opens it for `root`; when the object
// cannot be created, no window opens and the tree is dropped.
void openAgeWindow(const char* className, AtxServiceAge* service, AgeNode* root);
// Closes the open views and the node list of the game `editor`, and no one else's.
void closeGameWindows(AtxServiceAge* editor);
// Marks the windows of the game `editor`, whose connection is gone: " (disconnected)" in
// their titles, the gadgets dimmed.
void markGameWindowsGone(AtxServiceAge* editor);
// `editor` is gone: its windows stay, but only those of the newest kGoneGamesKept gone games;
// beyond them the oldest game's windows close.
const int kGoneGamesKept = 20;
void ageKeepGone(AtxServiceAge* editor);
// A gone game with a node list named like `root` on the host of `editor` gives its windows
// to `editor`, which has none: the list takes `root`, and its open views are asked for
// again. False when there is no such game.
bool ageTakeBackWindows(AtxServiceAge* editor, AgeNode* root);
// The window that owns the windows of a game's views and popups: its open node list, or
// null.
UIWindow* gameOwnerWindow(AtxServiceAge* service);
// The node that a node-list entry stands for; null for no entry.
AgeNode* nodeOfEntry(AgeNodeLeaf* entry);
// Asks the user for a file name over the view that holds `gadget`; null when cancelled.
const char* askFileName(AgeGadget* gadget, bool save, const char* text);

// The game's open node list takes the entries of `root`; false when none is open.
bool ageReplaceNodeList(AtxServiceAge* editor, AgeNode* root);
// The game's open view of the entry `view->id` takes the new description; false when none
// is open.
bool ageReplaceOpenView(AtxServiceAge* editor, AgeNode* view);
// A function service `gadget` opened has ended; null hears nothing.
void ageFinishCall(AgeGadget* gadget, bool regenerate, bool refresh);

// The game asks again for the view that shows `caller` (the gadget whose waiting call
// ended): the rest of that view's sequence of edits is dropped, with a console line.
void ageEndSequenceOf(AtxServiceAge* game, AgeGadget* caller);
// A waiting call of `game` ended: the sequences of its open views go on.
void ageResumeSequences(AtxServiceAge* game);
