#include "tweakdock/age/ui/agegadgetstring.h"

#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"

KIT_UNIT("AgeGadgetString", nullptr, 0);

namespace {

const int kLabelMinimum = 97;
const int kWidthUnnamed = 71;

}  // namespace

AgeGadgetString::AgeGadgetString(int x_, int y_, char* name, AgeValueString* value_, AgeNodeString* node_)
    : AgeGadget(x_, y_, name), node(node_), value(value_), labelWidth(ageLabelWidth(name, kLabelMinimum)) {
  unitPrint("maxStringLen = %d\n", value->getMaxTextLength());
  width = labelWidth == 0 ? kWidthUnnamed : labelWidth + 8 + ageGlyphRun(value->getMaxTextLength());
  height = ageLineHeight() + 12;
}

void AgeGadgetString::draw(HDC dc, int x_, int y_) {
  ageDrawTextBox(dc, x_, y_, this, labelWidth, value->getText(0), brushPink);
}

// Only presses open the editor, as for the option box.
int AgeGadgetString::mouseDown(HDC, int, int, bool down) {
  if (!down) return 0;
  RectArea box = ageTextBoxArea(this, labelWidth);
  ageOpenPopupEditor(this, popupTarget, popupRequest_, value, ageScreenRect(this, box, 1, 2, 6, 10));
  return 0;
}

void AgeGadgetString::commit() {
  Stream* stream = ageStreamOf(value->service);
  if (!stream) return;
  if (ageEditWaits(this)) return;
  stream->writeInt(AGE_VALUE);
  value->write(*stream);
  unitPrint("INVOKING!!\n");
  ageWriteAfterChangeCall(*stream, node);
  stream->flush();
  invalidate();
}

AgeNode* AgeGadgetString::element() { return node; }
// The node keeps no type of its own.
int AgeGadgetString::elementType() { return AGE_TYPE_STRING; }

bool AgeGadgetString::getSetting(AgeSetting& into) {
  into = AgeSetting{};
  into.kind = AgeSetting::kText;
  into.text = value->getText(0);
  return true;
}

bool AgeGadgetString::putSetting(const AgeSetting& setting) {
  if (setting.kind != AgeSetting::kText) return false;
  value->setText(const_cast<char*>(setting.text.c_str()));  // the value copies it
  return true;
}

// Cut to the game's maximum length, when it gave one.
void AgeGadgetString::holdToRange(AgeSetting& setting) {
  int limit = value->getMaxTextLength();
  if (setting.kind == AgeSetting::kText && limit > 0 && setting.text.size() > static_cast<size_t>(limit))
    setting.text.resize(static_cast<size_t>(limit));
}

bool AgeGadgetString::copyText(std::string& into) {
  into = value->getText(0);
  return true;
}

// Within the game's maximum length, when it gave one.
bool AgeGadgetString::settingOfText(const char* text, AgeSetting& into) {
  if (!text) return false;
  int limit = value->getMaxTextLength();
  if (limit > 0 && std::strlen(text) > static_cast<size_t>(limit)) return false;
  into = AgeSetting{};
  into.kind = AgeSetting::kText;
  into.text = text;
  return true;
}
