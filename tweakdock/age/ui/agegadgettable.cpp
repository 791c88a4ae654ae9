/*
 * Turns a node into the gadget that shows it. The createGadget overrides pass their own kind to
 * ageCreateGadget, which looks up the row in kGadgetTable and calls its make function. That
 * function casts the node down to the class its gadget needs, and the cast is unchecked, so kind
 * and node class must agree. The base AgeNode bypasses the table and makes a plain AgeGadget.
 */
#include "tweakdock/age/ui/agegadgettable.h"

#include "frame/unit.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/ui/agegadgetbitgroup.h"
#include "tweakdock/age/ui/agegadgetbutton.h"
#include "tweakdock/age/ui/agegadgetcolour.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/ui/agegadgetoptionbox.h"
#include "tweakdock/age/ui/agegadgetstring.h"
#include "tweakdock/age/ui/agegadgetviewer.h"
#include "tweakdock/age/core/agenodes.h"

KIT_UNIT("AgeGadgetTable", nullptr, 0);

namespace {

// The const goes only because the gadget constructors take char*; the gadget is handed the node's
// own name pointer, not a copy made here.
char* nameOf(AgeNode* node) { return const_cast<char*>(node->Name()); }

// Gadgets made with (x, y, node name, the node).
template <class NodeClass, class GadgetClass>
AgeGadget* withNode(AgeNode* node, int x, int y) {
  return new GadgetClass(x, y, nameOf(node), static_cast<NodeClass*>(node));
}

// Passes the node on as a plain AgeNode, without a cast, so this one row serves all four numeric
// editors.
AgeGadget* editor(AgeNode* node, int x, int y) { return new AgeGadgetEditorInt(x, y, node); }

AgeGadget* string(AgeNode* node, int x, int y) {
  auto* text = static_cast<AgeNodeString*>(node);
  return new AgeGadgetString(x, y, nameOf(node), text->value, text);
}

AgeGadget* label(AgeNode* node, int x, int y) { return new AgeGadgetLabel(x, y, nameOf(node)); }

AgeGadget* viewer(AgeNode* node, int x, int y) {
  return new AgeGadgetViewer(x, y, nameOf(node), static_cast<AgeNodeViewer*>(node)->value);
}

struct GadgetRow {
  AgeGadgetKind kind;
  AgeGadget* (*make)(AgeNode* node, int x, int y);
};

// Rows are found by kind, not by position, so their order is free. A kind added to the enum needs
// a row here, or its nodes get no gadget.
const GadgetRow kGadgetTable[] = {
    {AGE_GADGET_EDITOR, editor},
    {AGE_GADGET_COLOUR, withNode<AgeNodeColour, AgeGadgetColour>},
    {AGE_GADGET_BITGROUP, withNode<AgeNodeBitGroup, AgeGadgetBitGroup>},
    {AGE_GADGET_STRING, string},
    {AGE_GADGET_OPTIONBOX, withNode<AgeNodeOptionBox, AgeGadgetOptionBox>},
    {AGE_GADGET_LABEL, label},
    {AGE_GADGET_BUTTON, withNode<AgeNodeButton, AgeGadgetButton>},
    {AGE_GADGET_VIEWER, viewer},
};

}  // namespace

AgeGadget* ageCreateGadget(AgeGadgetKind kind, AgeNode* node, int x, int y) {
  for (const GadgetRow& row : kGadgetTable)
    if (row.kind == kind) return row.make(node, x, y);
  // The createGadget overrides hand this null straight on, so whoever calls them has to expect it.
  unitPrint("no gadget of kind %d: %s is not shown\n", static_cast<int>(kind), node->Name());
  return nullptr;
}

// The nodes make their gadgets here, so that the node units name no gadget.
AgeGadget* AgeNode::createGadget(int x, int y) { return new AgeGadget(x, y, nameOf(this)); }
AgeGadget* AgeNodeEditor::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_EDITOR, this, x, y); }
AgeGadget* AgeNodeColour::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_COLOUR, this, x, y); }
AgeGadget* AgeNodeBitGroup::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_BITGROUP, this, x, y); }
AgeGadget* AgeNodeString::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_STRING, this, x, y); }
AgeGadget* AgeNodeOptionBox::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_OPTIONBOX, this, x, y); }
AgeGadget* AgeNodeLabel::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_LABEL, this, x, y); }
AgeGadget* AgeNodeButton::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_BUTTON, this, x, y); }
AgeGadget* AgeNodeViewer::createGadget(int x, int y) { return ageCreateGadget(AGE_GADGET_VIEWER, this, x, y); }
