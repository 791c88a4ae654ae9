// What the editing gadgets share: the stream they send on, the call that follows a change,
// the popup editor, function services and their finish, and small drawing steps.
#pragma once

#include <windows.h>

#include "hostkit/window.h"

class AgeGadget;
class AgeNode;
class AgeValue;
class AtxServiceAge;
class Stream;
struct AgePopupTarget;
struct AgeSlider;
struct AgeWindowRequest;

// The connection of `service`; null when there is none to send on.
Stream* ageStreamOf(AtxServiceAge* service);

// AGE_CALL or AGE_CALL_WAIT with the node's function id, when the node has one.
void ageWriteAfterChangeCall(Stream& stream, const AgeNode* node);

// The owner leaf's panel rectangle in tree-window coordinates; empty without an owner.
RectArea agePanelRect(const AgeGadget* gadget);
// The tree window that shows the gadget; null without an owner.
HWND ageTreeWindow(const AgeGadget* gadget);
// A box in tree-window coordinates moved to the screen and grown by the given margins
// (positive values grow the box outwards on that side).
RectArea ageScreenRect(const AgeGadget* gadget, const RectArea& box, int growLeft, int growTop, int growRight,
                       int growBottom);

// Opens the popup editor over `screenRect` on `value`; its commit goes to `gadget`. The
// target and the request are the gadget's, so they outlive the popup.
void ageOpenPopupEditor(AgeGadget* gadget, AgePopupTarget& target, AgeWindowRequest& request, AgeValue* value,
                        const RectArea& screenRect);

// True (with a console line) while a function service of `editor` waits for the game: a
// second waiting call then would leave two services reading one connection, and the
// game's second finish would reach the editor service and end it.
bool ageCallRunning(AtxServiceAge* editor, const char* name);

// Runs the game's answer to a waiting call in a new function service on the editor's stream.
void ageOpenFunctionService(AgeGadget* gadget, AtxServiceAge* editor);

// What a finished call asks of the view. Regenerate asks the game for the view again and
// closes this one; refresh opens the current section again.
void ageRegenerateView(AgeGadget* gadget, AtxServiceAge* editor);
void ageRefreshSection();

// Drawing steps in the tree's device context.
int ageTextWidth(HDC dc, const char* text);
SIZE ageTextSize(HDC dc, const char* text);
void ageText(HDC dc, int x, int y, const char* text);
void ageFill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush);
void ageIcon(HDC dc, int x, int y, HICON icon);
// A slider laid out by `slider` on a gadget whose top-left is (x, y), its knob at `normalized`.
void ageDrawSlider(HDC dc, int x, int y, const AgeSlider& slider, double normalized);
// The caption of a framed group: the name on a grey patch over the frame's top edge.
void ageGroupCaption(HDC dc, int x, int y, const char* name);

// The framed name and sunken text box of the option box and string gadgets, with the text
// cut to what a drawing buffer holds.
void ageDrawTextBox(HDC dc, int x, int y, const AgeGadget* gadget, int labelWidth, const char* text, HBRUSH fill);
// Where a click on such a gadget places its popup, in tree-window coordinates.
RectArea ageTextBoxArea(const AgeGadget* gadget, int labelWidth);
// The label width of a named gadget: the name at the width of "W", at least `minimum`;
// 0 for an empty name.
int ageLabelWidth(const char* name, int minimum);

// A width the game described for `name`, kept within 0 .. 32767 pixels so that no sum of
// positions overflows; a width outside is reported on the console.
int ageDescribedWidth(int width, const char* name);

// "W" of the default GUI font, as the tree view measured it.
int ageLineHeight();
int ageGlyphWidth();
// Pixels for `count` characters at the width of "W", kept within int.
int ageGlyphRun(int count);
