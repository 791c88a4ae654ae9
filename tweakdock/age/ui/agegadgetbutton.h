// Asks the game to run a function; in call mode 1 the game's answer runs in a function
// service, whose finish may refresh the section or rebuild the view.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"

class AgeNodeButton;

class AgeGadgetButton : public AgeGadget {
 public:
  AgeGadgetButton(int x, int y, char* name, AgeNodeButton* node);

  void finishCall(bool regenerate, bool refresh) override;
  void draw(HDC dc, int x, int y) override;
  void commit() override;

  AgeNodeButton* node;
};
