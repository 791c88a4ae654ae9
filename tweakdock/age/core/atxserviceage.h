// The AGE editor service: one per game connection ("service : AgeEditor"), and the function
// services a gadget opens on the same connection while the game runs a call for it
// ("service : AgeFunction").
#pragma once

#include "tweakdock/age/core/ageanswers.h"
#include "tweakdock/server/atxservice.h"
#include "tweakdock/server/atxservicewire.h"

class AgeGadget;
class AgeHistories;
class AgeNode;
class AgeNodeLeaf;
class AgeNodesFrame;
class AgeSectionLeaf;
class AgeViewFrame;

// How far the message at the head of a connection is known to have arrived. It is kept
// between polls, so a message that arrives slowly is looked over once, not from its start
// every time a byte comes.
struct AgeScan {
  bool inRecords = false;  // the code and its own fields are there; records follow
  bool nodeList = false;   // the records are a node list's, not a description's
  int recordsStart = 0;    // where the records begin
  int offset = 0;          // the end of the last record known to be whole
  int depth = 0;           // the levels open there
  bool groupOpen = false;  // whether a group is current there
  int needed = 0;          // bytes the look wanted; it is not looked at again before
  bool whole = false;      // all that the reader will read has arrived
  int end = 0;             // and it ends here
};

// The description reader's state for one game connection. The editor service holds it;
// the function services running on the same connection use their editor's.
struct AgeReaderState {
  AgeNode* section = nullptr;  // set by AGE_SECTION, cleared by the end of any section
  AgeNode* group = nullptr;    // set by AGE_GROUP, cleared by the end of any group
  bool broken = false;         // a description error was met: nothing more is read of it
  AgeScan scan;
};

class AtxServiceAge : public atxService {
 public:
  // `context` is the calling gadget (AgeGadget*) of a function service, else null.
  void open(Stream* clientStream, void* context) override;
  void closedown() override;
  void poll(int socket) override;
  // Not while an answer is owed: the pass must see it arrive, or its time run out.
  bool idle() override;

  AgeGadget* callingGadget = nullptr;
  bool regenerate = false;
  bool refresh = false;
  // The edit histories of this connection's views (agehistory.h), made when first needed.
  AgeHistories* histories = nullptr;
  // This game's windows, so that what the game does reaches only its own: the node list
  // while it is open, the entry chosen in it last, and the open views (a list through
  // AgeViewFrame::nextView). Function services use their editor's.
  AgeNodesFrame* nodeList = nullptr;
  AgeNodeLeaf* chosenEntry = nullptr;
  AgeViewFrame* firstView = nullptr;
  // The game's connection dropped without AGE_CLOSEDOWN: its windows stay, marked, and
  // take no edits.
  bool gone = false;
  // The requests whose answers carry no code, sent one at a time (ageanswers.h). Function
  // services use their editor's.
  AgeAnswers answers;
  // The label of this game's row in the server's client list, " #N" for a further instance.
  char rowLabel[64] = "";
  // The game's host (its address without the port), noted while the connection lives: a
  // game that comes back from it with the same node list takes its windows back.
  char host[64] = "";

  AtxServiceAge* editor() { return caller ? static_cast<AtxServiceAge*>(caller) : this; }
  // The open view of this game showing the entry `id`, or null.
  AgeViewFrame* openViewOf(int id);
  void addView(AgeViewFrame* view);
  void forgetView(AgeViewFrame* view);

  AgeReaderState& readerState() { return caller ? static_cast<AtxServiceAge*>(caller)->readerState() : reader_; }
  // Bytes were taken off the connection outside the poll (an answer read inside a user
  // action): what the poll had looked over no longer starts where it did.
  void restartLook() { readerState().scan = AgeScan{}; }
  // The game sent what cannot be read on: its connection is closed, and this service and
  // the one it locked end. Their windows stay.
  void breakConnection();
  // The game is gone: its windows say so and take no more edits.
  void markGone();

 private:
  AgeReaderState reader_;
  ArrivalWatch watch_;

  // Takes the answers the game owes first: they are the next words it sends. False while one
  // is still to come.
  bool answersTaken();
  bool messageArrived();
  // False when the service stops reading: it ended.
  bool handle(int code);
  void openNodeList(char* name);
  void noteHost();
  void openView(char* name, int id);
  void finish();
  void answerFileName(int code, char* text);
};

// Looks over the records that follow a node list or a view without taking them, from where
// `scan` got last; true once all that the reader will read of them has arrived.
bool ageRecordsArrived(AtxServiceAge* service, PendingBytes& look, AgeScan& scan);

// What a window object of the editor is opened for.
struct AgeWindowRequest {
  const char* className;
  AtxServiceAge* service;
  void* target;  // the root AgeNode, or an AgePopupTarget
};

// Module-wide editor state.
extern AgeSectionLeaf* currentTopGadget;  // the section leaf opened last
