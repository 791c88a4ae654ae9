// Where a shape file's "collision" array can be cut into runs of whole entries, so that
// the runs are parsed side by side. Looks at the text's structure only (strings, brackets,
// commas); the parser still checks every byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CollisionSplit {
  struct Run {
    size_t begin, end;  // the text of whole entries, without the commas around them
    size_t firstEntry;  // the position of its first entry in the array
  };
  std::vector<Run> runs;  // in order, at least two
  size_t arrayEnd;        // the array's closing bracket
  size_t entries;         // the array's entries as its separators count them
};

// Runs of at least `minRunBytes`, at most `maxRuns` of them; none when the text is not one
// object with one plain "collision" key holding an array long enough to cut, or when its
// structure is anything the cut cannot follow (a key with an escape, unbalanced brackets).
std::optional<CollisionSplit> splitCollision(std::string_view text, size_t maxRuns, size_t minRunBytes);

// The same cut over a text given in pieces, in order, as a file is read: nothing of the
// text is kept but the places of the cuts.
class CollisionScan {
 public:
  explicit CollisionScan(size_t minRunBytes);
  // False once the text is one the cut cannot follow; the rest need not be given.
  bool feed(std::string_view piece);
  // After the last piece.
  std::optional<CollisionSplit> finish(size_t maxRuns);

 private:
  // What the next byte that is not a space decides.
  enum class Awaiting { documentOpen, nothing, colon, arrayOpen, firstAfterOpen, firstAfterCut };
  struct Cut {
    size_t comma, nextEntry;
    size_t firstAfter;  // the first byte after the comma that is not a space
  };

  size_t plainStretch(std::string_view piece, size_t at);
  static size_t closingQuote(std::string_view piece, size_t open);
  size_t readString(std::string_view piece, size_t at);
  // False when the byte at `at` ends the cut; `consumed` when the byte was all it was.
  bool decide(char c, size_t at, bool& consumed);
  void stop(char c, size_t at);
  void separator(size_t comma);

  size_t minRunBytes_;
  size_t spacing_;  // at most one cut is kept per this many bytes
  size_t fed_ = 0;  // the bytes given before the current piece
  bool failed_ = false;
  Awaiting awaiting_ = Awaiting::documentOpen;
  int depth_ = 0;
  bool found_ = false;
  bool inArray_ = false;
  size_t arrayBegin_ = 0, arrayEnd_ = 0;
  size_t firstAfterOpen_ = 0;
  std::vector<Cut> cuts_;
  size_t entries_ = 0;
  size_t nextCut_ = 0;
  // A string being read; one in the top object may be a key, so its first bytes are kept.
  bool inString_ = false;
  bool oddSlashes_ = false;  // the bytes read of it end in an odd run of backslashes
  bool mayBeKey_ = false;
  std::string keyStart_;
  size_t keyLength_ = 0;
  bool keyEscaped_ = false;
};
