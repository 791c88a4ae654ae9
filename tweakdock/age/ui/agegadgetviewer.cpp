/*
 * Shows one int or float of the game and fetches it anew on demand. commit() sets waiting and
 * hands a ViewerAnswer to the editor service's answers; ask() writes the request, and
 * arrivedSize() tells when the reply is in. take() and lost() both end in done(), which clears
 * waiting and repaints, so a gadget has at most one fetch under way.
 */
#include "tweakdock/age/ui/agegadgetviewer.h"

#include <cstdio>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/ageanswers.h"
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

// The value's words: one int or one float. A connection that fails before they come leaves
// the value shown before, not the zero a failed read gives.
class ViewerAnswer : public AgeAnswer {
 public:
  explicit ViewerAnswer(AgeGadgetViewer* viewer) : viewer_(viewer) {}

  void ask(Stream& out) override {
    AgeValue* value = viewer_->value;
    out.writeInt(AGE_FETCH_VALUE);
    out.writeInt(value->type);
    out.writeInt(value->id);
  }
  // An int and a float both come as four bytes; with only 3 of them there the answer counts as not
  // arrived.
  int arrivedSize(AtxServiceAge*, TcpStream& connection) override { return pendingAtLeast(connection, 4) ? 4 : 0; }
  void take(AtxServiceAge*, Stream& in) override {
    readKeepingOnFailure(viewer_->value, in);
    if (in.failed()) unitPrint("no answer for %s: the connection has failed\n", viewer_->Name());
    done();
  }
  void lost() override {
    unitPrint("no answer for %s: the connection has failed\n", viewer_->Name());
    done();
  }

 private:
  static void readKeepingOnFailure(AgeValue* value, Stream& in) {
    // Every type but float takes the integer branch, and the casts are unchecked, so the type must
    // match the value's real class.
    if (value->type == AGE_TYPE_FLOAT) {
      auto* number = static_cast<AgeValueFloat*>(value);
      float before = number->value;
      // For example, 2.5 is shown, the read fails and leaves 0, and the next line puts 2.5 back.
      number->read(in);
      if (in.failed()) number->value = before;
    } else {
      auto* number = static_cast<AgeValueInteger*>(value);
      int before = number->value;
      number->read(in);
      if (in.failed()) number->value = before;
    }
  }
  void done() {
    viewer_->waiting = false;
    viewer_->invalidate();
  }

  // Not owned. The gadget has to exist until the answer is taken or lost, since done() writes to
  // it.
  AgeGadgetViewer* viewer_;
};

}  // namespace

// An empty name leaves out the label and narrows the gadget to its value box: labelWidth 0 and
// width 71 instead of 97 and 320. The name must not be null.
AgeGadgetViewer::AgeGadgetViewer(int x_, int y_, char* name, AgeValue* value_)
    : AgeGadget(x_, y_, name), value(value_), labelWidth(name[0] == 0 ? 0 : kLabelWidth) {
  width = labelWidth == 0 ? kWidthUnnamed : kWidthNamed;
  height = ageLineHeight() + 12;
}

void AgeGadgetViewer::draw(HDC dc, int x_, int y_) {
  char shown[256];
  // The waiting text wins over the value, and a gadget without a value shows an empty box. Longer
  // text is cut to 255 characters.
  std::snprintf(shown, sizeof shown, "%s", waiting ? kWaitingText : value ? value->getText(0) : "");
  drawFrame(dc, x_, y_, width, height, penShadow, penShadow);
  ageText(dc, x_ + labelWidth - ageTextWidth(dc, Name()) - 6, y_ + 6, Name());
  drawFrame(dc, x_ + labelWidth + 2, y_ + 2, width - labelWidth - 4, height - 4, penHighlight, penShadow);
  drawFrame(dc, x_ + labelWidth + 3, y_ + 3, width - labelWidth - 6, height - 6, penHighlight, penShadow);
  ageText(dc, x_ + width - ageTextWidth(dc, shown) - 5, y_ + 6, shown);
}

// The answer comes in a later poll; a click while it is awaited asks nothing more.
void AgeGadgetViewer::commit() {
  Stream* stream = value ? ageStreamOf(value->service) : nullptr;
  if (!stream) {
    unitPrint("%s has no value of a known type to fetch\n", Name());
    return;
  }
  if (waiting) return;
  // Set before add(): were the answer settled inside that call, done() would clear the flag, and
  // setting it afterwards would leave the gadget waiting for good.
  waiting = true;
  invalidate();
  AtxServiceAge* game = value->service->editor();
  game->answers.add(game, new ViewerAnswer(this));
}
