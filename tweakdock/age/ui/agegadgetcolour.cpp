/*
 * Draws a colour swatch with four channel rows and edits the channel values held in the node.
 * rowOffset() is the base of the rows' layout for drawing and hit tests alike. A press on a number
 * opens the popup editor, while a press on a knob selects the channel and begins a drag that
 * mouseDrag() carries on. Arrow keys step the same selected channel. Drags and keys store the new
 * value in the node first and then call commit() to send it.
 */
#include "tweakdock/age/ui/agegadgetcolour.h"

#include <algorithm>
#include <cstdio>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

KIT_UNIT("AgeGadgetColour", nullptr, 0);

namespace {

const char* const kChannelNames[AgeGadgetColour::kChannels] = {"R", "G", "B", "A"};
const int kChannelMaximum = 255;
// As the numeric editor's: a drag's x is offset by 4 from a press's layout x.
const int kDragOffset = 4;

}  // namespace

AgeGadgetColour::AgeGadgetColour(int x_, int y_, char* name, AgeNodeColour* node_)
    : AgeGadget(x_, y_, name), node(node_) {
  width = 450;
  height = 4 * ageLineHeight() + 56;
  // The sliders differ only in their tops, so the measures of channel 0 serve for all four.
  travel = slider(0).travel();
  sliderStart = slider(0).start();
}

// Returns a reference into the node, so an assignment through it edits the colour itself.
int& AgeGadgetColour::channelValue(int channel) { return node->channels[channel]->value; }

// 51 gives 0.2 and 255 gives 1; nothing is clamped here, so a value outside 0 to 255 gives a
// position outside 0 to 1.
double AgeGadgetColour::channelPosition(int channel) { return channelValue(channel) / 255.0; }

// The track sits 4 pixels into its row, a line and 4 pixels high.
AgeSlider AgeGadgetColour::slider(int channel) const {
  return AgeSlider{labelWidth, rowOffset(channel) + 4, sliderWidth, ageLineHeight() + 4};
}

int AgeGadgetColour::rowOffset(int channel) const { return 10 + channel * (ageLineHeight() + 8); }

// Number boxes are hit 3 pixels above their drawn rows, in layout space; the popup opens
// from there.
int AgeGadgetColour::hitRowTop(int channel) const { return y + rowOffset(channel) - 3; }

void AgeGadgetColour::draw(HDC dc, int x_, int y_) {
  drawFrame(dc, x_ + 4, y_ + 4, width - 9, height - 8, penHighlight, penShadow);
  ageGroupCaption(dc, x_, y_, Name());
  // Alpha takes no part in the swatch. Only the low eight bits of a channel count, so 256 paints
  // as 0.
  HBRUSH swatch = CreateSolidBrush(RGB(channelValue(0) & 0xFF, channelValue(1) & 0xFF, channelValue(2) & 0xFF));
  ageFill(dc, x_ + 12, y_ + ageLineHeight() + 8, x_ + 106, y_ + height - 12, swatch);
  // The brush is made anew for each paint and must be deleted here, or every repaint would leak a
  // GDI object.
  DeleteObject(swatch);
  for (int channel = 0; channel < kChannels; ++channel) drawChannel(dc, x_, y_, channel);
}

void AgeGadgetColour::drawChannel(HDC dc, int x_, int y_, int channel) {
  int rowY = y_ + rowOffset(channel);
  const char* name = kChannelNames[channel];
  ageText(dc, x_ + labelWidth - ageTextWidth(dc, name) - 4, rowY + 7, name);
  ageDrawSlider(dc, x_, y_, slider(channel), channelPosition(channel));
  char number[16];
  std::snprintf(number, sizeof number, "%d", channelValue(channel));
  ageText(dc, x_ + width - numberWidth + 4, rowY + 7, number);
}

int AgeGadgetColour::mouseDown(HDC, int x_, int y_, bool down) {
  if (!down) return 0;
  int result = 0;
  for (int channel = 0; channel < kChannels; ++channel) {
    if (inNumberBox(channel, x_, y_)) {
      unitPrint("clicked in number %d\n", channel);
      // The result stays 0: opening the popup has changed no value yet, and no drag follows.
      openPopup(channel);
    } else if (slider(channel).onKnob(channelPosition(channel), x_ - x, y_ - y)) {
      selectedChannel = channel;
      // Brings the press into the coordinates in which drag positions arrive, so that both are
      // measured from the same origin.
      drag_.begin(static_cast<float>(x_ + kDragOffset - x));
      result = 2;
    }
  }
  return result;
}

bool AgeGadgetColour::inNumberBox(int channel, int x_, int y_) const {
  // For channel 0 the row offset is 10, so top is y + 7 and presses from y + 16 to y + 30 count.
  int top = hitRowTop(channel);
  return top + 8 < y_ && y_ < top + 24 && x + (width - numberWidth) + 4 < x_ && x_ < x + width;
}

void AgeGadgetColour::openPopup(int channel) {
  RectArea panel = agePanelRect(this);
  // hitRowTop() is in layout space; the panel's origin brings the box into the tree window before
  // ageScreenRect() takes it.
  int top = panel.top + hitRowTop(channel);
  RectArea box(panel.left + x + width - numberWidth + 8, top + 14, panel.left + x + width, top + 26);
  ageOpenPopupEditor(this, popupTarget, popupRequest_, node->channels[channel], ageScreenRect(this, box, 1, 1, 0, 7));
}

bool AgeGadgetColour::mouseDrag(int x_, int) {
  int& value = channelValue(selectedChannel);
  int before = value;
  AgeSlider track = slider(selectedChannel);
  float position =
      drag_.follow(static_cast<float>(x_), AgeKnobDrag::fineWanted(), track.centreOf(channelPosition(selectedChannel)));
  // The cast drops the fraction: 0.5 gives 127, and 255 needs a position of 1.
  value = static_cast<int>(track.valueAt(position) * 255.0);
  // Several pixels give one channel value; only a new value is sent.
  if (value == before) return false;
  commit();
  return true;
}

void AgeGadgetColour::keyDown(int key) {
  // The limit is applied before the cast back to int: a left press takes -5 to 0, and a right
  // press takes the largest int to 255 instead of overflowing.
  int& value = channelValue(selectedChannel);
  long long step = static_cast<long long>(ageArrowStep(1.0f, false));
  // In 64 bits: the game may have sent any channel value.
  if (key == VK_LEFT) value = static_cast<int>(std::max(0LL, value - step));
  else if (key == VK_RIGHT) value = static_cast<int>(std::min<long long>(kChannelMaximum, value + step));
  else return;
  commit();
}

void AgeGadgetColour::commit() {
  // A value that cannot be sent now stays changed in the node, without a repaint.
  if (!ageStreamOf(node->service) || ageEditWaits(this)) return;
  ageSendEdit(node, node->service, this);
  invalidate();
}

AgeNode* AgeGadgetColour::element() { return node; }
