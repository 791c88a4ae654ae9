#include "host/shapefile_split.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Characters the scan stops at; everything else is read over.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {'"', '{', '}', '[', ']', ','}) stops[c] = true;
  return stops;
}();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::string_view kCollision = "collision";

}  // namespace

CollisionScan::CollisionScan(size_t minRunBytes)
    : minRunBytes_(std::max<size_t>(minRunBytes, 1)), spacing_(std::max<size_t>(minRunBytes / 8, 1)) {}

bool CollisionScan::feed(std::string_view piece) {
  const char* text = piece.data();
  size_t at = 0;
  while (!failed_ && at < piece.size()) {
    if (inString_) {
      at = readString(piece, at);
      continue;
    }
    if (awaiting_ != Awaiting::nothing) {
      while (at < piece.size() && isSpace(text[at])) ++at;
      if (at == piece.size()) break;
      bool consumed = false;
      if (!decide(text[at], fed_ + at, consumed)) failed_ = true;
      if (consumed) ++at;
      continue;
    }
    at = plainStretch(piece, at);
    if (at == piece.size()) break;
    stop(text[at], fed_ + at);
    ++at;
  }
  fed_ += piece.size();
  return !failed_;
}

// Most of the text: brackets inside the array's entries or before it, commas that make no
// cut, and strings that end in this piece and cannot be keys, with the counts held in
// locals. Stops at the first byte it leaves to stop(), or the piece's end.
size_t CollisionScan::plainStretch(std::string_view piece, size_t at) {
  const char* text = piece.data();
  const size_t size = piece.size();
  int depth = depth_;
  size_t entries = entries_;
  for (;; ++at) {
    while (at < size && !kStops[static_cast<unsigned char>(text[at])]) ++at;
    if (at == size) break;
    const char c = text[at];
    if (c == '"') {
      size_t end = depth == 1 ? std::string_view::npos : closingQuote(piece, at);
      if (end == std::string_view::npos) break;
      at = end;
    } else if (c == '{' || c == '[') {
      if (depth == 1 && found_ && arrayEnd_ == 0) break;  // may open the array
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth <= 2) break;  // may close the array, or more than was opened
      --depth;
    } else if (inArray_ && depth == 2) {
      if (fed_ + at >= nextCut_) break;  // a separator that may make a cut
      ++entries;
    }
  }
  depth_ = depth;
  entries_ = entries;
  return at;
}

