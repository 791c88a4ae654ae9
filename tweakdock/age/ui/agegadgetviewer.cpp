#include "tweakdock/age/ui/agegadgetviewer.h"

#include <cstdio>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/atxservicewire.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

KIT_UNIT("AgeGadgetViewer", nullptr, 0);

namespace {

const int kLabelWidth = 97;
const int kWidthNamed = 320;
const int kWidthUnnamed = 71;

// The reply is read at once; a connection that fails meanwhile leaves the value shown
// before, not the zero a failed read gives.
void fetchKeepingOnFailure(AgeValue* value, Stream& stream) {
  stream.writeInt(AGE_FETCH_VALUE);
  stream.writeInt(value->type);
  stream.writeInt(value->id);
  // The game answers only what it has received.
  stream.flush();
  // One word, waited for at most the read timeout in all.
  FixedAnswer answer(stream, 4);
  Stream& reply = answer.in();
  if (value->type == AGE_TYPE_FLOAT) {
    auto* number = static_cast<AgeValueFloat*>(value);
    float before = number->value;
    number->read(reply);
    if (reply.failed()) number->value = before;
  } else {
    auto* number = static_cast<AgeValueInteger*>(value);
    int before = number->value;
    number->read(reply);
    if (reply.failed()) number->value = before;
  }
}

}  // namespace

AgeGadgetViewer::AgeGadgetViewer(int x_, int y_, char* name, AgeValue* value_)
    : AgeGadget(x_, y_, name), value(value_), labelWidth(name[0] == 0 ? 0 : kLabelWidth) {
  width = labelWidth == 0 ? kWidthUnnamed : kWidthNamed;
  height = ageLineHeight() + 12;
}

void AgeGadgetViewer::draw(HDC dc, int x_, int y_) {
  char shown[256];
  std::snprintf(shown, sizeof shown, "%s", value ? value->getText(0) : "");
  drawFrame(dc, x_, y_, width, height, penShadow, penShadow);
  ageText(dc, x_ + labelWidth - ageTextWidth(dc, Name()) - 6, y_ + 6, Name());
  drawFrame(dc, x_ + labelWidth + 2, y_ + 2, width - labelWidth - 4, height - 4, penHighlight, penShadow);
  drawFrame(dc, x_ + labelWidth + 3, y_ + 3, width - labelWidth - 6, height - 6, penHighlight, penShadow);
  ageText(dc, x_ + width - ageTextWidth(dc, shown) - 5, y_ + 6, shown);
}

void AgeGadgetViewer::commit() {
  Stream* stream = value ? ageStreamOf(value->service) : nullptr;
  if (!stream) {
    unitPrint("%s has no value of a known type to fetch\n", Name());
    return;
  }
  fetchKeepingOnFailure(value, *stream);
  value->service->restartLook();
  if (stream->failed()) unitPrint("no answer for %s: the connection has failed\n", Name());
  invalidate();
}
