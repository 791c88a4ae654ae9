// The gadget base: one element of a group, placed in its section leaf's content panel.
#pragma once

#include "hostkit/node.h"

class AgeSectionLeaf;

class AgeGadget : public CoreNode {
 public:
  // The list node of a leaf's gadgets.
  AgeGadget();
  AgeGadget(int x, int y, char* name);

  virtual void keyDown(int key);
  // 0: not handled, 1: send the value, 2: send it and capture the mouse for a drag.
  virtual int mouseDown(void* dc, int x, int y, bool down);
  virtual bool mouseDrag(int x, int y);
  // A function service this gadget opened has ended.
  virtual void finishCall(bool regenerate, bool refresh);
  virtual void commit();

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  AgeSectionLeaf* owner = nullptr;

  static const int kDefaultWidth = 360;
};

class AgeGadgetLabel : public AgeGadget {
 public:
  AgeGadgetLabel(int x, int y, char* name);
};