// The closing quote of the string that opens at `open`, when it is in this piece; npos
// otherwise. A quote after an odd run of backslashes is escaped.
size_t CollisionScan::closingQuote(std::string_view piece, size_t open) {
  for (size_t from = open + 1;;) {
    const void* found = std::memchr(piece.data() + from, '"', piece.size() - from);
    if (!found) return std::string_view::npos;
    size_t quote = static_cast<size_t>(static_cast<const char*>(found) - piece.data());
    size_t slashes = 0;
    while (quote - slashes > open + 1 && piece[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote;
    from = quote + 1;
  }
}

// Reads a string's bytes up to its closing quote or the piece's end. A quote after an odd
// run of backslashes is escaped.
size_t CollisionScan::readString(std::string_view piece, size_t at) {
  const char* text = piece.data();
  const void* found = std::memchr(text + at, '"', piece.size() - at);
  size_t quote = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : piece.size();
  if (mayBeKey_) {
    std::string_view part = piece.substr(at, quote - at);
    keyEscaped_ = keyEscaped_ || part.find('\\') != std::string_view::npos;
    keyStart_.append(part.substr(0, kCollision.size() - std::min(keyStart_.size(), kCollision.size())));
    keyLength_ += part.size();
  }
  size_t slashes = 0;
  while (quote - slashes > at && text[quote - slashes - 1] == '\\') ++slashes;
  bool odd = (slashes % 2 == 1) != (slashes == quote - at && oddSlashes_);
  if (quote == piece.size()) {
    oddSlashes_ = odd;
    return quote;
  }
  oddSlashes_ = false;
  if (odd) {  // escaped: part of the string
    if (mayBeKey_) ++keyLength_;
    return quote + 1;
  }
  inString_ = false;
  if (mayBeKey_) awaiting_ = Awaiting::colon;
  return quote + 1;
}

bool CollisionScan::decide(char c, size_t at, bool& consumed) {
  Awaiting was = std::exchange(awaiting_, Awaiting::nothing);
  switch (was) {
    case Awaiting::documentOpen: return c == '{';
    case Awaiting::colon:
      // A string in the top object followed by a colon is a key.
      if (c != ':') return true;
      if (keyEscaped_) return false;
      if (keyLength_ != kCollision.size() || keyStart_ != kCollision) return true;
      if (found_) return false;  // a second one replaces the first
      found_ = true;
      awaiting_ = Awaiting::arrayOpen;
      consumed = true;
      return true;
    case Awaiting::arrayOpen:
      if (c != '[') return false;
      arrayBegin_ = at;
      return true;
    case Awaiting::firstAfterOpen: firstAfterOpen_ = at; return true;
    case Awaiting::firstAfterCut: cuts_.back().firstAfter = at; return true;
    case Awaiting::nothing: return true;
  }
  return true;
}

void CollisionScan::stop(char c, size_t at) {
  switch (c) {
    case '"':
      inString_ = true;
      oddSlashes_ = false;
      mayBeKey_ = depth_ == 1;
      keyStart_.clear();
      keyLength_ = 0;
      keyEscaped_ = false;
      break;
    case '{':
    case '[': ++depth_; break;
    case '}':
    case ']':
      if (--depth_ < 0) failed_ = true;
      if (inArray_ && depth_ == 1) {
        arrayEnd_ = at;
        inArray_ = false;
      }
      break;
    default:  // ','
      if (inArray_ && depth_ == 2) separator(at);
      break;
  }
  if (depth_ == 2 && at == arrayBegin_ && found_ && arrayEnd_ == 0) {
    inArray_ = true;
    awaiting_ = Awaiting::firstAfterOpen;
  }
}

void CollisionScan::separator(size_t comma) {
  ++entries_;
  if (comma < nextCut_) return;
  cuts_.push_back({comma, entries_, 0});
  nextCut_ = comma + spacing_;
  awaiting_ = Awaiting::firstAfterCut;
}

std::optional<CollisionSplit> CollisionScan::finish(size_t maxRuns) {
  // What the end of the text decides of what was awaited.
  if (awaiting_ == Awaiting::firstAfterOpen) firstAfterOpen_ = fed_;
  if (awaiting_ == Awaiting::firstAfterCut) cuts_.back().firstAfter = fed_;
  bool whole = !failed_ && !inString_ && awaiting_ != Awaiting::documentOpen && awaiting_ != Awaiting::arrayOpen;
  if (maxRuns < 2 || !whole || depth_ != 0 || !found_ || arrayEnd_ <= arrayBegin_ || cuts_.empty()) return std::nullopt;
  size_t bytes = arrayEnd_ - arrayBegin_;
  size_t runs = std::min(maxRuns, bytes / minRunBytes_);
  if (runs < 2) return std::nullopt;
  CollisionSplit split;
  split.arrayEnd = arrayEnd_;
  split.entries = entries_ + 1;
  size_t begin = firstAfterOpen_;
  size_t firstAfter = firstAfterOpen_;  // where the run's first entry starts
  size_t first = 0;
  size_t cut = 0;  // the next separator to look at
  // An empty run ("[1,,2]", "[1,]") would read as an empty array: such a text goes whole to
  // the parser, which rejects it.
  for (size_t r = 1; r < runs; ++r) {
    size_t target = arrayBegin_ + bytes * r / runs;
    while (cut < cuts_.size() && cuts_[cut].comma < target) ++cut;
    if (cut == cuts_.size()) break;
    if (firstAfter >= cuts_[cut].comma) return std::nullopt;
    split.runs.push_back({begin, cuts_[cut].comma, first});
    begin = cuts_[cut].comma + 1;
    firstAfter = cuts_[cut].firstAfter;
    first = cuts_[cut].nextEntry;
    ++cut;
  }
  if (split.runs.empty() || firstAfter >= arrayEnd_) return std::nullopt;
  split.runs.push_back({begin, arrayEnd_, first});
  return split;
}

std::optional<CollisionSplit> splitCollision(std::string_view text, size_t maxRuns, size_t minRunBytes) {
  if (maxRuns < 2) return std::nullopt;
  CollisionScan scan(minRunBytes);
  if (!scan.feed(text)) return std::nullopt;
  return scan.finish(maxRuns);
}
