/*
 * Shows a colour as a swatch and four channel sliders, and edits it by dragging a knob, by arrow
 * keys or by a popup on a channel's number. A press on a knob sets selectedChannel, which
 * mouseDrag() and keyDown() then change. The edits write straight into the node's channel values
 * through channelValue(), and commit() sends all four channels to the game in one message.
 */
#include "tweakdock/agegadgetcolour.h"

#include <algorithm>
#include <cstdio>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/agecode.h"
#include "tweakdock/agegadgetparts.h"
#include "tweakdock/agenodes.h"
#include "tweakdock/sharedresources.h"
#include "tweakdock/treeviewgadget.h"

KIT_UNIT("AgeGadgetColour", nullptr, 0);

namespace {

const char* const kChannelNames[AgeGadgetColour::kChannels] = {"R", "G", "B", "A"};
const int kChannelMaximum = 255;
const int kKnobSize = 16;

}  // namespace

AgeGadgetColour::AgeGadgetColour(int x_, int y_, char* name, AgeNodeColour* node_) : AgeGadget(x_, y_, name), node(node_) {
  width = 450;
  height = 4 * ageLineHeight() + 56;
}

// A reference into the node, so assigning to it changes the element itself, not a copy held by the
// gadget.
int& AgeGadgetColour::channelValue(int channel) { return node->channels[channel]->value; }

// The knob's centre, from the gadget's left edge. Drawing and hit testing both subtract 8, half of
// kKnobSize, to get its left side.
int AgeGadgetColour::knobPosition(int value) const {
  return ageKnobOffset(travel, value / 255.0) + sliderStart;
}

// With a line height of 13 the rows start 10, 31, 52 and 73 pixels below the gadget's top.
int AgeGadgetColour::rowOffset(int channel) const { return 10 + channel * (ageLineHeight() + 8); }

// Hit rows sit 3 pixels above the drawn rows, in layout space.
int AgeGadgetColour::hitRowTop(int channel) const { return y + rowOffset(channel) - 3; }

void AgeGadgetColour::draw(HDC dc, int x_, int y_) {
  drawFrame(dc, x_ + 4, y_ + 4, width - 9, height - 8, penHighlight, penShadow);
  ageGroupCaption(dc, x_, y_, Name());
  // Only the low byte of a channel reaches the swatch: 256 paints as 0, while the number beside
  // the slider still reads 256. Alpha is not shown here.
  HBRUSH swatch = CreateSolidBrush(RGB(channelValue(0) & 0xFF, channelValue(1) & 0xFF, channelValue(2) & 0xFF));
  ageFill(dc, x_ + 12, y_ + ageLineHeight() + 8, x_ + 106, y_ + height - 12, swatch);
  // The brush is made anew for every draw; without this each repaint would leak a GDI object.
  DeleteObject(swatch);
  for (int channel = 0; channel < kChannels; ++channel) drawChannel(dc, x_, y_ + rowOffset(channel), channel);
}

void AgeGadgetColour::drawChannel(HDC dc, int x_, int rowY, int channel) {
  int lineHeight = ageLineHeight();
  const char* name = kChannelNames[channel];
  ageText(dc, x_ + labelWidth - ageTextWidth(dc, name) - 4, rowY + 7, name);
  drawFrame(dc, x_ + labelWidth, rowY + 4, sliderWidth, lineHeight + 4, penBlack, penBlack);
  drawFrame(dc, x_ + labelWidth + 1, rowY + 5, sliderWidth - 2, lineHeight + 2, penHighlight, penShadow);
  drawFrame(dc, x_ + labelWidth + 2, rowY + 6, endWidth, lineHeight, penHighlight, penShadow);
  drawFrame(dc, x_ + width - numberWidth - 12, rowY + 6, endWidth, lineHeight, penHighlight, penShadow);
  int knob = knobPosition(channelValue(channel));
  ageFill(dc, x_ + sliderStart, rowY + 6, x_ + knob, rowY + 7 + lineHeight, brushGreen);
  ageIcon(dc, x_ + knob - 8, rowY + 8, iconKnob);
  char number[16];
  std::snprintf(number, sizeof number, "%d", channelValue(channel));
  ageText(dc, x_ + width - numberWidth + 4, rowY + 7, number);
}

// Takes layout coordinates, so x and y are added to each tested position. A click in a number
// opens the popup and leaves the result at 0, so the press itself sends nothing; a press on a knob
// returns 2, which captures the mouse for the drag.
int AgeGadgetColour::mouseDown(HDC, int x_, int y_, bool down) {
  if (!down) return 0;
  int result = 0;
  for (int channel = 0; channel < kChannels; ++channel) {
    int top = hitRowTop(channel);
    if (!(top + 8 < y_ && y_ < top + 24)) continue;
    if (x + (width - numberWidth) + 4 < x_ && x_ < x + width) {
      unitPrint("clicked in number %d\n", channel);
      openPopup(channel);
      continue;
    }
    int kx = x + knobPosition(channelValue(channel)) - 8;
    if (kx < x_ && x_ < kx + kKnobSize) {
      selectedChannel = channel;
      result = 2;
    }
  }
  return result;
}

void AgeGadgetColour::openPopup(int channel) {
  RectArea panel = agePanelRect(this);
  int top = panel.top + hitRowTop(channel);
  RectArea box(panel.left + x + width - numberWidth + 8, top + 14, panel.left + x + width, top + 26);
  // The popup edits a single channel's value, but its commit comes to this gadget, so all four
  // channels go out together.
  ageOpenPopupEditor(this, popupTarget, popupRequest_, node->channels[channel], ageScreenRect(this, box, 1, 1, 0, 7));
}

bool AgeGadgetColour::mouseDrag(int x_, int) {
  // Here x_ is compared with sliderStart without adding x, so it counts from the gadget's left
  // edge, unlike in mouseDown().
  int position = std::clamp(x_, sliderStart, sliderStart + travel);
  int& value = channelValue(selectedChannel);
  int before = value;
  float t = static_cast<float>(position - sliderStart) / static_cast<float>(travel);
  // Truncated: with a travel of 200, a position 50 past the start gives 0.25 * 255 = 63.75, stored
  // as 63. 255 is reached only at the far end.
  value = static_cast<int>(t * 255.0);
  // Several pixels give one channel value; only a new value is sent.
  if (value == before) return false;
  commit();
  return true;
}

// Left stops at 0 and Right at 255, so even a channel at INT_MAX goes to 255 on Right. At either
// limit the key still commits, though the number stays the same.
void AgeGadgetColour::keyDown(int key) {
  int& value = channelValue(selectedChannel);
  // In 64 bits: the game may have sent any channel value.
  if (key == VK_LEFT)
    value = static_cast<int>(std::max(0LL, value - 1LL));
  else if (key == VK_RIGHT)
    value = static_cast<int>(std::min<long long>(kChannelMaximum, value + 1LL));
  else
    return;
  commit();
}

void AgeGadgetColour::commit() {
  Stream* stream = ageStreamOf(node->service);
  if (!stream) return;
  stream->writeInt(AGE_VALUE);
  stream->writeInt(node->type);
  stream->writeInt(node->id);
  for (int channel = 0; channel < kChannels; ++channel) stream->writeInt(channelValue(channel));
  // Written after the channels, so the game reads the new colour before it reads the call.
  ageWriteAfterChangeCall(*stream, node);
  stream->flush();
  invalidate();
}
