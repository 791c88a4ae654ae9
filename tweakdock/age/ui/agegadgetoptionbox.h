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
  int elementType() override;
  bool getSetting(AgeSetting& into) override;
  bool putSetting(const AgeSetting& setting) override;
  bool copyText(std::string& into) override;
  bool settingOfText(const char* text, AgeSetting& into) override;

  // The option shown: the last whose value is the current one, else the first; -1 for none.
  int shownOption() const {
    int count = value->getCount();
    int shown = count > 0 ? 0 : -1;
    for (int i = 0; i < count; ++i)
      if (value->options[static_cast<size_t>(i)].first == value->getOptionValue()) shown = i;
    return shown;
  }

  AgeValueOption* value;
  AgeNodeOptionBox* node;
  AgePopupTarget popupTarget;
  int labelWidth;

 private:
  AgeWindowRequest popupRequest_{};
};
