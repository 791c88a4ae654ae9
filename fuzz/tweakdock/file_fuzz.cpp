// Any bytes as the commands of a file access client. The harness picks the file (a fixture
// to read or a scratch file to write, by the first byte) so inputs never name paths.
#include <unistd.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tweakdock/server/atxservicefile.h"

namespace {

namespace fs = std::filesystem;

// The client's side of the connection: its bytes are the input; what the service sends is
// counted and dropped, and a client that took a megabyte stops taking more (as a broken peer
// does), so one command cannot keep the fuzzer busy for long.
class ClientStream : public Stream {
 public:
  explicit ClientStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    setInput(bytes_.data(), bytes_.data() + bytes_.size());
    setOrderFlag(&bigEndian_);  // as on an accepted connection
  }
  void writeBytes(const void*, int count) override {
    sent_ += count > 0 ? static_cast<size_t>(count) : 0;
    if (sent_ > kMaxSent) breakNow();
  }
  void breakNow() { markFailed(); }

 private:
  static constexpr size_t kMaxSent = 1 << 20;
  std::vector<uint8_t> bytes_;
  size_t sent_ = 0;
  int32_t bigEndian_ = 1;
};

class DiscardConsole : public Stream {
 public:
  void writeBytes(const void*, int) override {}
};

struct Files {
  fs::path folder = fs::temp_directory_path() / ("tweakdock_file_fuzz_" + std::to_string(getpid()));
  fs::path fixture = folder / "fixture";
  fs::path scratch = folder / "scratch";
  Files() {
    fs::create_directories(folder);
    std::ofstream(fixture, std::ios::binary) << std::string(70000, 'f') << "end of the fixture";
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    modMgr.load("tweakdock");
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// All four bytes in one insert: byte-wise push_back into a fresh vector makes GCC 12 at -O3
// report a false -Wstringop-overflow.
void putInt(std::vector<uint8_t>& out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 4);
}

void putString(std::vector<uint8_t>& out, const std::string& text) {
  putInt(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Files files;
  if (size == 0) return 0;
  bool reading = data[0] & 1;
  std::vector<uint8_t> request;
  putString(request, (reading ? files.fixture : files.scratch).string());
  putInt(request, reading ? 1 : 2);
  request.insert(request.end(), data + 1, data + size);

  DiscardConsole quiet;
  Stream* savedConsole = sysCon;
  sysCon = &quiet;
  ClientStream client(request);
  auto* service = static_cast<AtxServiceFile*>(modMgr.Alloc("AtxServiceFile"));
  service->open(&client, nullptr);
  service->poll(0);
  // A client that stops without 103 leaves the file open: end it the way a broken
  // connection does, so nothing stays open between inputs.
  if (service->state != 0) {
    client.breakNow();
    service->poll(0);
  }
  bool finished = service->state == 0 && service->file == nullptr;
  nodeMgr.Del(service);
  GlobalFree(service);
  sysCon = savedConsole;
  if (!finished) __builtin_trap();
  return 0;
}
