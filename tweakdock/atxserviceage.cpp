#include "tweakdock/atxserviceage.h"

#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/agecode.h"
#include "tweakdock/agegadget.h"
#include "tweakdock/agenode.h"
#include "tweakdock/agetext.h"
#include "tweakdock/agewindows.h"

KIT_UNIT("atxServiceAge", "tweakdock/atxserviceage", 21);

void AtxServiceAge::open(Stream* clientStream, void* context) {
  stream = clientStream;
  callingGadget = static_cast<AgeGadget*>(context);
  setName(callingGadget ? "service : AgeFunction" : "service : AgeEditor");
  regenerate = false;
  refresh = false;
  locked = false;
  leaf = nullptr;
  state = 1;
}

void AtxServiceAge::closedown() {
  unitPrint("down AtxServiceAge::closedown()\n");
  closeNodeListWindow();
  atxService::closedown();
}

void AtxServiceAge::poll(int) {
  if (locked || !stream) return;
  while (stream->getPending() != 0) {
    if (!handle(stream->readInt())) return;
    if (locked) {
      unitPrint("suddenly locked !!!\n");
      return;
    }
  }
}

bool AtxServiceAge::handle(int code) {
  switch (code) {
    case AGE_NODELIST:
      openNodeList();
      return true;
    case AGE_VIEW:
      openView();
      return true;
    case AGE_END:
      finish();
      return false;
    case AGE_REGENERATE:
      regenerate = true;
      return true;
    case AGE_REFRESH:
      refresh = true;
      return true;
    case AGE_OPEN_FILENAME:
    case AGE_SAVE_FILENAME:
      answerFileName(code);
      return true;
    case AGE_CLOSEDOWN:
      unitPrint("closedown %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
      closedown();
      state = 0;
      return false;
    default:
      return true;
  }
}

void AtxServiceAge::openNodeList() {
  auto* root = new AgeNode(ageReadText(*stream));
  root->readNodeList(this);
  openAgeWindow("AgeWindowNodes", this, root);
}

void AtxServiceAge::openView() {
  char* name = ageReadText(*stream);
  int id = stream->readInt();
  // A view asked for from a node list is named after the entry that was chosen.
  if (AgeNode* entry = nodeOfEntry(currentNodeEntry)) {
    delete[] name;
    name = const_cast<char*>(entry->Name());
    id = entry->id;
  }
  auto* view = new AgeNode(name);
  view->id = id;
  view->readContents(this);
  openAgeWindow("AgeWindowSections", this, view);
}

void AtxServiceAge::finish() {
  if (callingGadget) {
    unitPrint("doing finishcall!\n");
    callingGadget->finishCall(regenerate, refresh);
  }
  if (caller) caller->locked = false;
  state = 0;
}

void AtxServiceAge::answerFileName(int code) {
  char* text = ageReadText(*stream);
  unitPrint("wants to get filename : %s (%d)\n", text, static_cast<int>(std::strlen(text)));
  if (!callingGadget) return;
  const char* path = askFileName(callingGadget, code == AGE_SAVE_FILENAME, text);
  if (path)
    stream->writeString(String(path));
  else
    stream->writeInt(0);
}
