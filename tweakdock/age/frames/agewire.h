// What the editing gadgets ask beyond sending (agesend.h): the popup editor, their turn
// behind a view's edits, and what a finished call asks of the view.
#pragma once

#include "hostkit/window.h"
#include "tweakdock/age/core/agesend.h"

class AgeGadget;
class AgeNode;
class AgeValue;
class AtxServiceAge;
class Stream;
struct AgePopupTarget;
struct AgeWindowRequest;

// Opens the popup editor over `screenRect` on `value`; its commit goes to `gadget`. The
// target and the request are the gadget's, so they outlive the popup.
void ageOpenPopupEditor(AgeGadget* gadget, AgePopupTarget& target, AgeWindowRequest& request, AgeValue* value,
                        const RectArea& screenRect);

// True when the gadget's edit waits behind the edits its view is sending one by one: they
// send it in its turn, and its commit sends nothing now.
bool ageEditWaits(AgeGadget* gadget);

// What a finished call asks of the view. Regenerate asks the game for the view again and
// closes this one; refresh opens the current section again.
void ageRegenerateView(AgeGadget* gadget, AtxServiceAge* editor);
void ageRefreshSection();
