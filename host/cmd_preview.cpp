// inspect FILE --out DIR [--shape SHAPE.json] [--filter meshgate|polymark] [--quiet]: runs
// the import of FILE as `import` does and describes what it put into the shape:
// DIR/report.json, DIR/textures/*.png and DIR/index.html.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/importheap.h"
#include "host/preview/jmplisting.h"
#include "host/preview/page.h"
#include "host/preview/report.h"
#include "host/progress.h"
#include "host/shapefile.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "meshgate/shapeimportfilter.h"

namespace {

namespace fs = std::filesystem;

struct InspectArgs {
  std::string file, out, shape, filter;
  bool quiet = false;
};

// Lower-casing first makes A.KMB give meshgate; tolower is undefined for negative char values,
// hence the unsigned char. Another extension gives an empty name, which parse then refuses.
std::string filterOfExtension(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".kmb") return "meshgate";
  if (ext == ".jmp") return "polymark";
  return "";
}

// Refuses an unknown option, a second FILE and a missing value: a final --out has hasValue false
// and falls through to the last branch. The word after --out is its value even if it starts with
// dashes.
bool parse(CommandArgs args, InspectArgs& a) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--out" && hasValue) a.out = args[++i];
    else if (arg == "--shape" && hasValue) a.shape = args[++i];
    else if (arg == "--filter" && hasValue) a.filter = args[++i];
    else if (arg == "--quiet") a.quiet = true;
    else if (!arg.starts_with("--") && a.file.empty()) a.file = arg;
    else return false;
  }
  // An explicit --filter wins over the extension.
  if (a.filter.empty()) a.filter = filterOfExtension(a.file);
  bool known = a.filter == "meshgate" || a.filter == "polymark";
  // polymark needs a shape to write into, while meshgate can start from an empty one, see
  // loadShape.
  return !a.file.empty() && !a.out.empty() && known && (a.filter == "meshgate" || !a.shape.empty());
}

// Passes the filter's console lines on to standard output in large writes and keeps them
// when asked to (a JMP import prints few, a KMB import tens of thousands).
class ConsoleTee : public Stream {
 public:
  // With no console (sysCon null) nothing is redirected, and lines() then returns nothing.
  explicit ConsoleTee(bool keep) : keep_(keep), saved_(sysCon) {
    if (sysCon) sysCon = this;
  }
  // Pushes out what stdout still holds, so the filter's lines appear before later output on other
  // streams such as stderr.
  ~ConsoleTee() override {
    std::fflush(stdout);
    sysCon = saved_;
  }
  void writeBytes(const void* from, int count) override {
    if (count <= 0) return;
    std::fwrite(from, 1, static_cast<size_t>(count), stdout);
    if (keep_) text_.append(static_cast<const char*>(from), static_cast<size_t>(count));
  }
  // Splits at newlines and drops them: "a\n\nb" gives a, an empty line and b. A newline at the
  // very end adds no extra empty line.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text_.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(text_.substr(at, end - at));
    if (at < text_.size()) out.push_back(text_.substr(at));
    return out;
  }

 private:
  bool keep_;
  Stream* saved_;
  std::string text_;
};

std::unique_ptr<ShapeFile> loadShape(const InspectArgs& a, std::string& error) {
  if (!a.shape.empty()) return ShapeFile::load(a.shape, error);
  return ShapeFile::fromJson(nlohmann::json::object(), error);
}

// The import as `import` runs it.
bool runFilter(const InspectArgs& a, ShapeFile& shapeFile, RandomAccessStream& input) {
  // The cast is unchecked and relies on parse having let through only two filter names. The object
  // is not deleted here, as the host cannot release what a plug-in made.
  auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc(a.filter.c_str()));
  if (!filter) {
    std::fprintf(stderr, "kithost inspect: no plug-in makes a filter named '%s'\n", a.filter.c_str());
    return false;
  }
  filter->importShape(&shapeFile.shape, input);
  // Text still buffered in the console stream has to reach ConsoleTee::writeBytes before
  // runInspect calls lines().
  if (sysCon) sysCon->flush();
  return true;
}

// The pictures, after the input: the progress line goes on with their bytes.
inspect::Json describeKmb(const ShapeFile& shapeFile, const fs::path& dir, ProgressLine* line) {
  if (!line) return inspect::describeKmb(shapeFile.shape, dir);
  line->addToTotal(inspect::pictureBytes(shapeFile.shape));
  return inspect::describeKmb(shapeFile.shape, dir, [line](uint64_t bytes) { line->advance(bytes); });
}

bool writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing before the test matters, since buffered bytes may fail to be written only at this
  // point. A failed open also ends as false.
  out.close();
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "kithost inspect: %s\n", message.c_str());
  return kExitFailure;
}

int runInspect(CommandArgs args) {
  InspectArgs a;
  if (!parse(args, a)) {
    std::fprintf(stderr,
                 "usage: kithost inspect FILE --out DIR [--shape SHAPE.json] [--filter meshgate|polymark] [--quiet]\n"
                 "  (the filter comes from the extension .kmb or .jmp; a JMP needs --shape)\n");
    return kExitUsage;
  }
  std::string error;
  std::unique_ptr<ShapeFile> shapeFile = loadShape(a, error);
  if (!shapeFile) return fail(error);
  std::unique_ptr<RandomAccessStream> input(gsys.openFile(a.file.c_str(), false, true));
  if (!input) return fail("cannot open " + a.file);
  std::error_code made;
  fs::path dir(a.out);
  // Done before the import, so an unusable output folder is reported before the long work. DIR
  // itself is created as well, and an existing folder is no error.
  fs::create_directories(dir / "textures", made);
  if (made) return fail("cannot make " + (dir / "textures").string() + ": " + made.message());
  // The filter's name serves twice: as the plug-in to load here and as the class asked of modMgr
  // in runFilter.
  const std::string plugin[] = {a.filter};
  if (!loadPlugins(plugin)) return kExitFailure;

  ImportHeap heap;
  bool jmp = a.filter == "polymark";
  inspect::Json report;
  ProgressInput progress(*input, a.quiet);
  {
    // The inner block limits the tee to the import and the JMP listing: stdout is flushed and
    // sysCon restored before the progress line goes on.
    ConsoleTee console(jmp);
    if (!runFilter(a, *shapeFile, progress.stream())) return kExitFailure;
    if (jmp) {
      // The listing is read again, from the start, against the shape the import wrote into.
      input->setPosition(0);
      inspect::JmpListing listing = inspect::readJmpListing(*input, shapeFile->shape);
      report = inspect::describeJmp(shapeFile->shape, listing, console.lines());
    }
  }
  if (!jmp) report = describeKmb(*shapeFile, dir, progress.line());
  if (progress.line()) progress.line()->finish();
  // Added after describeJmp or describeKmb, whose result replaces the whole report; set earlier,
  // it would be lost.
  report["file"] = a.file;
  if (!writeText(dir / "report.json", inspect::reportText(report)))
    return fail("cannot write " + (dir / "report.json").string());
  if (!writeText(dir / "index.html", inspect::pageOf(report, fs::path(a.file).filename().string()))) {
    return fail("cannot write " + (dir / "index.html").string());
  }
  return kExitOk;
}

// Nothing refers to this object by name: its constructor, run before main, puts its address in the
// registry that main searches.
const Command inspectCommand{"inspect", "FILE --out DIR [--shape SHAPE.json] [--filter meshgate|polymark] [--quiet]",
                             "imports FILE as import does and writes DIR/report.json, DIR/textures/ and DIR/index.html",
                             runInspect};

}  // namespace
