// What the editing gadgets send and whom they ask: the stream they send on, the call that
// follows a change, the popup editor, function services and their finish.
#pragma once

#include "hostkit/window.h"

class AgeGadget;
class AgeNode;
class AgeValue;
class AtxServiceAge;
class Stream;
struct AgePopupTarget;
struct AgeWindowRequest;

// The connection of `service`; null when there is none to send on.
Stream* ageStreamOf(AtxServiceAge* service);

// AGE_CALL or AGE_CALL_WAIT with the node's function id, when the node has one.
void ageWriteAfterChangeCall(Stream& stream, const AgeNode* node);

// Opens the popup editor over `screenRect` on `value`; its commit goes to `gadget`. The
// target and the request are the gadget's, so they outlive the popup.
void ageOpenPopupEditor(AgeGadget* gadget, AgePopupTarget& target, AgeWindowRequest& request, AgeValue* value,
                        const RectArea& screenRect);

// True (with a console line) while a function service of `editor` waits for the game: a
// second waiting call then would leave two services reading one connection, and the
// game's second finish would reach the editor service and end it.
bool ageCallRunning(AtxServiceAge* editor, AgeGadget* gadget);

// True when the gadget's edit waits behind the edits its view is sending one by one: they
// send it in its turn, and its commit sends nothing now.
bool ageEditWaits(AgeGadget* gadget);

// Runs the game's answer to a waiting call in a new function service on the editor's stream.
void ageOpenFunctionService(AgeGadget* gadget, AtxServiceAge* editor);

// What a finished call asks of the view. Regenerate asks the game for the view again and
// closes this one; refresh opens the current section again.
void ageRegenerateView(AgeGadget* gadget, AtxServiceAge* editor);
void ageRefreshSection();
