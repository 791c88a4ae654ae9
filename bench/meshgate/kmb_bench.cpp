// Importing a 64 MB KMB file (64 pictures of 1 MB, one model of 500 materials with four
// layers each) against a plain read of the same file, in the same run.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/meshgate/kmb_files.h"
#include "host/importheap.h"
#include "host/shapefile.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "meshgate/shapeimportfilter.h"

namespace {

constexpr size_t kPictureBytes = kmbfiles::Size{}.pictureBytes;
constexpr int kMaterials = kmbfiles::Size{}.materials;

// Removed when the program ends; the path lives as long as the removal needs it.
struct TempFile {
  std::string path;
  ~TempFile() { std::remove(path.c_str()); }
};

const std::string& benchPath() {
  static const TempFile file{[] {
    std::string path = "/tmp/kmb_bench_" + std::to_string(getpid()) + ".kmb";
    std::vector<uint8_t> bytes = kmbfiles::benchFile().bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }()};
  return file.path;
}

ShapeImportFilter* filter() {
  static ShapeImportFilter* made = [] {
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    modMgr.load("meshgate");
    return static_cast<ShapeImportFilter*>(modMgr.Alloc("meshgate"));
  }();
  return made;
}

// Gives the heap's pages back, so the next import touches fresh memory as the first
// import of a host program does.
void releaseHeapPages() {
  HeapStack& heap = ImportHeap::heap();
  size_t used = heap.getUsed();
  heap.reset();
  void* base = heap.push(16);
  heap.reset();
  if (used) madvise(base, used, MADV_DONTNEED);
}

// The whole file into one buffer of its size, as a reader that keeps the bytes needs; the
// buffer is not cleared first. Argument "fresh" 1: a new buffer every time; 0: the same
// buffer again.
void BM_PlainRead(benchmark::State& state) {
  bool fresh = state.range(0) != 0;
  // Touched once for the whole program, like the import heap's pages after the first import.
  static const std::unique_ptr<uint8_t[]> kept = [] {
    auto size = static_cast<size_t>(std::filesystem::file_size(benchPath()));
    std::unique_ptr<uint8_t[]> b(new uint8_t[size]);
    std::memset(b.get(), 1, size);
    return b;
  }();
  int64_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<RandomAccessStream> in(gsys.openFile(benchPath().c_str(), false, true));
    int length = in->getLength();
    std::unique_ptr<uint8_t[]> own;
    if (fresh) own.reset(new uint8_t[static_cast<size_t>(length)]);
    uint8_t* buffer = fresh ? own.get() : kept.get();
    // In the pieces the pictures come in, as the import reads them.
    for (int done = 0; done < length; done += static_cast<int>(kPictureBytes))
      in->readBytes(buffer + done, std::min(length - done, static_cast<int>(kPictureBytes)));
    benchmark::DoNotOptimize(buffer);
    bytes += length;
  }
  state.SetBytesProcessed(bytes);
}

// Argument "console" 1: console lines are formatted and dropped; 0: no console, so none
// are made. Argument "fresh" as for the plain read: the heap's pages are new or reused.
void BM_KmbImport(benchmark::State& state) {
  bool fresh = state.range(1) != 0;
  const nlohmann::json shapeJson = kmbfiles::benchShape();
  ShapeImportFilter* kmb = filter();
  if (!kmb) {
    state.SkipWithError("meshgate did not load");
    return;
  }
  Stream sink;  // console lines are formatted and dropped
  Stream* console = sysCon;
  sysCon = state.range(0) ? &sink : nullptr;
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string error;
    std::unique_ptr<ShapeFile> shape = ShapeFile::fromJson(shapeJson, error);
    if (fresh) releaseHeapPages();
    else ImportHeap::heap().reset();
    state.ResumeTiming();
    {
      ImportHeap heap;
      std::unique_ptr<RandomAccessStream> in(gsys.openFile(benchPath().c_str(), false, true));
      kmb->importShape(&shape->shape, *in);
      bytes += in->getLength();
    }
    if (shape->shape.materialCount != kMaterials) state.SkipWithError("the import did not place every material");
  }
  sysCon = console;
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->ArgName("fresh")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmbImport)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"console", "fresh"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
