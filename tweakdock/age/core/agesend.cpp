/*
 * Puts one edited value on the game's connection, followed by the element's call if it has one.
 * ageSendEdit leads: it finds the stream, has the node's kind write the value words, adds the call
 * and flushes. For a waiting call of a kind that uses function services, it then locks the editor
 * service and opens a second service on the same stream for the answer. ageCallRunning tests that
 * same lock.
 */
#include "tweakdock/age/core/agesend.h"

#include "frame/unit.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agekinds.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/atxserver.h"

KIT_UNIT("ageGadget", nullptr, 0);

// Nothing goes to a game that is gone.
Stream* ageStreamOf(AtxServiceAge* service) { return service && !service->editor()->gone ? service->stream : nullptr; }

void ageWriteAfterChangeCall(Stream& stream, const AgeNode* node) {
  if (!node || node->callId == 0) return;
  stream.writeInt(node->callWait != 0 ? AGE_CALL_WAIT : AGE_CALL);
  stream.writeInt(node->callId);
}

bool ageCallRunning(AtxServiceAge* editor, const char* name) {
  if (!editor || !editor->locked) return false;
  unitPrint("the game is still running a call: %s asks for none now\n", name);
  return true;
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
  // SendMessageA returns only after the window has handled the message, so the server has seen the
  // new service before this returns.
  SendMessageA(static_cast<UIFrame*>(server)->hWnd, WM_COMMAND, kCmdRegisterService,
               reinterpret_cast<LPARAM>(function));
}

bool ageSendEdit(AgeNode* element, AtxServiceAge* game, AgeGadget* caller, AgeCallNote beforeCall) {
  Stream* stream = ageStreamOf(game);
  const AgeKind* kind = element ? element->kind() : nullptr;
  if (!stream || !kind) return false;
  stream->writeInt(AGE_VALUE);
  kind->writeWords(element, *stream);
  // A call with callWait 0 makes this false, so it is written even while the editor is locked.
  bool inService = kind->callInService && element->callId != 0 && element->callWait != 0;
  // While an earlier call runs, the new value goes alone.
  bool calls = element->callId != 0 && !(inService && ageCallRunning(game, element->Name()));
  if (calls) {
    if (beforeCall) beforeCall(inService);
    ageWriteAfterChangeCall(*stream, element);
  }
  // Flushed before the function service opens, as the game can answer only what it has received.
  stream->flush();
  if (calls && inService) ageOpenFunctionService(caller, game);
  return true;
}
