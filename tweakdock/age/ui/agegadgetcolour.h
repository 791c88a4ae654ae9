// A colour: a swatch and one slider with a number box per channel, R, G, B and A.
#pragma once

#include <windows.h>

#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agesetting.h"
#include "tweakdock/age/ui/ageslider.h"
#include "tweakdock/age/core/atxserviceage.h"

class AgeNodeColour;

class AgeGadgetColour : public AgeGadget {
 public:
  AgeGadgetColour(int x, int y, char* name, AgeNodeColour* node);

  void keyDown(int key) override;
  int mouseDown(HDC dc, int x, int y, bool down) override;
  bool mouseDrag(int x, int y) override;
  void draw(HDC dc, int x, int y) override;
  void commit() override;
  AgeNode* element() override;

  static constexpr int kChannels = 4;

  AgePopupTarget popupTarget;
  AgeNodeColour* node;
  int labelWidth = 150;
  int numberWidth = 50;
  int sliderWidth = 250;
  int endWidth = AgeSlider::kEndWidth;
  // Those of every channel's slider, set once.
  int travel = 0;
  int sliderStart = 0;
  // Arrow keys and drags act on it; a knob press chooses it.
  int selectedChannel = 0;

  // Top of a channel's drawn row, from the gadget's top.
  int rowOffset(int channel) const;
  int hitRowTop(int channel) const;
  // Where the channel's slider parts lie, from the gadget's top-left; drawing and input use it.
  AgeSlider slider(int channel) const;

 private:
  int& channelValue(int channel);
  // The channel's value between 0 and 1, where its knob stands.
  double channelPosition(int channel);
  // (x, y) in layout space.
  bool inNumberBox(int channel, int x, int y) const;
  void drawChannel(HDC dc, int x, int y, int channel);
  void openPopup(int channel);

  AgeWindowRequest popupRequest_{};
  AgeKnobDrag drag_;
};
