#include "tweakdock/server/atxservice.h"

#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "tweakdock/server/atxservicewire.h"

atxService::atxService() : Node("<Node>") { initCore("atxService"); }

void atxService::open(Stream* clientStream, void*) {
  leaf = nullptr;
  stream = clientStream;
  locked = false;
  caller = nullptr;
  buffer = new unsigned char[kBufferSize];
  state = 2;
}

void atxService::closedown() {
  if (stream) stream->close();
}

namespace {

// Only whole integers are read: the rest of one may be on its way, and waiting for it
// would hold every other client.
bool wholeIntPending(Stream* stream) {
  TcpStream* connection = connectionOf(stream);
  return connection ? connection->getPending() >= 4 : stream->getPending() != 0;
}

}  // namespace

int atxService::passBudget = atxService::kNoPass;

bool atxService::idle() {
  TcpStream* connection = connectionOf(stream);
  return connection && !connection->failed() && connection->getPending() == 0;
}

void atxService::poll(int) {
  while (stream && wholeIntPending(stream)) {
    if (stream->readInt() == kEndOfConnection) state = 0;
  }
  Node::update();
}
