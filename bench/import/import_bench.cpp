// `kithost import` as a user runs it, a whole program per iteration, against the limit of
// the same path in the same run: a JMP import against `wc -w` of the JMP file in the C
// locale, a KMB import against a plain program that reads the file into a fresh buffer.
// Each child's peak memory comes from its resource usage. At the end, each import's ratio
// to its limit at every size, and the JMP ratio's growth from size to size.
//
//   import_bench [--full | --quick] [--host=KITHOST --plugins=DIR] [benchmark flags]
//
// Default: 100,000 and 1,000,000 triangles and a 64 MB KMB; --full: also 5,000,000
// triangles and a 512 MB KMB; --quick (or KIT_BENCH_QUICK=1): a small file of each kind and
// one iteration, to see that everything runs. --host and --plugins run another build's host
// program, to compare builds in one run. Each size's files are made before its first
// benchmark and removed after its last.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/meshgate/kmb_files.h"
#include "bench/polymark/jmp_files.h"
#include "bench/quick.h"
#include "hostkit/pages.h"

namespace {

namespace fs = std::filesystem;

std::vector<int> jmpSizes = {100000, 1000000};
std::vector<kmbfiles::Size> kmbSizes = {kmbfiles::Size{}};
std::string hostProgram = KIT_HOST;
std::string pluginDir = KIT_PLUGIN_DIR;

fs::path& scratch() {
  static fs::path dir = fs::temp_directory_path() / ("kit_import_bench_" + std::to_string(getpid()));
  return dir;
}

std::string result() { return (scratch() / "result.json").string(); }

// The files of one size, made when first asked for; the files of the size asked for before
// are removed then, so that only one size's files are on the disk at a time.
struct SizeFiles {
  std::string key;
  std::string shape, input;
  double units = 0;  // triangles, or bytes of the KMB
};

SizeFiles& current() {
  static SizeFiles files;
  return files;
}

void removeCurrent() {
  SizeFiles& f = current();
  if (!f.shape.empty()) fs::remove(f.shape), fs::remove(f.input);
  f = SizeFiles{};
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

const SizeFiles* jmpFiles(int triangles) {
  std::string key = "jmp" + std::to_string(triangles);
  if (current().key == key) return &current();
  removeCurrent();
  SizeFiles& f = current();
  f.shape = (scratch() / ("level" + std::to_string(triangles) + ".json")).string();
  f.input = (scratch() / ("level" + std::to_string(triangles) + ".jmp")).string();
  f.units = triangles;
  if (!jmpfiles::writeCollisionShape(f.shape, triangles) || !jmpfiles::writeJmp(f.input, jmpfiles::inOrder(triangles)))
    return nullptr;
  f.key = key;
  return &f;
}

// "/64MB", or in KB for the small file of the smoke run.
std::string kmbLabel(const kmbfiles::Size& size) {
  size_t kb = static_cast<size_t>(size.pictures) * size.pictureBytes >> 10;
  return "/" + (kb >= 1024 ? std::to_string(kb >> 10) + "MB" : std::to_string(kb) + "KB");
}

std::string kmbKey(const kmbfiles::Size& size) {
  return "kmb" + std::to_string(size.pictures) + "x" + std::to_string(size.pictureBytes);
}

const SizeFiles* kmbFiles(const kmbfiles::Size& size) {
  std::string key = kmbKey(size);
  if (current().key == key) return &current();
  removeCurrent();
  SizeFiles& f = current();
  f.shape = (scratch() / "model.json").string();
  f.input = (scratch() / "model.kmb").string();
  std::vector<uint8_t> kmb = kmbfiles::benchFile(size).bytes();
  f.units = static_cast<double>(kmb.size());
  std::ofstream(f.shape) << kmbfiles::benchShape(size).dump();
  if (!writeBytes(f.input, kmb)) return nullptr;
  f.key = key;
  return &f;
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peakBytes = 0;
};

// Runs the program with its output thrown away; the time is the child's, start to exit.
ChildRun runChild(const std::vector<std::string>& argv, bool cLocale) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (cLocale) setenv("LC_ALL", "C", 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Times the program once per iteration; `units` divides the peak memory into the counter.
void timeChild(benchmark::State& state, const SizeFiles* files, const std::vector<std::string>& argv,
               const char* counter, double perUnit, bool cLocale = false) {
  if (!files) {
    state.SkipWithError(("cannot write the files in " + scratch().string()).c_str());
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    ChildRun run = runChild(argv, cLocale);
    if (!run.ok) {
      state.SkipWithError(("failed: " + argv[0]).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakBytes);
    // Dropped before its pages are written back, so that no run pays for the one before.
    std::remove(result().c_str());
  }
  state.counters[counter] = peak / (files->units / perUnit);
  state.counters["cores"] = static_cast<double>(pages::processorsToRunOn());
}

std::vector<std::string> importArgs(const char* filter, const SizeFiles* files) {
  if (!files) return {};
  return {hostProgram, "--plugins",  pluginDir, "import", "--filter",  filter,
          "--shape",   files->shape, "--out",   result(), files->input};
}

void BM_KithostImportJmp(benchmark::State& state, int triangles) {
  const SizeFiles* f = jmpFiles(triangles);
  timeChild(state, f, importArgs("polymark", f), "peak_B_per_triangle", 1);
}

void BM_WcWordsJmp(benchmark::State& state, int triangles) {
  const SizeFiles* f = jmpFiles(triangles);
  timeChild(state, f, {"wc", "-w", f ? f->input : ""}, "peak_B_per_triangle", 1, true);
}

void BM_KithostImportKmb(benchmark::State& state, kmbfiles::Size size) {
  const SizeFiles* f = kmbFiles(size);
  timeChild(state, f, importArgs("meshgate", f), "peak_MB_per_MB", 1);
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

void BM_PlainReadKmb(benchmark::State& state, kmbfiles::Size size) {
  const SizeFiles* f = kmbFiles(size);
  timeChild(state, f, {selfPath(), "--plain-read", f ? f->input : ""}, "peak_MB_per_MB", 1);
}

// The limit of a KMB import: the whole file into a fresh buffer of its size, not cleared
// first, in the 1 MiB pieces the pictures come in.
int plainRead(const char* path) {
  int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  auto size = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> buffer(new char[size]);
  for (size_t done = 0; done < size;) {
    ssize_t n = read(fd, buffer.get() + done, std::min(size - done, size_t{1} << 20));
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  benchmark::DoNotOptimize(buffer.get());
  close(fd);
  return 0;
}

// Each size's import and its limit one after the other, so its files are made once.
void registerBenchmarks() {
  for (int triangles : jmpSizes) {
    std::string size = "/" + std::to_string(triangles);
    benchmark::RegisterBenchmark(("BM_KithostImportJmp" + size).c_str(), BM_KithostImportJmp, triangles)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_WcWordsJmp" + size).c_str(), BM_WcWordsJmp, triangles)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const kmbfiles::Size& kmb : kmbSizes) {
    std::string size = kmbLabel(kmb);
    benchmark::RegisterBenchmark(("BM_KithostImportKmb" + size).c_str(), BM_KithostImportKmb, kmb)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PlainReadKmb" + size).c_str(), BM_PlainReadKmb, kmb)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// The console table, then each import's time against its limit (medians over the
// repetitions when there are several).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Single runs, or only the median when only aggregates are reported.
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !run.error_occurred)
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("%u cores to run on\n", pages::processorsToRunOn());
    double before = 0;
    int beforeSize = 0;
    for (int triangles : jmpSizes) {
      std::string size = "/" + std::to_string(triangles);
      double r = ratio("BM_KithostImportJmp" + size, "BM_WcWordsJmp" + size, "JMP import against wc -w", 3.0);
      if (r > 0 && before > 0)
        std::printf("  from %d to %d triangles: the import's time grew %.1f%% more than wc -w's\n", beforeSize,
                    triangles, (r / before - 1) * 100);
      before = r, beforeSize = triangles;
    }
    for (const kmbfiles::Size& kmb : kmbSizes) {
      std::string size = kmbLabel(kmb);
      ratio("BM_KithostImportKmb" + size, "BM_PlainReadKmb" + size, "KMB import against a plain read", 1.3);
    }
  }

 private:
  double median(const std::string& name) {
    std::vector<double>& t = times_[name];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
  double ratio(const std::string& import, const std::string& limit, const char* what, double goal) {
    double a = median(import), b = median(limit);
    if (a <= 0 || b <= 0) return 0;
    std::printf("%s%s: %.2fx (goal at most %.1fx)\n", what, import.substr(import.find('/')).c_str(), a / b, goal);
    return a / b;
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  char quickTime[] = "--benchmark_min_time=0.001";  // one iteration each
  if (argc == 3 && std::strcmp(argv[1], "--plain-read") == 0) return plainRead(argv[2]);
  std::vector<char*> rest;
  bool quick = benchQuick();
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0) {
      jmpSizes = {100000, 1000000, 5000000};
      kmbSizes = {kmbfiles::Size{}, kmbfiles::Size{512, size_t{1} << 20, 500, 4}};
    } else if (std::strncmp(argv[i], "--host=", 7) == 0) {
      hostProgram = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--plugins=", 10) == 0) {
      pluginDir = argv[i] + 10;
    } else if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (quick) {
    jmpSizes = {2000};
    kmbSizes = {kmbfiles::Size{2, size_t{64} << 10, 20, 2}};
    rest.push_back(quickTime);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  fs::create_directories(scratch());
  registerBenchmarks();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  removeCurrent();
  fs::remove_all(scratch());
  return 0;
}
