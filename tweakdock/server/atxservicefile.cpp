#include "tweakdock/server/atxservicefile.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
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
  pollBudget_ = kPieceSize;
  while (state != 0 && downloadLeft_ == 0 && !stream->failed() && (nextArrived() || pulledMore())) {
    handleNext();
    watch_.restart();
  }
  if (state == 0) return;
  if (stream->failed()) {
    finish();
  } else if (downloadLeft_ > 0) {
    dropIfNotTaking();
  } else if (midMessage() && peerEnded()) {
    // The rest of the message can never come: the file is not held for the read timeout.
    unitPrint("the client left inside a request: the file is closed\n");
    finish();
  } else if (midMessage() && watch_.stalled(stream->getPending())) {
    unitPrint("no more of the request for %d ms: the file is closed\n", TcpStream::readTimeoutMs);
    finish();
  }
  if (state != 0) setDeadline();
}

bool AtxServiceFile::idle() { return downloadLeft_ > 0 ? waitsOnPeer() : atxService::idle(); }

// Only the peer taking what is queued lets this download on; every other hold-up (the pass's
// budget, the others' queues) passes without it.
bool AtxServiceFile::waitsOnPeer() {
  TcpStream* connection = connectionOf(stream);
  return connection && !connection->failed() && connection->queuedBytes() >= kQueueAhead;
}

