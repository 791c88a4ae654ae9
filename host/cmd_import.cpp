// import --filter NAME --shape SHAPE.json --out RESULT.json FILE: runs an import filter on
// FILE into the shape from SHAPE.json and writes the shape as the import left it.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#include "hostkit/win32/console.h"
#endif
#include "host/command.h"
#include "host/importheap.h"
#include "host/progress.h"
#include "host/shapefile.h"
#include "host/shapefile_json.h"
#include "hostkit/fileio.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "meshgate/shapeimportfilter.h"

namespace {

struct ImportArgs {
  std::string filter, plugin, shape, out, file;
  bool quiet = false;
};

bool parse(CommandArgs args, ImportArgs& a) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--filter" && hasValue) {
      a.filter = args[++i];
    } else if (arg == "--plugin" && hasValue) {
      a.plugin = args[++i];
    } else if (arg == "--shape" && hasValue) {
      a.shape = args[++i];
    } else if (arg == "--out" && hasValue) {
      a.out = args[++i];
    } else if (arg == "--quiet") {
      a.quiet = true;
    } else if (!arg.starts_with("--") && a.file.empty()) {
      a.file = arg;
    } else {
      return false;
    }
  }
  if (a.plugin.empty()) a.plugin = a.filter;
  return !a.filter.empty() && !a.shape.empty() && !a.out.empty() && !a.file.empty();
}

bool writeResult(const std::string& path, const BaseShape& shape) {
  int fd = fileio::createToWrite(path.c_str());
  if (fd < 0) return false;
  PrettyJson out(fd);
  writeShapeJson(shape, out);
  bool written = out.finish();
  // Some file systems report a failed write only at the close.
  return fileio::closeFile(fd) && written;
}

// A KMB import prints tens of thousands of console lines. When standard output is not a
// terminal nobody watches them come, so they go out in large writes instead of one flush
// each; the host's stop flushes standard output before it exits.
class BufferedConsole : public Stream {
 public:
  void writeBytes(const void* from, int count) override {
    if (count > 0) std::fwrite(from, 1, static_cast<size_t>(count), stdout);
  }
};

bool outputIsWatched() {
#ifdef _WIN32
  return winconsole::outputIsConsole();
#else
  return isatty(STDOUT_FILENO);
#endif
}

class ConsoleForImport {
 public:
  ConsoleForImport() : saved_(sysCon) {
    if (sysCon && !outputIsWatched()) sysCon = &buffered_;
  }
  ~ConsoleForImport() {
    std::fflush(stdout);
    sysCon = saved_;
  }
  ConsoleForImport(const ConsoleForImport&) = delete;
  ConsoleForImport& operator=(const ConsoleForImport&) = delete;

 private:
  BufferedConsole buffered_;
  Stream* saved_;
};

int runImport(CommandArgs args) {
  ImportArgs a;
  if (!parse(args, a)) {
    std::fprintf(stderr,
                 "usage: kithost import --filter NAME [--plugin PLUGIN] --shape SHAPE.json --out RESULT.json [--quiet] "
                 "FILE\n");
    return kExitUsage;
  }
  std::string error;
  std::unique_ptr<ShapeFile> shapeFile = ShapeFile::load(a.shape, error);
  if (!shapeFile) {
    std::fprintf(stderr, "kithost import: %s\n", error.c_str());
    return kExitFailure;
  }
  std::unique_ptr<RandomAccessStream> input(gsys.openFile(a.file.c_str(), false, true));
  if (!input) {
    std::fprintf(stderr, "kithost import: cannot open %s\n", a.file.c_str());
    return kExitFailure;
  }
  const std::string plugin[] = {a.plugin};
  if (!loadPlugins(plugin)) return kExitFailure;

  ImportHeap heap;
  auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc(a.filter.c_str()));
  if (!filter) {
    std::fprintf(stderr, "kithost import: no plug-in makes a filter named '%s'\n", a.filter.c_str());
    return kExitFailure;
  }
  {
    ConsoleForImport console;
    ProgressInput progress(*input, a.quiet);
    filter->importShape(&shapeFile->shape, progress.stream());
    if (sysCon) sysCon->flush();
  }
  if (!writeResult(a.out, shapeFile->shape)) {
    std::fprintf(stderr, "kithost import: cannot write %s\n", a.out.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

const Command importCommand{
    "import", "--filter NAME [--plugin PLUGIN] --shape SHAPE.json --out RESULT.json [--quiet] FILE",
    "imports FILE into the shape of SHAPE.json with the filter NAME and writes RESULT.json", runImport};

}  // namespace
