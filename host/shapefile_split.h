// Where a shape file's "collision" array can be cut into runs of whole entries, so that
// the runs are parsed side by side. Looks at the text's structure only (strings, brackets,
// commas); the parser still checks every byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct CollisionSplit {
  struct Run {
    size_t begin, end;  // the text of whole entries, without the commas around them
    size_t firstEntry;  // the position of its first entry in the array
  };
  std::vector<Run> runs;  // in order, at least two
  size_t arrayEnd;        // the array's closing bracket
};

// Runs of at least `minRunBytes`, at most `maxRuns` of them; none when the text is not one
// object with one plain "collision" key holding an array long enough to cut, or when its
// structure is anything the cut cannot follow (a key with an escape, unbalanced brackets).
// With `mapped`, the text is a file mapping whose pages are given back behind the scan.
std::optional<CollisionSplit> splitCollision(std::string_view text, size_t maxRuns, size_t minRunBytes,
                                             bool mapped = false);
