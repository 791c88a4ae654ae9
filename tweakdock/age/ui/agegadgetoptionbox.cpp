/*
 * Shows the chosen option of a list in a text box and opens the popup editor to change it.
 * commit() sends the value and, if the node has a call id, may add a function call to the same
 * flush. When that call waits, a function service is opened, and finishCall() handles its end.
 * Settings hold both the option's value and its index, because the value alone may match several
 * options or none.
 */
#include "tweakdock/age/ui/agegadgetoptionbox.h"

#include <algorithm>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"

KIT_UNIT("AgeGadgetOptionBox", nullptr, 0);

namespace {

const int kLabelMinimum = 52;
const int kListHeightLimit = 120;

}  // namespace

AgeGadgetOptionBox::AgeGadgetOptionBox(int x_, int y_, char* name, AgeNodeOptionBox* node_)
    : AgeGadget(x_, y_, name), value(node_->value), node(node_), labelWidth(ageLabelWidth(name, kLabelMinimum)) {
  width = ageDescribedWidth(node->gadgetWidth, Name());
  height = ageLineHeight() + 12;
}

void AgeGadgetOptionBox::draw(HDC dc, int x_, int y_) {
  int shown = shownOption();
  // The index must be tested before options is read: -1 means there is no option to show, and the
  // box stays empty.
  const char* text = shown < 0 ? "" : value->options[static_cast<size_t>(shown)].name.text();
  ageDrawTextBox(dc, x_, y_, this, labelWidth, text, brushPaleBlue);
  ageIcon(dc, x_ + width - 19, y_ + 5, iconDropDown);
}

// Only presses open the list: a release opening a second popup would make the first
// commit as it loses the activation.
int AgeGadgetOptionBox::mouseDown(HDC, int, int, bool down) {
  if (!down) return 0;
  RectArea box = ageTextBoxArea(this, labelWidth);
  // The list grows with its options up to the limit: at a line height of 16, 5 options take 80
  // pixels, while 8 would need 128 and get 120.
  int listHeight = std::min(value->getCount() * ageLineHeight(), kListHeightLimit);
  ageOpenPopupEditor(this, popupTarget, popupRequest_, value, ageScreenRect(this, box, 1, 2, 6, 16 + listHeight));
  return 0;
}

void AgeGadgetOptionBox::commit() {
  AtxServiceAge* editor = value->service;
  Stream* stream = ageStreamOf(editor);
  if (!stream) return;
  // Has to come before the first write, so that an edit held back leaves no part of a message in
  // the stream.
  if (ageEditWaits(this)) return;
  stream->writeInt(AGE_VALUE);
  // The value goes before any call, so the game reads the change ahead of the request to run the
  // function.
  value->write(*stream);
  // With callId 0 only the value is sent. With callWait 0 the call goes along without a check for
  // a running one; otherwise a running call holds it back.
  bool waits = node->callId != 0 && node->callWait != 0;
  // While an earlier call runs, the new value goes alone.
  bool calls = node->callId != 0 && !(waits && ageCallRunning(editor, this));
  if (calls) {
    unitPrint("INVOKING!!\n");
    ageWriteAfterChangeCall(*stream, node);
  }
  stream->flush();
  // Testing waits alone is not enough: a call held back above was never sent, so no service may be
  // opened for it.
  if (calls && waits) {
    unitPrint("MAKING SERVICEAGE!!\n");
    ageOpenFunctionService(this, editor);
  }
  invalidate();
}

void AgeGadgetOptionBox::finishCall(bool regenerate, bool refresh) {
  if (regenerate) {
    // The rebuild takes the place of both the section refresh and the repaint below.
    ageRegenerateView(this, value->service);
    return;
  }
  if (refresh) {
    unitPrint("refreshing section with parent = %s\n", currentTopGadget ? currentTopGadget->Name() : "");
    ageRefreshSection();
  }
  invalidate();
}

AgeNode* AgeGadgetOptionBox::element() { return node; }
int AgeGadgetOptionBox::elementType() { return AGE_TYPE_OPTIONBOX; }

bool AgeGadgetOptionBox::getSetting(AgeSetting& into) {
  // Cleared first, so nothing of an earlier setting remains in fields that are not written here.
  into = AgeSetting{};
  into.kind = AgeSetting::kOption;
  into.number[0] = value->currentValue;
  into.number[1] = value->selectedIndex;
  copyText(into.text);
  return true;
}

// The current value as it was, also one that no option has; the index only when it is one.
bool AgeGadgetOptionBox::putSetting(const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kOption) return false;
  value->currentValue = setting.number[0];
  if (setting.number[1] >= 0 && setting.number[1] < value->getCount()) value->selectedIndex = setting.number[1];
  return true;
}

bool AgeGadgetOptionBox::copyText(std::string& into) {
  int shown = shownOption();
  into = shown < 0 ? "" : value->options[static_cast<size_t>(shown)].name.text();
  return true;
}

// An option's name, exactly, as the popup's list takes it.
bool AgeGadgetOptionBox::settingOfText(const char* text, AgeSetting& into) {
  if (!text) return false;
  // The first of several equal names wins, and the comparison minds upper and lower case. If no
  // name matches, into is left as it was.
  for (int i = 0; i < value->getCount(); ++i) {
    const AgeOptionEntry& option = value->options[static_cast<size_t>(i)];
    if (std::strcmp(option.name.text(), text) != 0) continue;
    into = AgeSetting{};
    into.kind = AgeSetting::kOption;
    into.number[0] = option.first;
    into.number[1] = i;
    into.text = text;
    return true;
  }
  return false;
}
