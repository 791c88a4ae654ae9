/*
 * Supplies the defaults a gadget inherits: a press asks for the value to be sent, while keys,
 * drags, commits and finished calls do nothing.
 */
#include "tweakdock/agegadget.h"

AgeGadget::AgeGadget() : CoreNode("CoreNode") {}

AgeGadget::AgeGadget(int x_, int y_, char* name) : CoreNode(name), x(x_), y(y_), width(kDefaultWidth) {}

void AgeGadget::keyDown(int) {}
int AgeGadget::mouseDown(void*, int, int, bool down) { return down ? 1 : 0; }
bool AgeGadget::mouseDrag(int, int) { return false; }
void AgeGadget::finishCall(bool, bool) {}
void AgeGadget::commit() {}

AgeGadgetLabel::AgeGadgetLabel(int x_, int y_, char* name) : AgeGadget(x_, y_, name) { width = kDefaultWidth; }
