// Reading a shape file's collision array in runs side by side: where it is cut, and that a
// file read in runs gives the same shape, or the same fault, as one read whole.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/shapefile.h"
#include "host/shapefile_split.h"
#include "hostkit/pages.h"

namespace {

// The name and the extra members go into the text unescaped, so a caller passes JSON string
// content that is already escaped, and extra members that start with their own comma. The index
// fills the three points, which makes each triangle tell its place: entry 7 has a at 7,0,0, b at
// 0,7,0 and c at 0,0,7.
std::string entry(int i, const std::string& name, const std::string& more = "") {
  std::string n = std::to_string(i);
  return "{\"a\": [" + n + ", 0, 0], \"b\": [0, " + n + ", 0], \"c\": [0, 0, " + n + "], \"name\": \"" + name + "\"" +
         more + "}";
}

// Entries whose names hold what a cut must not be fooled by.
std::string entries(int count) {
  // After C++ unescaping these are still JSON escapes. The third name is the text back followed by
  // two backslashes, so the quote after it does close the string; the fourth is an escaped
  // backslash, an escaped quote and a bracket, so its inner quote does not. A scan that only looks
  // at the byte before a quote gets one of them wrong.
  const char* names[] = {"plain", "},{\\\"a\\\": [", "back\\\\", "\\\\\\\"]", "x,y", "\\u0041"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ",\n  ";
    // The names repeat every 6 entries and the extra member every 5, so all 30 pairings occur once
    // a text has 30 entries. The entries that carry the nested extra member have no attribute, and
    // the others have their index as attribute.
    text +=
        entry(i, names[i % 6],
              i % 5 == 0 ? ", \"extra\": {\"deep\": [1, {\"s\": \",]}\"}]}" : ", \"attribute\": " + std::to_string(i));
  }
  return text;
}

// The text given as after lands inside the outer object, behind the array, so it must begin with a
// comma to stay valid JSON.
std::string document(const std::string& collision, const std::string& after = "") {
  return "{\"name\": \"level\", \"collision\": [\n  " + collision + "\n]" + after + "}";
}

TEST(CollisionSplitTest, CutsBetweenWholeEntries) {
  std::string text = document(entries(40));
  // At most 4 runs of at least 200 bytes are asked for; 40 entries hold far more than 800 bytes,
  // so all 4 must come.
  std::optional<CollisionSplit> split = splitCollision(text, 4, 200);
  ASSERT_TRUE(split);
  ASSERT_EQ(split->runs.size(), 4u);
  EXPECT_EQ(text[split->arrayEnd], ']');
  size_t entriesSeen = 0;
  for (size_t r = 0; r < split->runs.size(); ++r) {
    SCOPED_TRACE(r);
    const CollisionSplit::Run& run = split->runs[r];
    // The first entry of a run must equal the sum of the counts of the runs before it. With runs
    // of 11 and 10 entries, the third must begin at 21.
    EXPECT_EQ(run.firstEntry, entriesSeen);
    // Each run is an array of whole entries when bracketed.
    std::string alone = "{\"collision\": [" + text.substr(run.begin, run.end - run.begin) + "]}";
    // Up to 64 runs of one byte or more let each entry become a run of its own, since no run here
    // can hold more than 40. The last inner run then starts at the last entry, and its index plus
    // one is the count: 10 entries give a last index of 9.
    std::optional<CollisionSplit> inner = splitCollision(alone, 64, 1);
    ASSERT_TRUE(inner) << alone;
    size_t count = inner->runs.back().firstEntry + 1;
    entriesSeen += count;
    if (r + 1 < split->runs.size()) {
      // A run ends on the comma that parts it from the next, so that comma belongs to neither; the
      // last run has no such comma.
      EXPECT_EQ(text[run.end], ',');
    }
  }
  EXPECT_EQ(entriesSeen, 40u);
  EXPECT_EQ(split->entries, 40u) << "the count the reader makes room for";
}

TEST(CollisionSplitTest, LeavesWholeWhatItCannotFollow) {
  std::string many = entries(40);
  // Each text must come back without a split, which tells the reader to take the file whole. The
  // first case has fewer than the 400 bytes that two runs of 200 need; most of the others are long
  // enough and are refused for their form alone.
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {document(entries(2)), "too short for two runs"},
      {std::string("[").append(document(many)).append("]"), "not an object"},
      {document(many, ", \"collision\": []"), "a second collision array replaces the first"},
      {"{\"collisio\\u006e\": [" + many + "]}", "a key with an escape may be \"collision\""},
      // Cuts at both commas around the empty entry, and at the comma before the bracket.
      {document(entry(0, "a") + "," + std::string(1000, ' ') + "," + std::string(1000, ' ') + "," + entry(1, "b")),
       "an empty entry as a run of its own"},
      {document(entry(0, "a") + std::string(2000, ' ') + "," + std::string(100, ' ')),
       "a comma before the closing bracket"},
      {document(many) + "]", "unbalanced"},
      {"{\"collision\": [" + many + ", \"unterminated]}", "an unterminated string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(splitCollision(c.text, 3, 200));
  }
}

// The scan over a file read in pieces: every cut, and every refusal, as over the whole text,
// wherever the pieces end (inside strings, runs of backslashes, the key, the spaces the cut
// looks over).
TEST(CollisionSplitTest, PiecesCutAsTheWholeText) {
  std::string many = entries(40);
  // The list mixes texts that are cut with texts that are refused. Among them are keys one letter
  // longer and one letter shorter than the wanted one, the wanted word as a value before it is a
  // key, and a text that ends before its array starts.
  const std::string texts[] = {
      document(many),
      document(many, ", \"materials\": []"),
      "  \n{\"a\\\\\": 1, \"collision\"  :\n  [ " + many + " ] }",
      "{\"collisions\": [" + many + "]}",
      "{\"collisio\": [" + many + "]}",
      "{\"x\": \"collision\", \"collision\": [" + many + "]}",
      document(many, ", \"collision\": []"),
      "{\"collisio\\u006e\": [" + many + "]}",
      document(entry(0, "a") + "," + std::string(1000, ' ') + "," + std::string(1000, ' ') + "," + entry(1, "b")),
      document(entry(0, "a") + std::string(2000, ' ') + "," + std::string(100, ' ')),
      document(many) + "]",
      "{\"collision\": [" + many + ", \"unterminated]}",
      "{\"collision\": " + std::string(50, ' '),
      "{\"collision\": 5, \"rest\": [" + many + "]}",
      std::string(30, ' '),
  };
  for (size_t t = 0; t < std::size(texts); ++t) {
    const std::string& text = texts[t];
    std::optional<CollisionSplit> whole = splitCollision(text, 4, 200);
    // Pieces of one byte put a boundary between every two bytes of the text; the larger sizes move
    // the boundaries about and let one piece hold several tokens.
    for (size_t pieceBytes : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{1000}}) {
      SCOPED_TRACE("text " + std::to_string(t) + ", pieces of " + std::to_string(pieceBytes));
      // A scan carries its state from piece to piece, so each piece size needs a new one. The
      // smallest run is fixed here, while the number of runs is given only at the finish.
      CollisionScan scan(200);
      bool followed = true;
      // A false from feed is a refusal and ends the feeding; finish is then not called and the
      // result counts as no split. The last piece may be short, as substr stops at the end of the
      // text.
      for (size_t at = 0; at < text.size() && followed; at += pieceBytes)
        followed = scan.feed(std::string_view(text).substr(at, pieceBytes));
      std::optional<CollisionSplit> pieces = followed ? scan.finish(4) : std::nullopt;
      // Both must agree on refusing before either is looked into; when the whole text was refused
      // there are no runs to compare.
      ASSERT_EQ(pieces.has_value(), whole.has_value());
      if (!whole) continue;
      EXPECT_EQ(pieces->arrayEnd, whole->arrayEnd);
      EXPECT_EQ(pieces->entries, whole->entries);
      ASSERT_EQ(pieces->runs.size(), whole->runs.size());
      for (size_t r = 0; r < whole->runs.size(); ++r) {
        // Offsets are counted from the start of the whole text and not from the piece in which
        // they were found, so they can be compared directly.
        EXPECT_EQ(pieces->runs[r].begin, whole->runs[r].begin) << r;
        EXPECT_EQ(pieces->runs[r].end, whole->runs[r].end) << r;
        EXPECT_EQ(pieces->runs[r].firstEntry, whole->runs[r].firstEntry) << r;
      }
    }
  }
}

