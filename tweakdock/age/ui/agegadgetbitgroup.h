// The entries of a bit group as check boxes in columns of eight; toggling one edits bits of
// one word. Entries of one exclusion group act as radio buttons.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agesetting.h"

class AgeNodeBitGroup;

class AgeGadgetBitGroup : public AgeGadget {
 public:
  AgeGadgetBitGroup(int x, int y, char* name, AgeNodeBitGroup* node);

  int mouseDown(HDC dc, int x, int y, bool down) override;
  void draw(HDC dc, int x, int y) override;
  void commit() override;
  AgeNode* element() override;

  // An entry's check box, from the gadget's top-left.
  POINT boxOffset(int entry) const;
  void toggle(int entry);

  static constexpr int kRowsPerColumn = 8;
  static constexpr int kColumnPitch = 110;

  AgeNodeBitGroup* node;
};
