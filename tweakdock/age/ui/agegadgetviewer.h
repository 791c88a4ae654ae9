// Shows an integer or float of the game, fetched anew on every click; until the answer
// comes it shows that it waits.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"

class AgeValue;

class AgeGadgetViewer : public AgeGadget {
 public:
  AgeGadgetViewer(int x, int y, char* name, AgeValue* value);

  void draw(HDC dc, int x, int y) override;
  void commit() override;

  AgeValue* value;  // none when the game gave a type other than int or float
  int labelWidth;
  bool waiting = false;  // a fetch was sent and its answer has not come

  static constexpr const char* kWaitingText = "...";
};
