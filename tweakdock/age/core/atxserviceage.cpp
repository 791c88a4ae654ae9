#include "tweakdock/age/core/atxserviceage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/unit.h"
#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/agetext.h"
#include "tweakdock/age/core/ageviews.h"
#include "tweakdock/server/atxservicewire.h"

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
  editor()->answers.loseAll();
  closeGameWindows(editor());
  atxService::closedown();
}

namespace {

// The fields that follow a service-level code, before any records. `text` is in this
// module's memory.
struct MessageHead {
  char* text = nullptr;
  int id = 0;
};

MessageHead readHead(Stream& in, int code) {
  MessageHead head;
  switch (code) {
    case AGE_VIEW:
      head.text = ageReadText(in);
      head.id = in.readInt();
      break;
    case AGE_NODELIST:
    case AGE_OPEN_FILENAME:
    case AGE_SAVE_FILENAME: head.text = ageReadText(in); break;
    default: break;
  }
  return head;
}

}  // namespace

// A message is read only once all of it has arrived; until then its bytes stay where they
// are and the other clients are served.
void AtxServiceAge::poll(int) {
  if (!stream) return;
  // A game gone without AGE_CLOSEDOWN ends its session, and a call it was running ends with
  // it; what it opened stays.
  if (stream->failed()) {
    breakConnection();
    return;
  }
  while (answersTaken()) {
    if (locked || stream->getPending() == 0) return;
    if (!messageArrived()) {
      if (!watch_.stalled(stream->getPending())) return;
      unitPrint("no more of the message for %d ms: the connection is closed\n", TcpStream::readTimeoutMs);
      breakConnection();
      return;
    }
    watch_.restart();
    bool goesOn = handle(stream->readInt());
    restartLook();
    if (!goesOn) return;
    if (locked) {
      unitPrint("suddenly locked !!!\n");
      return;
    }
  }
}

bool AtxServiceAge::answersTaken() {
  AtxServiceAge* game = editor();
  // A request may have waited for a view or a call that has come meanwhile.
  game->answers.sendWhenFree(game);
  while (game->answers.awaiting())
    if (!game->answers.takeArrived(game)) return false;
  return state != 0 && stream && !stream->failed();
}

bool AtxServiceAge::messageArrived() {
  TcpStream* connection = connectionOf(stream);
  if (!connection) return true;
  AgeReaderState& reading = readerState();
  AgeScan& scan = reading.scan;
  if (scan.whole) return true;
  if (scan.needed > 0 && !pendingAtLeast(*connection, scan.needed)) return false;
  PendingBytes look(connection, scan.offset);
  if (!scan.inRecords) {
    int code = look.readInt();
    delete[] readHead(look, code).text;
    if (look.ranOut()) {
      scan.needed = look.needed();
      return false;
    }
    // A head the read will fail on (a bad count) is all there is to read.
    if (look.failed() || (code != AGE_NODELIST && code != AGE_VIEW)) return true;
    scan.inRecords = true;
    scan.nodeList = code == AGE_NODELIST;
    scan.recordsStart = scan.offset = look.position();
    scan.groupOpen = reading.group != nullptr;
  }
  return ageRecordsArrived(this, look, scan);
}

