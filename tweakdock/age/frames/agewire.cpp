/*
 * Links the editing gadgets to the service, the popup module and the view around them. Requests to
 * the game go out on the service's stream, while questions about an edit climb from the gadget
 * through its section leaf and tree to the view's listener.
 */
#include "tweakdock/age/frames/agewire.h"

#include "frame/unit.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/agestatus.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewindows.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("ageGadget", nullptr, 0);

void ageOpenPopupEditor(AgeGadget* gadget, AgePopupTarget& target, AgeWindowRequest& request, AgeValue* value,
                        const RectArea& screenRect) {
  // The target is filled and the request pointed at it before open, which receives only the
  // request's address.
  target.fillPopupTarget(value, screenRect, gadget);
  request = AgeWindowRequest{"AgeWindowPopup", value->service, &target};
  auto* popup = static_cast<atxService*>(modMgr.Alloc("AgeWindowPopup"));
  if (!popup) {
    unitPrint("cannot create AgeWindowPopup: the value is not edited\n");
    return;
  }
  popup->open(ageStreamOf(value->service), &request);
}

bool ageEditWaits(AgeGadget* gadget) {
  // A gadget without an owner, tree or listener counts as not waiting, so its commit is sent at
  // once.
  AgeSectionTree* tree = gadget->owner ? gadget->owner->tree : nullptr;
  AgeViewListener* listener = tree ? tree->listener : nullptr;
  return listener && listener->editWaits && listener->editWaits(gadget);
}

void ageRegenerateView(AgeGadget* gadget, AtxServiceAge* editor) {
  AgeSectionLeaf* leaf = gadget->owner;
  if (!leaf) {
    unitPrint("%s is no longer shown: its view is not asked for again\n", gadget->Name());
    return;
  }
  if (AgeNode* entry = nodeOfEntry(editor ? editor->editor()->chosenEntry : nullptr)) entry->Child(nullptr);
  Stream* stream = ageStreamOf(editor);
  if (stream && leaf->rootNode) {
    stream->writeInt(AGE_GENAGE);
    stream->writeInt(leaf->rootNode->id);
    stream->flush();
    editor->editor()->answers.viewAsked();
  }
  // The window is closed even when there was no stream to ask on. This comes last because
  // SendMessageA returns only after the close is handled, and the leaf is read before that.
  UIWindow* view = leaf->tree ? leaf->tree->parentWindow : nullptr;
  if (view && view->hWnd) SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
}

void ageRefreshSection() {
  if (currentTopGadget) currentTopGadget->openSection(false);
}
