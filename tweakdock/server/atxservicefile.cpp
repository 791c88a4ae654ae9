#include "tweakdock/server/atxservicefile.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/unit.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

KIT_UNIT("atxServiceFile", nullptr, 0);

namespace {

// The open request as it follows the tag: the file name, then the mode. The name is the
// stream's copy on the C heap.
char* readRequest(Stream& in, int& mode) {
  char* name = in.readString();
  mode = in.readInt();
  return name;
}

struct CommandWords {
  int command = 0;
  int argument = 0;
};

CommandWords readCommand(Stream& in) {
  CommandWords words;
  words.command = in.readInt();
  if (words.command == AtxServiceFile::kRead || words.command == AtxServiceFile::kWrite ||
      words.command == AtxServiceFile::kSeek)
    words.argument = in.readInt();
  return words;
}

// Two names of one file are told apart by the file's identity, which hostkit reads.
bool idOf(const char* name, fileio::FileId& id) { return fileio::idOfPath(name, &id); }

// The files the services hold open. A writer empties its file when it opens it, so no
// service may open a file another holds for writing, nor write one that another holds.
struct HeldFile {
  AtxServiceFile* holder;
  fileio::FileId id;
  bool forWriting;
};

std::vector<HeldFile>& heldFiles() {
  static auto* held = new std::vector<HeldFile>;
  return *held;
}

bool heldElsewhere(const char* name, bool forWriting) {
  fileio::FileId id;
  if (!idOf(name, id)) return false;
  for (const HeldFile& held : heldFiles())
    if ((forWriting || held.forWriting) && held.id == id) return true;
  return false;
}

void hold(AtxServiceFile* holder, const char* name, bool forWriting) {
  fileio::FileId id;
  if (idOf(name, id)) heldFiles().push_back({holder, id, forWriting});
}

void release(AtxServiceFile* holder) {
  auto& held = heldFiles();
  for (auto it = held.begin(); it != held.end(); ++it)
    if (it->holder == holder) {
      held.erase(it);
      return;
    }
}

bool outsideRoot(const char* name) {
  const char* root = fileServiceRoot();
  return root && !gsys.isInsideFolder(root, name);
}

}  // namespace

const char* fileServiceRoot() {
  const char* root = std::getenv("KIT_TWEAK_FILE_ROOT");
  return root && *root ? root : nullptr;
}

AtxServiceFile::AtxServiceFile() = default;

void AtxServiceFile::open(Stream* clientStream, void*) {
  setName("service : FileAccess");
  stream = clientStream;
  leaf = nullptr;
  state = 1;
  locked = false;
  requested_ = false;
  uploadLeft_ = 0;
  downloadLeft_ = 0;
  needed_ = 0;
  watch_.restart();
  drainWatch_.restart();
  // A client may send its request right behind the tag; then it is answered at once.
  if (nextArrived()) handleNext();
}

void AtxServiceFile::closedown() {
  closeFile();
  atxService::closedown();
}

void AtxServiceFile::poll(int) {
  if (state == 0) return;
  if (downloadLeft_ > 0 && !stream->failed()) continueDownload();
  while (state != 0 && downloadLeft_ == 0 && !stream->failed() && nextArrived()) {
    handleNext();
    watch_.restart();
  }
  if (state == 0) return;
  if (stream->failed()) {
    finish();
  } else if (downloadLeft_ > 0) {
    dropIfNotTaking();
  } else if (midMessage() && watch_.stalled(stream->getPending())) {
    unitPrint("no more of the request for %d ms: the file is closed\n", TcpStream::readTimeoutMs);
    finish();
  }
}

// Whether all of the next message (the request, a command with its argument, or the next
// chunk of an upload) is there; nothing is taken.
bool AtxServiceFile::nextArrived() {
  if (uploadLeft_ > 0) return arrived(uploadLeft_ < kChunkSize ? uploadLeft_ : kChunkSize);
  TcpStream* connection = connectionOf(stream);
  if (!connection) return !requested_ || stream->getPending() != 0;
  if (needed_ > 0 && !pendingAtLeast(*connection, needed_)) return false;
  // With nothing pending the look still asks the connection, so a client that left is seen.
  PendingBytes look(connection, 0);
  int mode = 0;
  if (requested_) readCommand(look);
  else GlobalFree(readRequest(look, mode));
  needed_ = look.ranOut() ? look.needed() : 0;
  return !look.ranOut();
}

bool AtxServiceFile::arrived(int bytes) {
  TcpStream* connection = connectionOf(stream);
  return !connection || pendingAtLeast(*connection, bytes);
}

