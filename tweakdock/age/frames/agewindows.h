// What the service asks of the editor's windows.
#pragma once

class AgeGadget;
class AgeNode;
class AgeNodeLeaf;
class AtxServiceAge;

// Creates the window object `className` by name and opens it for `root`; when the object
// cannot be created, no window opens and the tree is dropped.
void openAgeWindow(const char* className, AtxServiceAge* service, AgeNode* root);
// Closes the node list window that the node manager finds first, if any.
void closeNodeListWindow();
// The node that a node-list entry stands for; null for no entry.
AgeNode* nodeOfEntry(AgeNodeLeaf* entry);
// Asks the user for a file name over the view that holds `gadget`; null when cancelled.
const char* askFileName(AgeGadget* gadget, bool save, const char* text);
