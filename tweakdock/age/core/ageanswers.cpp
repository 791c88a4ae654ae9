/*
 * Queues requests to the game and keeps at most one of them on the wire. add() appends,
 * sendWhenFree() sends the head once nothing else is owed, and takeArrived() hands it its whole
 * answer and sends the next. The head stays queued until its answer is read, so sent_ speaks of
 * first_. A queued request ends with take() or lost() before it is deleted, except in the
 * destructor, which only deletes.
 */
#include "tweakdock/age/core/ageanswers.h"

#include <cstdint>
#include <vector>

#include "frame/unit.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/atxservicewire.h"

KIT_UNIT("atxServiceAge", "tweakdock/atxserviceage", 21);

namespace {

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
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
}

bool AgeAnswers::viewsOwed() {
  // One clock serves all the views owed; it restarts with each one asked for, and when it runs out
  // all are given up together.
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
  // The request leaves the queue and sent_ is cleared before take() runs, so a request added from
  // inside take() finds the queue in order and can go out at once.
  AgeAnswer* request = popFirst();
  sent_ = false;
  request->take(editor, in);
  delete request;
  sendWhenFree(editor);
  return true;
}

void AgeAnswers::loseAll() {
  // Cleared first, so that nothing counts as sent while the requests are told.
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