bool AtxServiceAge::handle(int code) {
  MessageHead head = readHead(*stream, code);
  switch (code) {
    case AGE_NODELIST: openNodeList(head.text); return state != 0;
    case AGE_VIEW: openView(head.text, head.id); return state != 0;
    case AGE_END: finish(); return false;
    case AGE_REGENERATE: regenerate = true; return true;
    case AGE_REFRESH: refresh = true; return true;
    case AGE_OPEN_FILENAME:
    case AGE_SAVE_FILENAME:
      answerFileName(code, head.text);
      delete[] head.text;  // the dialog is gone by now and kept none of it
      return true;
    case AGE_CLOSEDOWN:
      unitPrint("closedown %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
      closedown();
      state = 0;
      return false;
    default: return true;
  }
}

// A list or view with a description error is dropped: no window opens for it. Like every
// node read from the game, the root is not found by its name, which the game chose.
// A game has one node list: a further list from it updates the open one in place.
// A game that comes back takes the windows it left behind.
void AtxServiceAge::openNodeList(char* name) {
  auto* root = new AgeNode(name);
  nodeMgr.Del(root);
  noteHost();
  if (!root->readNodeList(this)) return;
  if (ageReplaceNodeList(editor(), root) || ageTakeBackWindows(editor(), root)) return;
  openAgeWindow("AgeWindowNodes", this, root);
}

void AtxServiceAge::noteHost() {
  AtxServiceAge* game = editor();
  TcpStream* connection = connectionOf(game->stream);
  if (game->host[0] || !connection) return;
  const char* peer = connection->peerName();
  const char* port = std::strrchr(peer, ':');
  size_t length = port ? static_cast<size_t>(port - peer) : std::strlen(peer);
  std::snprintf(game->host, sizeof game->host, "%.*s", static_cast<int>(length), peer);
}

// An entry has one view: the answer for an entry whose view is open fills that window.
void AtxServiceAge::openView(char* name, int id) {
  editor()->answers.viewArrived();
  // A view asked for from a node list is named after the entry that was chosen.
  if (AgeNode* entry = nodeOfEntry(editor()->chosenEntry)) {
    delete[] name;
    name = const_cast<char*>(entry->Name());
    id = entry->id;
  }
  auto* view = new AgeNode(name);
  nodeMgr.Del(view);
  view->id = id;
  if (!view->readContents(this)) return;
  if (!ageReplaceOpenView(editor(), view)) openAgeWindow("AgeWindowSections", this, view);
}

void AtxServiceAge::markGone() {
  AtxServiceAge* game = editor();
  if (game->gone) return;
  game->gone = true;
  game->answers.loseAll();
  markGameWindowsGone(game);
  ageKeepGone(game);
}

// The call's end lets the next edit of a sequence go, after what the answer asked of the
// view was done, as it would after the user's own edit.
void AtxServiceAge::finish() {
  AtxServiceAge* game = editor();
  if (regenerate) ageEndSequenceOf(game, callingGadget);
  if (callingGadget) {
    unitPrint("doing finishcall!\n");
    ageFinishCall(callingGadget, regenerate, refresh);
  }
  if (caller) caller->locked = false;
  state = 0;
  game->answers.sendWhenFree(game);
  if (caller) ageResumeSequences(game);
}

void AtxServiceAge::answerFileName(int code, char* text) {
  unitPrint("wants to get filename : %s (%d)\n", text, static_cast<int>(std::strlen(text)));
  if (!callingGadget) return;
  const char* path = askFileName(callingGadget, code == AGE_SAVE_FILENAME, text);
  if (path) stream->writeString(String(path));
  else stream->writeInt(0);
}

bool AtxServiceAge::idle() { return atxService::idle() && answers.empty(); }

// ---- the answers the game owes (ageanswers.h): here, beside the service they read for

namespace {

bool timedOut(DWORD since) { return GetTickCount() - since >= static_cast<DWORD>(TcpStream::readTimeoutMs); }

}  // namespace

AgeAnswers::~AgeAnswers() {
  while (AgeAnswer* request = popFirst()) delete request;
}

AgeAnswer* AgeAnswers::popFirst() {
  AgeAnswer* request = first_;
  if (!request) return nullptr;
  first_ = request->next;
  if (!first_) last_ = nullptr;
  request->next = nullptr;
  return request;
}

void AgeAnswers::add(AtxServiceAge* editor, AgeAnswer* request) {
  Stream* stream = editor->stream;
  if (!stream || stream->failed() || editor->gone) {
    request->lost();
    delete request;
    return;
  }
  if (!connectionOf(stream)) {
    request->ask(*stream);
    request->take(editor, *stream);
    delete request;
    return;
  }
  if (last_) last_->next = request;
  else first_ = request;
  last_ = request;
  sendWhenFree(editor);
  // The server's passes leave a quiet connection be: this one now waits for its answer.
  connectionOf(stream)->noteNews();
}

bool AgeAnswers::viewsOwed() {
  if (viewsOwed_ > 0 && timedOut(viewAskedAt_)) viewsOwed_ = 0;
  return viewsOwed_ > 0;
}

void AgeAnswers::sendWhenFree(AtxServiceAge* editor) {
  if (sent_ || !first_ || editor->locked || viewsOwed()) return;
  Stream* stream = editor->stream;
  if (!stream || stream->failed()) return;
  first_->ask(*stream);
  // The game answers only what it has received.
  stream->flush();
  sent_ = true;
  sentAt_ = GetTickCount();
}

bool AgeAnswers::takeArrived(AtxServiceAge* editor) {
  TcpStream* connection = connectionOf(editor->stream);
  if (!sent_ || !connection) return true;
  int size = first_->arrivedSize(editor, *connection);
  if (size <= 0) {
    if (!connection->failed() && !timedOut(sentAt_)) return false;
    if (!connection->failed())
      unitPrint("no answer from %s within %d ms: the connection is closed\n", connection->peerName(),
                TcpStream::readTimeoutMs);
    editor->breakConnection();
    return false;
  }
  std::vector<uint8_t> answer(static_cast<size_t>(size));
  connection->readBytes(answer.data(), size);
  // What the poll had looked over of a message no longer starts where it did.
  editor->restartLook();
  PendingBytes in(&connection->flag, nullptr, &answer, 0);
  AgeAnswer* request = popFirst();
  sent_ = false;
  request->take(editor, in);
  delete request;
  sendWhenFree(editor);
  return true;
}

void AgeAnswers::loseAll() {
  sent_ = false;
  viewsOwed_ = 0;
  while (AgeAnswer* request = popFirst()) {
    request->lost();
    delete request;
  }
}

void AgeAnswers::viewAsked() {
  ++viewsOwed_;
  viewAskedAt_ = GetTickCount();
}

void AgeAnswers::viewArrived() {
  if (viewsOwed_ > 0) --viewsOwed_;
}
