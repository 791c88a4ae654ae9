#include "tweakdock/atxservice.h"

#include "hostkit/stream.h"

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

void atxService::poll(int) {
  while (stream && stream->getPending() != 0) {
    if (stream->readInt() == kEndOfConnection) state = 0;
  }
  Node::update();
}