void AtxServiceFile::handleNext() {
  if (uploadLeft_ > 0) {
    receiveChunk();
  } else if (!requested_) {
    int mode = 0;
    char* name = readRequest(*stream, mode);
    requested_ = true;
    openRequested(name, mode);
    GlobalFree(name);
  } else {
    CommandWords words = readCommand(*stream);
    handle(words.command, words.argument);
  }
}

// A message has begun and not ended: the request is awaited, an upload runs, or bytes of
// the next command are there.
bool AtxServiceFile::midMessage() { return !requested_ || uploadLeft_ > 0 || stream->getPending() > 0; }

void AtxServiceFile::openRequested(const char* name, int mode) {
  forWriting_ = mode != kModeRead && (mode & kModeCreateBit);
  bool held = false;
  file = nullptr;
  if (mode != kModeRead && !forWriting_) {
    // no mode: nothing is opened
  } else if (outsideRoot(name)) {
    // refused as if it were not there
  } else if (heldElsewhere(name, forWriting_)) {
    held = true;
  } else {
    file = openFile(name);
  }
  if (!file) {
    if (held) unitPrint("file is in use by another service : %s\n", name);
    else unitPrint("could not find file : %s\n", name);
    stream->writeInt(-1);
    atxService::closedown();
    state = 0;
    return;
  }
  hold(this, name, forWriting_);
  stream->writeInt(file->getLength());
  transferBuffer = new unsigned char[kChunkSize];
}

RandomAccessStream* AtxServiceFile::openFile(const char* name) {
  return forWriting_ ? gsys.createFile(name, false) : gsys.openFile(name, false, true);
}

void AtxServiceFile::handle(int command, int argument) {
  if (!file) return;
  switch (command) {
    case kRead: sendFromFile(argument); break;
    case kWrite: startUpload(argument); break;
    case kSeek: file->setPosition(argument); break;
    case kClose:
      closeFile();
      stream->writeInt(1);
      atxService::closedown();
      state = 0;
      break;
    default: break;
  }
}

// Past the end of the file the client gets zeros, so it always receives the count it asked for.
// The chunks go out as the peer takes them: a peer that does not read holds up only itself.
void AtxServiceFile::sendFromFile(int count) {
  if (count <= 0) return;
  downloadLeft_ = count;
  drainWatch_.restart();
  continueDownload();
}

void AtxServiceFile::continueDownload() {
  TcpStream* connection = connectionOf(stream);
  while (downloadLeft_ > 0 && !stream->failed() && (!connection || connection->queuedBytes() < kQueueAhead))
    sendChunk();
}

void AtxServiceFile::sendChunk() {
  int chunk = downloadLeft_ < kChunkSize ? downloadLeft_ : kChunkSize;
  int available = file->getPending();
  int fromFile = chunk < available ? chunk : available;
  file->readBytes(transferBuffer, fromFile);
  std::memset(transferBuffer + fromFile, 0, static_cast<size_t>(chunk - fromFile));
  stream->writeBytes(transferBuffer, chunk);
  downloadLeft_ -= chunk;
}

// The queue has not moved for the read timeout: the peer has stopped taking its download.
void AtxServiceFile::dropIfNotTaking() {
  TcpStream* connection = connectionOf(stream);
  if (!connection || !drainWatch_.stalled(static_cast<int>(connection->queuedBytes()))) return;
  connection->abandon("stopped taking data: a download waited for it for the read timeout");
  finish();
}

// Bytes sent for a file opened for reading are taken off the connection and dropped:
// writing them would fail the file and every later read would send zeros.
void AtxServiceFile::startUpload(int count) {
  if (count <= 0) return;
  if (!forWriting_) unitPrint("file is open for reading: %d bytes not written\n", count);
  uploadLeft_ = count;
}

// A chunk is taken only once all of it has come. The file gathers chunks in its buffer;
// every way the service ends closes the file, which writes them out.
void AtxServiceFile::receiveChunk() {
  int chunk = uploadLeft_ < kChunkSize ? uploadLeft_ : kChunkSize;
  stream->readBytes(transferBuffer, chunk);
  if (stream->failed()) return;
  if (forWriting_) {
    unitPrint("writing %d bytes\n", chunk);
    file->writeBytes(transferBuffer, chunk);
  }
  uploadLeft_ -= chunk;
}

void AtxServiceFile::closeFile() {
  if (!file) return;
  release(this);
  // The host made the file object with its own allocator; its virtual destructor hands
  // the memory back there and closes the file.
  delete file;
  file = nullptr;
  delete[] transferBuffer;
  transferBuffer = nullptr;
}

void AtxServiceFile::finish() {
  closeFile();
  atxService::closedown();
  state = 0;
}
