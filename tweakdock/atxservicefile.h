// The file access service: a client reads or writes one workstation file over its connection.
#pragma once

#include "tweakdock/atxservice.h"

class RandomAccessStream;

class AtxServiceFile : public atxService {
 public:
  AtxServiceFile();

  RandomAccessStream* file = nullptr;
  unsigned char* transferBuffer = nullptr;

  void open(Stream* clientStream, void* context) override;
  void poll(int socket) override;

  enum Command { kRead = 100, kWrite = 101, kSeek = 102, kClose = 103 };
  enum Mode { kModeRead = 1, kModeCreateBit = 2 };
  static const int kChunkSize = 32000;

 private:
  bool forWriting_ = false;

  RandomAccessStream* openRequested(const char* name, int mode);
  void handle(int command);
  void sendFromFile(int count);
  void receiveIntoFile(int count);
  void closeFile();
  void finish();
};
