// The one way an element's change goes to the game: AGE_VALUE with the words of its kind's
// row, then the element's call when it has one. The gadgets' own commits and the editing
// features (undo, reset, presets, paste) all send through it, so the game cannot tell them
// apart.
#pragma once

class AgeGadget;
class AgeNode;
class AtxServiceAge;
class Stream;

// The connection of `service`; null when there is none to send on.
Stream* ageStreamOf(AtxServiceAge* service);

// AGE_CALL or AGE_CALL_WAIT with the node's function id, when the node has one.
void ageWriteAfterChangeCall(Stream& stream, const AgeNode* node);

// True (with a console line) while a function service of `editor` waits for the game: a
// second waiting call then would leave two services reading one connection, and the
// game's second finish would reach the editor service and end it.
bool ageCallRunning(AtxServiceAge* editor, const char* name);

// Runs the game's answer to a waiting call in a new function service on the editor's
// stream; `gadget` (null when none shows the element) hears the call's finish.
void ageOpenFunctionService(AgeGadget* gadget, AtxServiceAge* editor);

// Heard just before an edit's call is written; `inService`: the call runs in a function
// service.
using AgeCallNote = void (*)(bool inService);

// Sends the element's value as an edit on the connection of `game`, with its call; a kind
// whose waiting calls run in a function service opens one for `caller`. False when nothing
// was sent: no connection, or a node that holds no value.
bool ageSendEdit(AgeNode* element, AtxServiceAge* game, AgeGadget* caller, AgeCallNote beforeCall = nullptr);
