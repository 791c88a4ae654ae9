// The file access service: a client reads or writes one workstation file over its connection.
#pragma once

#include "tweakdock/server/atxservice.h"
#include "tweakdock/server/atxservicewire.h"

class FileStream;
class RandomAccessStream;

class AtxServiceFile : public atxService {
 public:
  AtxServiceFile();

  RandomAccessStream* file = nullptr;
  unsigned char* transferBuffer = nullptr;
  char* fileName = nullptr;  // as the client named it, for console lines

  void open(Stream* clientStream, void* context) override;
  // Closes the file as well: every chunk taken is on disk, and the file is let go.
  void closedown() override;
  void poll(int socket) override;
  // A download goes on in every pass until it is sent, but while its peer has the queue's
  // worth still to take it waits for news of the peer taking some, or for its deadline.
  bool idle() override;

  enum Command { kRead = 100, kWrite = 101, kSeek = 102, kClose = 103 };
  enum Mode { kModeRead = 1, kModeCreateBit = 2 };
  static const int kChunkSize = 32000;
  // Transfers move at most this much per read and write: whole chunks, at least 1 MiB.
  static const int kPieceSize = ((1 << 20) + kChunkSize - 1) / kChunkSize * kChunkSize;
  // A download is sent on only while less than this waits for the peer to take it, and
  // while all peers together have less than half the held limit queued: downloads to peers
  // that do not read never take the server past its limit.
  static const int kQueueAhead = 4 << 20;

 private:
  bool forWriting_ = false;
  bool writeFailed_ = false;  // said once per session
  bool requested_ = false;    // the open request has been read
  int uploadLeft_ = 0;        // bytes of the current upload (command 101) still to come
  int downloadLeft_ = 0;      // bytes of the current download (command 100) still to send
  int needed_ = 0;            // pending bytes the next message needs before it is looked at again
  int pollBudget_ = 0;        // bytes a poll still takes beyond what its event brought
  ArrivalWatch watch_;
  ArrivalWatch drainWatch_;  // the write queue while a download waits on the peer

  bool nextArrived();
  bool pulledMore();
  bool arrived(int bytes);
  bool peerEnded();
  void handleNext();
  void openRequested(const char* name, int mode);
  RandomAccessStream* openFile(const char* name);
  FileStream* writer();
  void noteWriteFailure();
  bool closeAtRequest();
  void notePartial(FileStream* out);
  void handle(int command, int argument);
  void sendFromFile(int count);
  void continueDownload();
  void sendPiece();
  bool mayQueueMore(TcpStream* connection);
  bool waitsOnPeer();
  void setDeadline();
  void dropIfNotTaking();
  void startUpload(int count);
  void receiveUpload();
  int arrivedPiece();
  const unsigned char* takePiece(int piece);
  void writePiece(const unsigned char* bytes, int count);
  bool midMessage();
  void closeFile();
  void finish();
};

// The folder the file service keeps to: KIT_TWEAK_FILE_ROOT when set (kithost run
// --file-root DIR), else none, and every path the user may reach is served.
const char* fileServiceRoot();
