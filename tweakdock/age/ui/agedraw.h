// How and where the gadgets draw: small drawing steps in the tree's device context, the
// slider, the framed text box, label widths and the gadget's place on the screen.
#pragma once

#include <windows.h>

#include "hostkit/window.h"

class AgeGadget;
struct AgeSlider;

// A box in tree-window coordinates moved to the screen and grown by the given margins
// (positive values grow the box outwards on that side).
RectArea ageScreenRect(const AgeGadget* gadget, const RectArea& box, int growLeft, int growTop, int growRight,
                       int growBottom);

// Drawing steps in the tree's device context.
int ageTextWidth(HDC dc, const char* text);
SIZE ageTextSize(HDC dc, const char* text);
void ageText(HDC dc, int x, int y, const char* text);
// Text cut to `box`, within whatever clip the painter set; the painter's clip is kept.
void ageTextClipped(HDC dc, int x, int y, const char* text, const RECT& box);
void ageFill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush);
void ageIcon(HDC dc, int x, int y, HICON icon);
// A slider laid out by `slider` on a gadget whose top-left is (x, y), its knob at `normalized`.
void ageDrawSlider(HDC dc, int x, int y, const AgeSlider& slider, double normalized);
// The caption of a framed group: the name on a grey patch over the frame's top edge.
void ageGroupCaption(HDC dc, int x, int y, const char* name);

// The mark of a gadget that a search found: a yellow frame on its edges.
void ageDrawFound(HDC dc, int x, int y, int width, int height);
// Dims a gadget whose game is gone: it takes no edits.
void ageDrawDisabled(HDC dc, int x, int y, int width, int height);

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
