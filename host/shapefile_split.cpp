#include "host/shapefile_split.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "host/shapefile_map.h"

namespace {

constexpr size_t kReleaseBytes = size_t{1} << 20;

// Characters the scan stops at; everything else is read over.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {'"', '{', '}', '[', ']', ','}) stops[c] = true;
  return stops;
}();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string whose opening quote is at `at` (just past its closing quote), or
// npos. A quote after an odd run of backslashes is escaped.
size_t stringEnd(std::string_view text, size_t at) {
  for (size_t from = at + 1;;) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (!found) return std::string_view::npos;
    size_t quote = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    size_t slashes = 0;
    while (quote - slashes > at + 1 && text[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

size_t skipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// Walks the text's structure: the entry separators of the top-level "collision" array.
struct Scan {
  explicit Scan(std::string_view all) : text(all) {}
  std::string_view text;
  size_t arrayBegin = 0, arrayEnd = 0;  // the brackets
  // Some of the separators between its entries, one at most per `spacing` bytes, each
  // with the position of the entry after it.
  size_t spacing = 1;
  struct Cut {
    size_t comma, nextEntry;
  };
  std::vector<Cut> cuts;
  size_t entries = 0;
  size_t nextCut = 0;
  bool found = false;
  bool release = false;
  size_t released = 0;

  void separator(size_t comma) {
    ++entries;
    if (comma < nextCut) return;
    cuts.push_back({comma, entries});
    nextCut = comma + spacing;
  }
  // Gives back the pages of a mapped text the scan has gone past.
  void releaseBehind(size_t at) {
    if (!release || at < released + kReleaseBytes) return;
    releasePages(text.substr(released, at - released));
    released = at;
  }

  bool run() {
    size_t at = skipSpaces(text, 0);
    if (at == text.size() || text[at] != '{') return false;
    int depth = 0;
    bool inArray = false;
    for (; at < text.size(); ++at) {
      while (at < text.size() && !kStops[static_cast<unsigned char>(text[at])]) ++at;
      if (at == text.size()) break;
      releaseBehind(at);
      switch (text[at]) {
        case '"': {
          size_t end = stringEnd(text, at);
          if (end == std::string_view::npos) return false;
          if (depth == 1 && !key(at, end)) return false;
          at = end - 1;
          break;
        }
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
          if (--depth < 0) return false;
          if (inArray && depth == 1) {
            arrayEnd = at;
            inArray = false;
          }
          break;
        default:  // ','
          if (inArray && depth == 2) separator(at);
          break;
      }
      if (depth == 2 && at == arrayBegin && found && arrayEnd == 0) inArray = true;
    }
    return depth == 0 && found && arrayEnd > arrayBegin;
  }

  // A string in the top object: a key when a colon follows. False where the cut cannot go on.
  bool key(size_t open, size_t end) {
    size_t colon = skipSpaces(text, end);
    if (colon == text.size() || text[colon] != ':') return true;
    std::string_view name = text.substr(open + 1, end - open - 2);
    if (name.find('\\') != std::string_view::npos) return false;
    if (name != "collision") return true;
    if (found) return false;  // a second one replaces the first
    found = true;
    size_t value = skipSpaces(text, colon + 1);
    if (value == text.size() || text[value] != '[') return false;
    arrayBegin = value;
    return true;
  }
};

}  // namespace

std::optional<CollisionSplit> splitCollision(std::string_view text, size_t maxRuns, size_t minRunBytes, bool mapped) {
  if (maxRuns < 2) return std::nullopt;
  Scan scan(text);
  scan.spacing = std::max<size_t>(minRunBytes / 8, 1);
  scan.release = mapped;
  if (!scan.run() || scan.cuts.empty()) return std::nullopt;
  size_t bytes = scan.arrayEnd - scan.arrayBegin;
  size_t runs = std::min(maxRuns, bytes / std::max<size_t>(minRunBytes, 1));
  if (runs < 2) return std::nullopt;
  CollisionSplit split;
  split.arrayEnd = scan.arrayEnd;
  size_t begin = skipSpaces(text, scan.arrayBegin + 1);
  size_t first = 0;
  size_t cut = 0;  // the next separator to look at
  for (size_t r = 1; r < runs; ++r) {
    size_t target = scan.arrayBegin + bytes * r / runs;
    while (cut < scan.cuts.size() && scan.cuts[cut].comma < target) ++cut;
    if (cut == scan.cuts.size()) break;
    split.runs.push_back({begin, scan.cuts[cut].comma, first});
    begin = scan.cuts[cut].comma + 1;
    first = scan.cuts[cut].nextEntry;
    ++cut;
  }
  if (split.runs.empty()) return std::nullopt;
  split.runs.push_back({begin, scan.arrayEnd, first});
  // An empty run ("[1,,2]", "[1,]") would read as an empty array: such a text goes whole to
  // the parser, which rejects it.
  for (const CollisionSplit::Run& run : split.runs)
    if (skipSpaces(text, run.begin) >= run.end) return std::nullopt;
  return split;
}
