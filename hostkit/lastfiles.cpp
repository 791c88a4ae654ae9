/*
 * Remembers the last file name used in each folder, as one JSON object in the user's data folder.
 * Both lookup and update read the file afresh through load, so nothing is cached between calls. An
 * empty object from load means there is no usable memory: lastIn then finds nothing and remember
 * starts a new one.
 */
#include "hostkit/lastfiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "hostkit/system.h"

namespace lastfiles {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kVersion = 1;
constexpr size_t kPathSize = 4096;

json load() {
  std::ifstream in(memoryPath());
  if (!in) return json::object();
  // With exceptions turned off, broken JSON comes back as a discarded value, which is not an
  // object and so fails the next test. A missing "folders" becomes null there and fails too.
  json memory = json::parse(in, nullptr, false);
  if (!memory.is_object() || memory.value("version", 0) != kVersion || !memory["folders"].is_object())
    return json::object();
  return memory;
}

// One spelling per folder: the same folder reached as "a/b" and "a/b/" is one entry.
std::string folderKey(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  if (error) absolute = folder;
  return absolute.lexically_normal().string();
}

}  // namespace

std::string memoryPath() {
  char data[kPathSize], path[kPathSize];
  if (!System::userDataFolder("kithost", data, sizeof data) || !*data) return "";
  return System::pathIn(data, "last-files.json", path, sizeof path) ? path : "";
}

std::string lastIn(const std::string& folder) {
  if (folder.empty()) return "";
  json memory = load();
  if (memory.empty()) return "";
  const json& folders = memory["folders"];
  // Joining an empty path adds the closing separator, so "/a/b" and "/a/b/" both look up "/a/b/",
  // the form remember stores.
  auto found = folders.find(folderKey(fs::path(folder) / ""));
  return found != folders.end() && found->is_string() ? found->get<std::string>() : "";
}

bool remember(const std::string& path) {
  const std::string file = memoryPath();
  if (file.empty() || path.empty()) return false;
  fs::path chosen(path);
  json memory = load();
  if (memory.empty()) memory = {{"version", kVersion}, {"folders", json::object()}};
  memory["folders"][folderKey(chosen.parent_path() / "")] = chosen.filename().string();
  if (!System::makeFolder(fs::path(file).parent_path().string().c_str())) return false;
  // Written beside and moved over, so a run that stops halfway leaves the old memory whole.
  const std::string written = file + ".new";
  {
    // The inner block closes the file before it is renamed.
    std::ofstream out(written, std::ios::trunc);
    out << memory.dump(2) << '\n';
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(written, file, error);
  return !error;
}

}  // namespace lastfiles