// A download left waiting on its peer is still dropped at the read timeout.
void AtxServiceFile::setDeadline() {
  wakeAt = 0;
  if (downloadLeft_ > 0 && waitsOnPeer()) wakeAt = drainWatch_.stallsAt() | 1;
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

// An upload's bytes come faster than events bring them: what the system holds is taken
// at once, up to about a piece per poll, so one event writes large pieces and a fast
// client still leaves the loop to the others.
bool AtxServiceFile::pulledMore() {
  TcpStream* connection = connectionOf(stream);
  if (!connection || !requested_) return false;
  while (pollBudget_ > 0) {
    // Only what is there: the buffer grows no further than that, and an idle session pays
    // one look.
    const size_t held = static_cast<size_t>(connection->getPending());
    const size_t arrived = connection->arrivedBytes();
    if (arrived <= held) return false;
    size_t moved = connection->takeArrived(std::min(arrived, static_cast<size_t>(kPieceSize)));
    if (moved == 0) return false;
    pollBudget_ -= static_cast<int>(moved);
    if (nextArrived()) return true;
  }
  return false;
}

bool AtxServiceFile::peerEnded() {
  TcpStream* connection = connectionOf(stream);
  return connection && connection->peerEnded();
}

bool AtxServiceFile::arrived(int bytes) {
  TcpStream* connection = connectionOf(stream);
  return !connection || pendingAtLeast(*connection, bytes);
}

void AtxServiceFile::handleNext() {
  if (uploadLeft_ > 0) {
    receiveUpload();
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
  file = nullptr;
  // Without a mode nothing is opened.
  if (mode == kModeRead || forWriting_) file = openFile(name);
  if (!file) {
    unitPrint("could not find file : %s\n", name);
    stream->writeInt(-1);
    atxService::closedown();
    state = 0;
    return;
  }
  fileName = StdSystem::stringDup(name);
  writeFailed_ = false;
  stream->writeInt(file->getLength());
  transferBuffer = new unsigned char[kPieceSize];
}

// A writer writes a new file beside the old; readers of the old one are never disturbed.
// Under a root the name is resolved and opened in one step, so a link swapped meanwhile
// cannot lead outside; outside is refused as if it were not there.
RandomAccessStream* AtxServiceFile::openFile(const char* name) {
  const char* root = fileServiceRoot();
  if (forWriting_) return FileStream::openReplacing(name, root);
  if (root) return FileStream::openBeneath(root, name);
  return gsys.openFile(name, false, true);
}

FileStream* AtxServiceFile::writer() { return forWriting_ ? static_cast<FileStream*>(file) : nullptr; }

// Said once per session, with the system's words, as soon as a write is known to have failed.
void AtxServiceFile::noteWriteFailure() {
  FileStream* out = writer();
  if (writeFailed_ || !out || out->writeError() == 0) return;
  writeFailed_ = true;
  unitPrint("writing %s failed: %s\n", fileName, std::strerror(out->writeError()));
}

// The new file takes the name only when every write of the session went through.
bool AtxServiceFile::closeAtRequest() {
  FileStream* out = writer();
  bool whole = true;
  if (out) {
    whole = out->replaceTarget();
    noteWriteFailure();
    if (!whole) notePartial(out);
  }
  closeFile();
  return whole;
}

void AtxServiceFile::notePartial(FileStream* out) {
  if (*out->partialPath()) unitPrint("%s is left as it was: what was sent is in %s\n", fileName, out->partialPath());
  else unitPrint("%s is left as it was: what was sent could not be kept\n", fileName);
}

void AtxServiceFile::handle(int command, int argument) {
  if (!file) return;
  switch (command) {
    case kRead: sendFromFile(argument); break;
    case kWrite: startUpload(argument); break;
    case kSeek: file->setPosition(argument); break;
    case kClose:
      stream->writeInt(closeAtRequest() ? 1 : 0);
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
  while (downloadLeft_ > 0 && !stream->failed() && passBudget != 0 && mayQueueMore(connection)) sendPiece();
}

bool AtxServiceFile::mayQueueMore(TcpStream* connection) {
  return !connection ||
         (connection->queuedBytes() < kQueueAhead && TcpStream::queuedOfAll() + kPieceSize <= TcpStream::heldLimit / 2);
}

// A piece at a time, so the file is read and the socket written in large blocks.
void AtxServiceFile::sendPiece() {
  int chunk = downloadLeft_ < kPieceSize ? downloadLeft_ : kPieceSize;
  int available = file->getPending();
  int fromFile = chunk < available ? chunk : available;
  file->readBytes(transferBuffer, fromFile);
  std::memset(transferBuffer + fromFile, 0, static_cast<size_t>(chunk - fromFile));
  stream->writeBytes(transferBuffer, chunk);
  downloadLeft_ -= chunk;
  if (passBudget != kNoPass) passBudget = std::max(0, passBudget - chunk);
}

// The queue has not moved for the read timeout: the peer has stopped taking its download.
void AtxServiceFile::dropIfNotTaking() {
  TcpStream* connection = connectionOf(stream);
  // A download held back by the others' queues waits on them, not on this peer.
  if (connection && connection->queuedBytes() == 0) drainWatch_.restart();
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

// A chunk is taken only once all of it has come, and every whole chunk that is there is
// taken at once, a piece at most. The file gathers them in its buffer; the host's loop
// writes that out before it waits, and every way the service ends closes the file.
void AtxServiceFile::receiveUpload() {
  int piece = arrivedPiece();
  const unsigned char* bytes = takePiece(piece);
  if (!bytes) return;
  writePiece(bytes, piece);
  if (bytes != transferBuffer) stream->skipInput(static_cast<size_t>(piece));
  uploadLeft_ -= piece;
  pollBudget_ -= piece;
}

// The whole chunks of the upload that have arrived, a piece at most; nextArrived has seen
// the first of them.
int AtxServiceFile::arrivedPiece() {
  if (uploadLeft_ <= kChunkSize) return uploadLeft_;
  TcpStream* connection = connectionOf(stream);
  size_t arrived = connection ? connection->arrivedBytes() : static_cast<size_t>(stream->getPending());
  size_t piece = std::min({static_cast<size_t>(uploadLeft_), static_cast<size_t>(kPieceSize), arrived});
  if (piece < static_cast<size_t>(uploadLeft_)) piece -= piece % kChunkSize;
  if (piece == 0) piece = kChunkSize;
  return static_cast<int>(piece);
}

// The piece where the connection's buffer holds it (taken off once written), else read
// into the transfer buffer; null when the read failed.
const unsigned char* AtxServiceFile::takePiece(int piece) {
  if (stream->getPending() >= piece) {
    std::span<const uint8_t> held = stream->bufferedInput();
    if (held.size() >= static_cast<size_t>(piece)) return held.data();
  }
  stream->readBytes(transferBuffer, piece);
  return stream->failed() ? nullptr : transferBuffer;
}

// One line per chunk, then the piece in one write: a piece of 1 MiB and more goes to the
// system as it is.
void AtxServiceFile::writePiece(const unsigned char* bytes, int count) {
  if (!forWriting_) return;
  for (int at = 0; at < count; at += kChunkSize)
    unitPrint("writing %d bytes\n", count - at < kChunkSize ? count - at : kChunkSize);
  file->writeBytes(bytes, count);
  noteWriteFailure();
}

// Any end but a whole 103 leaves the old file as it was; the new one's bytes are kept aside.
void AtxServiceFile::closeFile() {
  if (!file) return;
  if (FileStream* out = writer(); out && out->isOpen()) {
    out->close();
    noteWriteFailure();
    notePartial(out);
  }
  // The host made the file object with its own allocator; its virtual destructor hands
  // the memory back there and closes the file.
  delete file;
  file = nullptr;
  delete[] transferBuffer;
  transferBuffer = nullptr;
  GlobalFree(fileName);
  fileName = nullptr;
}

void AtxServiceFile::finish() {
  closeFile();
  atxService::closedown();
  state = 0;
}
