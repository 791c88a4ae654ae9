// Which gadget shows which element. The node classes' createGadget is defined in this unit
// and goes through this one table, so the node units name no gadget class; this is the
// only unit that knows both.
#pragma once

class AgeGadget;
class AgeNode;

enum AgeGadgetKind {
  AGE_GADGET_EDITOR,  // the four numeric editors
  AGE_GADGET_COLOUR,
  AGE_GADGET_BITGROUP,
  AGE_GADGET_STRING,
  AGE_GADGET_OPTIONBOX,
  AGE_GADGET_LABEL,
  AGE_GADGET_BUTTON,
  AGE_GADGET_VIEWER,
};

// A new gadget of `kind` showing `node` at layout position (x, y); the caller owns it. The
// node must be of the class the kind is for. Null, with a console line, for a kind
// without a row.
AgeGadget* ageCreateGadget(AgeGadgetKind kind, AgeNode* node, int x, int y);
