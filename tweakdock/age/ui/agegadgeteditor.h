// The numeric editor: a right-aligned label, a slider when the value has a range, and a
// number box that opens the popup editor. One class serves byte, short, int and float
// editors, since it only talks to the value's interface.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agesetting.h"
#include "tweakdock/age/ui/ageslider.h"
#include "tweakdock/age/core/atxserviceage.h"

class AgeNode;
class AgeValue;

class AgeGadgetEditorInt : public AgeGadget {
 public:
  AgeGadgetEditorInt(int x, int y, AgeNode* node);

  void keyDown(int key) override;
  int mouseDown(HDC dc, int x, int y, bool down) override;
  bool mouseDrag(int x, int y) override;
  void draw(HDC dc, int x, int y) override;
  void commit() override;
  AgeNode* element() override;

  AgePopupTarget popupTarget;
  AgeNode* node;
  int labelWidth = 0;
  int numberWidth = 0;
  int sliderWidth = 0;
  int endWidth = 0;
  // Those of slider(), set once.
  int travel = 0;
  int sliderStart = 0;

  AgeValue* value() const { return value_; }
  bool hasSlider() const;
  bool canDrag() const;
  // Where the slider's parts lie, from the gadget's top-left; drawing and input use it.
  AgeSlider slider() const;

 private:
  void drawNumberBox(HDC dc, int x, int y1);
  int numberTextLeft(HDC dc, const char* text, const RECT& inside) const;
  bool inNumberBox(int x) const;
  bool onKnob(int x, int y) const;
  void openPopup();
  bool holdsFloat() const;

  AgeValue* value_;
  AgeWindowRequest popupRequest_{};
  AgeKnobDrag drag_;
};
