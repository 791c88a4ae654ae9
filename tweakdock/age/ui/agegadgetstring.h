// A text, in a box that opens the popup editor.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agesetting.h"
#include "tweakdock/age/core/atxserviceage.h"

// Both classes are only named here, so a source file that uses their members has to include their
// headers.
class AgeNodeString;
class AgeValueString;

class AgeGadgetString : public AgeGadget {
 public:
  AgeGadgetString(int x, int y, char* name, AgeValueString* value, AgeNodeString* node);

  int mouseDown(HDC dc, int x, int y, bool down) override;
  void draw(HDC dc, int x, int y) override;
  void commit() override;
  AgeNode* element() override;

  AgeNodeString* node;
  // The table in agegadgettable.cpp passes node->value here, so both pointers lead to the same
  // element.
  AgeValueString* value;
  // A member, like popupRequest_, because the popup outlives the click that opened it.
  AgePopupTarget popupTarget;
  int labelWidth;

 private:
  AgeWindowRequest popupRequest_{};
};
