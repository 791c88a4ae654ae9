#include "tweakdock/atxservicefile.h"

#include <windows.h>

#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

KIT_UNIT("atxServiceFile", nullptr, 0);

AtxServiceFile::AtxServiceFile() = default;

void AtxServiceFile::open(Stream* clientStream, void*) {
  setName("service : FileAccess");
  stream = clientStream;
  leaf = nullptr;
  state = 1;
  locked = false;
  char* name = stream->readString();
  int mode = stream->readInt();
  file = openRequested(name, mode);
  if (!file) {
    unitPrint("could not find file : %s\n", name);
    stream->writeInt(-1);
    closedown();
    state = 0;
  } else {
    stream->writeInt(file->getLength());
    transferBuffer = new unsigned char[kChunkSize];
  }
  GlobalFree(name);
}

RandomAccessStream* AtxServiceFile::openRequested(const char* name, int mode) {
  forWriting_ = mode != kModeRead && (mode & kModeCreateBit);
  if (mode == kModeRead) return gsys.openFile(name, false, true);
  if (forWriting_) return gsys.createFile(name, false);
  return nullptr;
}

void AtxServiceFile::poll(int) {
  while (state != 0 && stream->getPending() != 0) handle(stream->readInt());
  // A connection that broke inside a request can bring no further command; without this
  // the file would stay open with its last bytes unwritten.
  if (state != 0 && stream->failed()) finish();
}

void AtxServiceFile::handle(int command) {
  if (!file) return;
  switch (command) {
    case kRead: sendFromFile(stream->readInt()); break;
    case kWrite: receiveIntoFile(stream->readInt()); break;
    case kSeek: file->setPosition(stream->readInt()); break;
    case kClose:
      closeFile();
      stream->writeInt(1);
      closedown();
      state = 0;
      break;
    default: break;
  }
}

// Past the end of the file the client gets zeros, so it always receives the count it asked for.
void AtxServiceFile::sendFromFile(int count) {
  while (count > 0 && !stream->failed()) {
    int chunk = count < kChunkSize ? count : kChunkSize;
    int available = file->getPending();
    int fromFile = chunk < available ? chunk : available;
    file->readBytes(transferBuffer, fromFile);
    std::memset(transferBuffer + fromFile, 0, static_cast<size_t>(chunk - fromFile));
    stream->writeBytes(transferBuffer, chunk);
    count -= chunk;
  }
}

// A chunk cut short by a broken connection is not written: its tail would be made up.
// Bytes sent for a file opened for reading are taken off the connection and dropped:
// writing them would fail the file and every later read would send zeros.
void AtxServiceFile::receiveIntoFile(int count) {
  if (!forWriting_ && count > 0) unitPrint("file is open for reading: %d bytes not written\n", count);
  while (count > 0) {
    int chunk = count < kChunkSize ? count : kChunkSize;
    stream->readBytes(transferBuffer, chunk);
    if (stream->failed()) return;
    if (forWriting_) {
      unitPrint("writing %d bytes\n", chunk);
      file->writeBytes(transferBuffer, chunk);
    }
    count -= chunk;
  }
}

void AtxServiceFile::closeFile() {
  if (!file) return;
  // The host made the file object with its own allocator; its virtual destructor hands
  // the memory back there and closes the file.
  delete file;
  file = nullptr;
  delete[] transferBuffer;
  transferBuffer = nullptr;
}

void AtxServiceFile::finish() {
  closeFile();
  closedown();
  state = 0;
}
