// Search in a tree window: Ctrl+F opens a one-line box along the top of the tree. While
// it holds a text, the tree shows only the entries whose names hold it (in any case) and
// the entries above them; Enter opens the first entry that matched itself, Escape clears
// the text and closes the box. Nothing of the tree changes while the box is closed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "hostkit/editbox.h"
#include "hostkit/window.h"

class AgeNode;
class AgeSearch;
class AgeSectionLeaf;
class AgeSectionTree;
class treeViewGadget;
class treeviewleaf;

// Whether `name` holds `text`, ignoring case (Latin-1 letters); every name holds the empty
// text.
bool ageNameHolds(const char* name, const std::string& text);
// A view's search on its nodes, with no window: a section matches by its own name, or by
// the name of one of its groups (sub-groups included) or of their elements.
bool ageSectionMatches(AgeNode* section, const std::string& text);
// The first section, from the top and depth first, that matches itself; null for none.
AgeNode* ageFirstSectionMatch(AgeNode* firstSection, const std::string& text);

// The bar along the top of the tree that holds the box; it hears the box's edits, its
// Enter and its Escape.
class AgeSearchBar : public UIWindow {
 public:
  explicit AgeSearchBar(AgeSearch* search_) : search(search_) {}
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  AgeSearch* search;
  EditBox box;
};

class AgeSearch {
 public:
  explicit AgeSearch(treeViewGadget* tree);
  virtual ~AgeSearch() = default;

  // Shows the box with the keyboard in it; an open box only takes the keyboard.
  void open();
  // Clears the text, shows every entry again and closes the box.
  void close();
  bool isOpen() const { return bar_ && bar_->hWnd; }
  // The text as the box holds it now.
  void textChanged();
  const std::string& text() const { return text_; }
  // Enter: opens the first entry that matched itself; the text stays.
  void openFirst();
  // The tree was built anew below (a section fetched): the text applies to it too.
  void reapply();

  // Whether `name` holds the text, ignoring case; every name holds the empty text.
  bool matches(const char* name) const;

 protected:
  // Hides what does not match and marks what does; with an empty text, shows everything.
  virtual void apply() = 0;
  // The first entry that matched itself, in the tree's order; null for none.
  virtual treeviewleaf* firstMatch() = 0;
  virtual void openEntry(treeviewleaf* leaf) = 0;
  // Shows a leaf or hides it; a leaf shown only for what is below it opens for the search
  // and closes again when the search ends.
  void show(treeviewleaf* leaf, bool shown, bool asParent);
  void restoreParents();
  void refresh(treeViewGadget* tree);

  treeViewGadget* tree_;
  std::string text_;

 private:
  // Made by the first open: its box holds memory of the library's own.
  AgeSearchBar* bar_ = nullptr;
  std::vector<std::pair<treeviewleaf*, bool>> opened_;
};

// A node list: entries by their names.
class AgeNodeSearch : public AgeSearch {
 public:
  explicit AgeNodeSearch(treeViewGadget* tree) : AgeSearch(tree) {}

 protected:
  void apply() override;
  treeviewleaf* firstMatch() override;
  void openEntry(treeviewleaf* leaf) override;

 private:
  bool applyTo(treeviewleaf* first);
  treeviewleaf* firstIn(treeviewleaf* first);
};

// A view: sections in the left tree, matched by their names and the names of their groups
// and elements; groups in the right tree alike; the gadgets whose names match are marked.
class AgeViewSearch : public AgeSearch {
 public:
  explicit AgeViewSearch(AgeSectionTree* sections);

 protected:
  void apply() override;
  treeviewleaf* firstMatch() override;
  void openEntry(treeviewleaf* leaf) override;

 private:
  bool applyTo(AgeSectionLeaf* first);
  // A section's own groups: shown when they, or the section, match; true when any did.
  bool applyToGroups(AgeSectionLeaf* section, bool sectionMatches);
  bool sectionMatches(AgeSectionLeaf* section);
  treeviewleaf* firstIn(AgeSectionLeaf* first);

  AgeSectionTree* sections_;
};
