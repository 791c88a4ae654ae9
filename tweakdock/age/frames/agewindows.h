// What the service asks of the editor's windows.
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
// The window that owns the windows of a game's views and popups: its open node list, or
// null.
UIWindow* gameOwnerWindow(AtxServiceAge* service);
// The node that a node-list entry stands for; null for no entry.
AgeNode* nodeOfEntry(AgeNodeLeaf* entry);
// Asks the user for a file name over the view that holds `gadget`; null when cancelled.
const char* askFileName(AgeGadget* gadget, bool save, const char* text);
