// The gadget base: one element of a group, placed in its section leaf's content panel.
#pragma once

#include <windows.h>

#include <string>

#include "hostkit/node.h"
#include "hostkit/window.h"

class AgeNode;
class AgeSectionLeaf;
class AgeValue;
struct AgeSetting;

// Gadgets are drawn this far in from their panel's edge, and this far apart.
constexpr int kAgeGadgetGap = 4;

class AgeGadget : public CoreNode {
 public:
  // The list node of a leaf's gadgets.
  AgeGadget();
  AgeGadget(int x, int y, char* name);

  virtual void keyDown(int key);
  // 0: not handled, 1: send the value, 2: send it and capture the mouse for a drag.
  virtual int mouseDown(HDC dc, int x, int y, bool down);
  virtual bool mouseDrag(int x, int y);
  // A function service this gadget opened has ended.
  virtual void finishCall(bool regenerate, bool refresh);
  // Repaints the gadget's place in its panel.
  virtual void invalidate();
  // (x, y): the gadget's top-left in the tree window.
  virtual void draw(HDC dc, int x, int y);
  virtual void commit();

  // Gadgets of values: the element they edit. The base holds no value, as labels, buttons
  // and viewers do not: such gadgets take no part in undo, reset, presets or the clipboard.
  virtual AgeNode* element();

  // The element's type code (AGE_TYPE_*) and its setting, through its kind's row
  // (agekinds.h): the value lives in the element's node, not here. Virtual only so that
  // programs that load the plug-in reach them through the table of the class.
  virtual int elementType();
  virtual bool getSetting(AgeSetting& into);
  // Takes a setting of this gadget's kind exactly as it is, and sends nothing; false for a
  // setting of another kind.
  virtual bool putSetting(const AgeSetting& setting);
  // Brings a setting of this gadget's kind within the value's range.
  virtual void holdToRange(AgeSetting& setting);
  // The value as its box shows it.
  virtual bool copyText(std::string& into);
  // The setting a text stands for, when it fits this gadget's type and range.
  virtual bool settingOfText(const char* text, AgeSetting& into);

  bool holdsValue() { return element() != nullptr; }

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Null once the gadget's section was fetched again: the gadget is no longer shown.
  AgeSectionLeaf* owner = nullptr;
  // Drawn marked while a search in its view matches its name.
  bool highlighted = false;

  static const int kDefaultWidth = 360;
};

class AgeGadgetLabel : public AgeGadget {
 public:
  AgeGadgetLabel(int x, int y, char* name);
  void draw(HDC dc, int x, int y) override;
};

// The owner leaf's panel rectangle in tree-window coordinates; empty without an owner. The
// leaf defines these two (agesection.cpp): it knows where its gadgets lie.
RectArea agePanelRect(const AgeGadget* gadget);
// The tree window that shows the gadget; null without an owner.
HWND ageTreeWindow(const AgeGadget* gadget);

// What an editing gadget hands to the popup editor.
struct AgePopupTarget {
  AgeValue* value = nullptr;
  RectArea screenRect;
  AgeGadget* gadget = nullptr;

  void fillPopupTarget(AgeValue* value_, const RectArea& rect, AgeGadget* gadget_) {
    value = value_;
    screenRect = rect;
    gadget = gadget_;
  }
};
