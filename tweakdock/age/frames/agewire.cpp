#include "tweakdock/age/frames/agewire.h"

#include "frame/unit.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewindows.h"
#include "tweakdock/server/atxserver.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("ageGadget", nullptr, 0);

// Nothing goes to a game that is gone.
Stream* ageStreamOf(AtxServiceAge* service) { return service && !service->editor()->gone ? service->stream : nullptr; }

void ageWriteAfterChangeCall(Stream& stream, const AgeNode* node) {
  if (!node || node->callId == 0) return;
  stream.writeInt(node->callWait != 0 ? AGE_CALL_WAIT : AGE_CALL);
  stream.writeInt(node->callId);
}

void ageOpenPopupEditor(AgeGadget* gadget, AgePopupTarget& target, AgeWindowRequest& request, AgeValue* value,
                        const RectArea& screenRect) {
  target.fillPopupTarget(value, screenRect, gadget);
  request = AgeWindowRequest{"AgeWindowPopup", value->service, &target};
  auto* popup = static_cast<atxService*>(modMgr.Alloc("AgeWindowPopup"));
  if (!popup) {
    unitPrint("cannot create AgeWindowPopup: the value is not edited\n");
    return;
  }
  popup->open(ageStreamOf(value->service), &request);
}

bool ageCallRunning(AtxServiceAge* editor, const char* name) {
  if (!editor || !editor->locked) return false;
  unitPrint("the game is still running a call: %s asks for none now\n", name);
  return true;
}

bool ageEditWaits(AgeGadget* gadget) {
  AgeSectionTree* tree = gadget->owner ? gadget->owner->tree : nullptr;
  AgeViewListener* listener = tree ? tree->listener : nullptr;
  return listener && listener->editWaits && listener->editWaits(gadget);
}

void ageOpenFunctionService(AgeGadget* gadget, AtxServiceAge* editor) {
  auto* function = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
  if (!function) {
    unitPrint("cannot create AtxServiceAge: the call's answer stays with the editor\n");
    return;
  }
  editor->locked = true;
  function->caller = editor;
  function->open(editor->stream, gadget);
  Node* server = nodeMgr.findNode(serverTitle, nullptr);
  if (!server) {
    unitPrint("no %s window: the function service is not registered\n", serverTitle);
    return;
  }
  SendMessageA(static_cast<UIFrame*>(server)->hWnd, WM_COMMAND, kCmdRegisterService,
               reinterpret_cast<LPARAM>(function));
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
  UIWindow* view = leaf->tree ? leaf->tree->parentWindow : nullptr;
  if (view && view->hWnd) SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
}

void ageRefreshSection() {
  if (currentTopGadget) currentTopGadget->openSection(false);
}
