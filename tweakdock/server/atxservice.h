// The base of every service that runs over a client connection. Without a subclass it is
// the record of a connected client application.
#pragma once

#include "hostkit/node.h"

class ClientLeaf;
class Stream;

class atxService : public Node {
 public:
  atxService();

  ClientLeaf* leaf = nullptr;
  Stream* stream = nullptr;
  unsigned char* buffer = nullptr;
  // 2: opened by the base; 1: a running service; 0: finished, removed by the next update.
  int state = 0;
  bool locked = false;
  atxService* caller = nullptr;
  bool due = false;  // on the server's list of services its next pass visits
  // An idle service that must still be visited at this tick (GetTickCount), news or not:
  // a deadline of its own; 0 for none.
  unsigned wakeAt = 0;

  // `context` is the service's own business: a calling gadget, a window request, or nothing.
  virtual void open(Stream* clientStream, void* context);
  virtual void closedown();
  virtual void poll(int socket);
  // True when a poll now would find nothing to do: the server's passes leave the service be
  // until its connection brings news or ends.
  virtual bool idle();

  // Bytes of downloads the running pass may still queue for all connections together: one
  // pass never copies so much that a new client waits for it. kNoPass outside the server's
  // passes, where a service polled on its own is bounded by its queue alone.
  static int passBudget;
  static const int kPassBudget = 8 << 20;
  static const int kNoPass = -1;

  static const int kBufferSize = 32768;
  static const int kEndOfConnection = 0xFFFF;
};