// The process id keeps test programs running at once apart. Within one process every call gives
// the same path, so loads must follow one another, each removing its file before the next writes.
std::string path() { return testing::TempDir() + "shape_split_" + std::to_string(getpid()) + ".json"; }

// The shape's collision triangles as text, or the fault.
std::string loaded(const std::string& text, size_t minRunBytes) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path()) << text;
  std::string error;
  std::unique_ptr<ShapeFile> file = ShapeFile::load(path(), error, minRunBytes);
  std::remove(path().c_str());
  if (!file) return "fault: " + error;
  std::string out = std::string(file->shape.name) + "\n";
  // Triangles are listed in the order the shape holds them, so runs joined in the wrong order
  // change the text as surely as a lost entry does.
  for (size_t i = 0; i < file->shape.collTris.size(); ++i) {
    const CollTri& t = file->shape.collTris[i];
    char line[256];
    std::snprintf(line, sizeof line, "%g %g %g / %g %g %g / %g %g %g %s %u\n", t.a.x, t.a.y, t.a.z, t.b.x, t.b.y, t.b.z,
                  t.c.x, t.c.y, t.c.z, t.name, t.info.attribute);
    out += line;
  }
  return out;
}

TEST(CollisionSplitTest, RunsReadAsTheWholeFileReads) {
  std::string many = entries(60);
  std::string tail = entries(60);
  // Cases with faults compare the message too, so it must not depend on how the file was cut.
  // Where two runs fail, the report has to be the one that a single pass over the file would give.
  struct Case {
    std::string text;
    const char* what;
  } cases[] = {
      {document(many), "a good file"},
      {document(many, ", \"materials\": []"), "members after the array"},
      {document(many + ",\n" + entry(60, "late", ", \"attribute\": -1")), "a fault in the last run"},
      {document(entry(0, "first", ", \"attribute\": -1") + ",\n" + many + ",\n" + entry(61, "late", ", \"a\": 1")),
       "faults in the first and the last run: the first is kept"},
      {document(many + ",\n" + "{\"a\": [0, 0,, 0]}"), "not JSON in the last run"},
      {document(entry(0, "first", ", \"attribute\": -1") + ",\n" + many + ",\n" + "{\"a\": [0, 0,, 0]}"),
       "a fault, then not JSON in a later run: not JSON is said first"},
      {document(many + ",\n5"), "an entry that is not an object"},
      {document(many, ", \"name\": 5"), "a fault after the array"},
      {document(many, ", \"name\": [}"), "not JSON after the array"},
      {document(many + ",\n" + std::string(400, ' ') + ",\n" + tail), "an empty entry inside a run"},
      {document(many + ",\n" + std::string(400, ' ')), "a comma before the closing bracket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this a text that is not cut would be read whole both times, and the comparison would
    // prove nothing.
    ASSERT_TRUE(splitCollision(c.text, 4, 300)) << "the case must be cut";
    // A smallest run of 2 to the 40th bytes is beyond any of these texts, so this load cannot be
    // cut and serves as the reference.
    std::string whole = loaded(c.text, size_t{1} << 40);
    EXPECT_EQ(loaded(c.text, 300), whole);
    EXPECT_NE(whole, "") << "something was read";
  }
}

// Files large enough for runs that the cut does not take are read whole, after the scan
// that looked for the cuts has read them once.
TEST(CollisionSplitTest, FilesTheCutDoesNotTakeAreReadWhole) {
  std::string many = entries(60);
  struct Case {
    std::string text;
    const char* what;
  } cases[] = {
      {"{\"name\": \"level\", \"materials\": [], \"other\": [" + many + "]}", "no collision key"},
      {document(many, ", \"collision\": [" + entry(1, "again") + "]"), "collision twice"},
      {"{\"collisio\\u006e\": [" + many + "]}", "an escaped key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two runs of 300 bytes need 600, so size is ruled out as the reason for not cutting.
    ASSERT_GT(c.text.size(), 2 * size_t{300}) << "the case must be large enough for runs";
    ASSERT_FALSE(splitCollision(c.text, 4, 300)) << "the case must not be cut";
    std::string read = loaded(c.text, 300);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the word. It keeps two equal faults from passing as two equal shapes.
    EXPECT_EQ(read.rfind("fault", 0), std::string::npos) << read;
    EXPECT_EQ(read, loaded(c.text, size_t{1} << 40));
  }
}

// This process (on Linux, this thread, which is what the reader asks about) held to one
// processor while one of these lives.
class OneProcessor {
 public:
#ifdef _WIN32
  OneProcessor() {
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system);
    // A mask ANDed with its two's complement negative keeps only its lowest set bit: 1100 gives
    // 0100. The processor chosen is thus one the process was already allowed to use.
    SetProcessAffinityMask(GetCurrentProcess(), saved_ & (~saved_ + 1));
  }
  ~OneProcessor() { SetProcessAffinityMask(GetCurrentProcess(), saved_); }

 private:
  DWORD_PTR saved_ = 0;
#else
  OneProcessor() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    // The first processor in the saved set is taken and not simply number 0, which the thread may
    // not be allowed to run on.
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  // The old set is put back so that later tests in this process are not held to one processor.
  ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
#endif
};

TEST(CollisionSplitTest, OnOneProcessorAFileThatCouldBeCutIsReadWhole) {
  std::string text = document(entries(60));
  ASSERT_TRUE(splitCollision(text, 4, 300));
  std::string whole = loaded(text, size_t{1} << 40);
  // The object needs a name: an unnamed one would be destroyed at the end of the statement and
  // lift the limit before the load. The text was shown to be cuttable and the reference was read
  // before this point.
  OneProcessor one;
  ASSERT_EQ(pages::processorsToRunOn(), 1u);
  EXPECT_EQ(loaded(text, 300), whole);
}

}  // namespace
