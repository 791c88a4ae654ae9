/*
 * Draws a push button whose commit() asks the game to run the function with the call's id. Call
 * type 0 ends with the request; for other types a function service is opened, and finishCall()
 * acts on its end by rebuilding the view or refreshing the section.
 */
#include "tweakdock/age/ui/agegadgetbutton.h"

#include <cstdio>

#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

AgeGadgetButton::AgeGadgetButton(int x_, int y_, char* name, AgeNodeButton* node_)
    : AgeGadget(x_, y_, name), node(node_) {
  width = ageDescribedWidth(node->gadgetWidth, Name());
  height = ageLineHeight() + 16;
}

void AgeGadgetButton::draw(HDC dc, int x_, int y_) {
  ageFill(dc, x_ + 4, y_ + 4, x_ + width - 4, y_ + height - 5, brushTeal);
  char caption[128];
  // Cuts a name to 127 characters before it is measured, so the centring fits the text that is
  // drawn.
  std::snprintf(caption, sizeof caption, "%s", Name());
  int captionWidth = ageTextWidth(dc, caption);
  ageText(dc, x_ + width / 2 - captionWidth / 2, y_ + 6, caption);
  drawFrame(dc, x_ + 2, y_ + 1, width - 4, height - 6, penBlack, penBlack);
  drawFrame(dc, x_ + 3, y_ + 2, width - 6, height - 8, penHighlight, penShadow);
  drawFrame(dc, x_ + 4, y_ + 3, width - 8, height - 10, penHighlight, penShadow);
}

void AgeGadgetButton::commit() {
  AgeValueCall* call = node->value;
  Stream* stream = call ? ageStreamOf(call->service) : nullptr;
  if (!stream) return;
  bool waits = call->type != 0;
  // Tested before the first write, so a refused call leaves nothing in the stream.
  if (waits && ageCallRunning(call->service, this)) return;
  stream->writeInt(waits ? AGE_CALL_WAIT : AGE_CALL);
  stream->writeInt(call->id);
  stream->flush();
  if (waits) ageOpenFunctionService(this, call->service);
}

void AgeGadgetButton::finishCall(bool regenerate, bool refresh) {
  // Rebuilding the view wins: with both flags set there is no separate refresh.
  if (regenerate) ageRegenerateView(this, node->value->service);
  else if (refresh) ageRefreshSection();
}
