// Requests whose answer carries no code (a viewer's value, a deferred section's groups).
// Nothing waits for them: each is sent when the game owes no other answer, its answer is
// the next words the game sends, and it is handled in the poll once all of it is there.
#pragma once

#include <windows.h>

class AtxServiceAge;
class Stream;
class TcpStream;

class AgeAnswer {
 public:
  virtual ~AgeAnswer() = default;

  // Writes the request's words.
  virtual void ask(Stream& out) = 0;
  // The answer's size once all of it waits on the connection, else 0.
  virtual int arrivedSize(AtxServiceAge* service, TcpStream& connection) = 0;
  // Reads the answer (all of it is in `in`).
  virtual void take(AtxServiceAge* service, Stream& in) = 0;
  // The game left or did not answer in time: no answer comes. The request is deleted after.
  virtual void lost() = 0;

  AgeAnswer* next = nullptr;
};

// One game's requests, in the order they were made; the first is on the wire once sent.
class AgeAnswers {
 public:
  ~AgeAnswers();

  // Takes `request` (the queue deletes it) and sends it when its turn has come; on a stream
  // that is no connection all bytes are there, so it is answered at once.
  void add(AtxServiceAge* editor, AgeAnswer* request);
  // Sends the first request when the game owes nothing else: no call runs, no view asked
  // for is still to come.
  void sendWhenFree(AtxServiceAge* editor);
  // True while an answer sent for is still to come; the poll then reads nothing else.
  bool awaiting() const { return sent_; }
  // Nothing asked for, sent or not, and no view owed.
  bool empty() const { return !first_ && viewsOwed_ == 0; }
  // Handles the answer once it is whole; false while it is not. A game that has not given
  // all of it within the read timeout is dropped.
  bool takeArrived(AtxServiceAge* editor);
  // Every request ends unanswered (the game is gone).
  void loseAll();

  // A view was asked for (AGE_GENAGE) or has come (AGE_VIEW): its answer comes first. A game
  // may know no such view and say nothing, so one is waited for at most the read timeout.
  void viewAsked();
  void viewArrived();

 private:
  bool viewsOwed();
  AgeAnswer* popFirst();

  AgeAnswer* first_ = nullptr;
  AgeAnswer* last_ = nullptr;
  bool sent_ = false;
  DWORD sentAt_ = 0;
  int viewsOwed_ = 0;
  DWORD viewAskedAt_ = 0;
};
