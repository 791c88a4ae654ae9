// The AGE editor service: one per game connection ("service : AgeEditor"), and the function
// services a gadget opens on the same connection while the game runs a call for it
// ("service : AgeFunction").
#pragma once

#include "tweakdock/atxservice.h"

class AgeGadget;
class AgeHistories;
class AgeNode;
class AgeNodeLeaf;
class AgeSectionLeaf;

class AtxServiceAge : public atxService {
 public:
  // `context` is the calling gadget (AgeGadget*) of a function service, else null.
  void open(Stream* clientStream, void* context) override;
  void closedown() override;
  void poll(int socket) override;

  AgeGadget* callingGadget = nullptr;
  bool regenerate = false;
  bool refresh = false;
  // The edit histories of this connection's views (agehistory.h), made when first needed.
  AgeHistories* histories = nullptr;

 private:
  // False when the service stops reading: it ended.
  bool handle(int code);
  void openNodeList();
  void openView();
  void finish();
  void answerFileName(int code);
};

// What a window object of the editor is opened for.
struct AgeWindowRequest {
  const char* className;
  AtxServiceAge* service;
  void* target;  // the root AgeNode, or an AgePopupTarget
};

// Module-wide editor state.
extern AgeNodeLeaf* currentNodeEntry;     // the node-list entry chosen last, never cleared
extern AgeSectionLeaf* currentTopGadget;  // the section leaf opened last
