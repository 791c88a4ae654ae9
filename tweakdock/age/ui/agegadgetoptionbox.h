// The chosen option of a list, in a box that opens the list in the popup editor. A change
// may ask the game to run a function and wait for it.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agesetting.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/core/atxserviceage.h"

class AgeNodeOptionBox;

class AgeGadgetOptionBox : public AgeGadget {
 public:
  AgeGadgetOptionBox(int x, int y, char* name, AgeNodeOptionBox* node);

  int mouseDown(HDC dc, int x, int y, bool down) override;
  void finishCall(bool regenerate, bool refresh) override;
  void draw(HDC dc, int x, int y) override;
  void commit() override;
  AgeNode* element() override;

  // The option shown: the last whose value is the current one, else the first; -1 for none.
  int shownOption() const { return value->shownOption(); }

  AgeValueOption* value;
  AgeNodeOptionBox* node;
  AgePopupTarget popupTarget;
  int labelWidth;

 private:
  AgeWindowRequest popupRequest_{};
};
