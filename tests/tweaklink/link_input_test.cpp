// The editor conversation fed bytes directly, as a server could send them: bad input is
// dropped with a readable error and touches no variable, the reader stays in step where the
// bytes allow it, and messages cut anywhere are taken whole once the rest arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tweaklink/registry.h"
#include "tweaklink/session.h"

namespace {

using namespace tweaklink;
using namespace tweaklink::detail;

// The game behind the conversation: one object whose view holds one element of each kind,
// which get the ids 1 to 11 in this order.
struct GameState {
  // The starting values are what the tests compare with after dropped input. Each differs from the
  // good edits sent later, so a change can't go unnoticed.
  int speed = 5;
  float blend = 0.5f;
  int mode = 1;
  std::string title = "start";
  std::uint32_t flags = 0;
  Colour tint{1, 2, 3, 4};
  int frames = 60;
  int bursts = 0;
  int waits = 0;
  std::uint8_t level = 3;
  // One entry for each answered file question, in order; nullopt stands for a cancelled dialog,
  // not for an empty path.
  std::vector<std::optional<std::string>> answers;
};

// Must follow the order of the calls in Conversation's constructor. An element put in the middle
// there shifts the ids of those behind it, so it needs its enumerator at the same place here.
enum Id { kSpeed = 1, kBlend, kMode, kTitle, kFlags, kTint, kFrames, kBurst, kLoad, kLevel, kLabel };

class Conversation {
 public:
  // The callbacks keep a reference to the state, so it must outlive the conversation, as it does
  // where the tests declare it first.
  explicit Conversation(GameState& state) : session_(registry_, "objects") {
    registry_.addObject(0, "Obj", [&state](View& v) {
      v.section("Main", [&state](Section& s) {
        s.group("All", [&state](Group& g) {
          g.intEditor("Speed", &state.speed, 0, 10);
          g.floatEditor("Blend", &state.blend, 0.0f, 1.0f);
          g.options("Mode", &state.mode, {{"Off", 0}, {"On", 1}, {"Fast", 5}});
          g.text("Title", &state.title, 5);
          g.bits("Flags", &state.flags, {{"a", 1, 0}, {"b", 2, 0}});
          g.colour("Tint", &state.tint);
          g.intViewer("Frames", &state.frames);
          g.button("Burst", [&state] { ++state.bursts; });
          g.waitingButton("Load", [&state](Call& call) {
            ++state.waits;
            call.askOpenFile(
                "Load", [&state](Call&, const std::optional<std::string>& path) { state.answers.push_back(path); });
          });
          g.byteEditor("Level", &state.level, 0, 255);
          g.label("Label");
        });
      });
    });
    // The session opens, then object 1's view is asked for as a server would, so that the elements
    // are described before a test sends anything for them. What this writes to `out` is why the
    // tests clear it before comparing replies.
    session_.begin(out);
    Writer ask;
    ask.putInt(kGenAge).putInt(1);
    feed(ask);
  }

  void feed(const Writer& bytes, bool atEnd = false) { feed(bytes.data(), bytes.size(), atEnd); }
  // Works like a socket buffer: new bytes go behind those not yet used, the session is offered the
  // whole, and only the count it reports as used is removed. An incomplete message thus stays at
  // the front and is offered again, longer, on the next call.
  void feed(const std::uint8_t* data, std::size_t size, bool atEnd = false) {
    pending_.insert(pending_.end(), data, data + size);
    std::size_t used = session_.process(pending_.data(), pending_.size(), atEnd, out);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  }

  std::vector<std::string> errors() { return registry_.takeErrors(); }
  bool closed() const { return session_.closed(); }
  std::size_t unread() const { return pending_.size(); }

  Writer out;

 private:
  // Declared before session_, which is constructed with it; members are built in the order of
  // declaration and destroyed in reverse.
  Registry registry_;
  EditorSession session_;
  std::vector<std::uint8_t> pending_;
};

// Copies the representation instead of converting the number, so a float payload can be sent
// through putInt: bits(2) gives 0x40000000, not 2.
std::int32_t bits(float f) {
  std::int32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Writes the order that every value message here has: code, type, element id, payload. It fits
// types whose payload is one integer; texts, floats and colours are spelled out by the tests.
// Returning the writer allows chaining.
Writer& intValue(Writer& w, int id, int value, int type = kTypeInt) {
  return w.putInt(kValue).putInt(type).putInt(id).putInt(value);
}

TEST(InputTest, BadInputIsDroppedWithAnErrorAndTheReaderStaysInStep) {
  // `bytes` writes the bad message alone; the loop adds the good edit behind it.
  struct Case {
    const char* why;
    std::function<void(Writer&)> bytes;
    const char* error;                              // part of the one error line expected; null for none
    bool closes;                                    // the bytes cannot be followed: nothing after them is taken
    std::function<void(Writer&)> answer = nullptr;  // what goes back to the server, if anything
  };
  // Most cases have a length the reader can work out, so it can skip them whole. For an unknown
  // code or value type no length is known, so those send nothing more before the good edit. The
  // last two give a text size that can't be right, which leaves no place to go on from.
  const Case cases[] = {
      {"an unknown code is dropped alone", [](Writer& w) { w.putInt(777); }, "unknown message 777", false},
      {"a value for an id never described", [](Writer& w) { intValue(w, 99, 3); }, "unknown element 99", false},
      {"a float for an integer element",
       [](Writer& w) { w.putInt(kValue).putInt(kTypeFloat).putInt(kSpeed).putInt(bits(2)); }, "a float for 'Speed'",
       false},
      {"an integer of another width", [](Writer& w) { intValue(w, kSpeed, 3, kTypeByte); }, "type 0 for 'Speed'",
       false},
      {"a text over the element's limit",
       [](Writer& w) { w.putInt(kValue).putInt(kTypeText).putInt(kTitle).putString("sixsix"); }, "longer than its 5",
       false},
      {"an option value the list does not have",
       [](Writer& w) { w.putInt(kValue).putInt(kTypeOption).putInt(kMode).putInt(4); }, "no such option", false},
      {"a float that is no number",
       [](Writer& w) { w.putInt(kValue).putInt(kTypeFloat).putInt(kBlend).putFloat(std::nanf("")); }, "for 'Blend'",
       false},
      {"a value of an unknown type is dropped with its type word", [](Writer& w) { w.putInt(kValue).putInt(5); },
       "unknown type 5", false},
      {"a view of an unknown object", [](Writer& w) { w.putInt(kGenAge).putInt(42); }, "unknown object 42", false},
      {"a fetch of an unknown element is answered 0",
       [](Writer& w) { w.putInt(kFetchValue).putInt(kTypeInt).putInt(99); }, "fetch for unknown element 99", false,
       [](Writer& w) { w.putInt(0); }},
      {"groups of an unknown deferred section are answered empty", [](Writer& w) { w.putInt(kFetchGroups).putInt(77); },
       "unknown deferred section 77", false, [](Writer& w) { w.putInt(kEnd); }},
      {"a call for an editor", [](Writer& w) { w.putInt(kCall).putInt(kSpeed); }, "a call for 'Speed'", false},
      {"a plain call of a waiting button", [](Writer& w) { w.putInt(kCall).putInt(kLoad); }, "called it plainly",
       false},
      {"a value for a label", [](Writer& w) { intValue(w, kLabel, 1); }, "a label", false},
      {"a text of a size no text has",
       [](Writer& w) { w.putInt(kValue).putInt(kTypeText).putInt(kTitle).putInt(1 << 30); }, "cannot be followed",
       true},
      {"a text of a negative size", [](Writer& w) { w.putInt(kValue).putInt(kTypeText).putInt(kTitle).putInt(-4); },
       "cannot be followed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh game and session for each case, since a closed conversation would take nothing from
    // the next one.
    GameState state;
    Conversation talk(state);
    // The set-up must be free of errors, as exactly one error is counted below.
    ASSERT_TRUE(talk.errors().empty());
    Writer bad;
    c.bytes(bad);
    // 7 is inside the range 0 to 10 and differs from the starting 5, so speed alone tells whether
    // this edit was read.
    intValue(bad, kSpeed, 7);  // a good edit right behind
    talk.out.clear();
    talk.feed(bad);
    Writer answer;
    if (c.answer) c.answer(answer);
    // Without an `answer` the expected writer stays empty, so this also checks that nothing is
    // sent back for a dropped message.
    EXPECT_EQ(std::vector<std::uint8_t>(talk.out.data(), talk.out.data() + talk.out.size()),
              std::vector<std::uint8_t>(answer.data(), answer.data() + answer.size()));
    std::vector<std::string> errors = talk.errors();
    if (!c.error) {
      EXPECT_TRUE(errors.empty());
    } else {
      // Asserted, not expected, because the next line reads errors[0]. The conditional keeps the
      // failure message itself from indexing an empty list.
      ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
    EXPECT_EQ(talk.closed(), c.closes);
    EXPECT_EQ(state.speed, c.closes ? 5 : 7) << "the edit behind is taken exactly when the reader is in step";
    // The good edit is for speed only, so everything else must still hold its starting value.
    EXPECT_EQ(state.title, "start");
    EXPECT_EQ(state.mode, 1);
    EXPECT_EQ(state.blend, 0.5f);
    EXPECT_EQ(state.bursts + state.waits, 0);
  }
}

// Unlike an option that isn't in the list, a number out of range is no error: it is cut to the
// nearest end and stored.
TEST(InputTest, ValuesOutsideTheRangeOrTheVariableAreCutToThem) {
  GameState state;
  Conversation talk(state);
  Writer w;
  intValue(w, kSpeed, 50);
  w.putInt(kValue).putInt(kTypeFloat).putInt(kBlend).putFloat(-3.0f);
  // 300 fits neither the range nor the variable; plain truncation to eight bits would leave 44
  // instead of 255.
  intValue(w, kLevel, 300, kTypeByte);
  // Each channel is cut by itself: -5 becomes 0, 300 becomes 255, and 128 and 255 stay.
  w.putInt(kValue).putInt(kTypeColour).putInt(kTint).putInt(-5).putInt(300).putInt(128).putInt(255);
  // -1 has all 32 bits set, and the two entries' masks 1 and 2 let through 1 | 2 = 3.
  w.putInt(kValue).putInt(kTypeBits).putInt(kFlags).putInt(-1);  // bits beyond the entries' masks
  talk.feed(w);
  EXPECT_EQ(state.speed, 10);
  EXPECT_EQ(state.blend, 0.0f);
  EXPECT_EQ(state.level, 255);
  EXPECT_EQ(state.tint, (Colour{0, 255, 128, 255}));
  EXPECT_EQ(state.flags, 3u) << "only the described bits change";
  EXPECT_TRUE(talk.errors().empty());
}

// A waiting call's file question is answered by a path or 0, with no code before it; edits
// made meanwhile come first and are told apart by the zero byte after their code.
TEST(InputTest, FileAnswersAreToldApartFromEditsThatCameFirst) {
  GameState state;
  Conversation talk(state);
  Writer press;
  press.putInt(kCallWait).putInt(kLoad);
  talk.out.clear();
  talk.feed(press);
  ASSERT_EQ(state.waits, 1);
  Writer expected;
  // The title passed to askOpenFile is all that follows the code. No kEnd is expected, since the
  // call stays open until the answer.
  expected.putInt(kOpenFilename).putString("Load");
  ASSERT_EQ(std::vector<std::uint8_t>(talk.out.data(), talk.out.data() + talk.out.size()),
            std::vector<std::uint8_t>(expected.data(), expected.data() + expected.size()))
      << "the question, and no end of the call yet";
  talk.out.clear();

  // A path as long as the value code, whose bytes hold no zero.
  const std::string path203(kValue, 'p');
  Writer w;
  intValue(w, kSpeed, 9);  // an edit made while the dialog was up
  // The size word in front of this text is the same number as an edit's code, so that word can't
  // tell them apart; the byte after it can, being 'p' here.
  w.putString(path203);
  talk.feed(w);
  EXPECT_EQ(state.speed, 9);
  ASSERT_EQ(state.answers.size(), 1u);
  EXPECT_EQ(state.answers[0], path203);
  // The edit before the path is taken silently, so the end of the call is the only reply.
  Writer end;
  end.putInt(kEnd);
  EXPECT_EQ(std::vector<std::uint8_t>(talk.out.data(), talk.out.data() + talk.out.size()),
            std::vector<std::uint8_t>(end.data(), end.data() + end.size()))
      << "the call ends after the answer";

  // Cancelled: the word 0.
  talk.out.clear();
  // A second press is taken because the first call has ended.
  talk.feed(press);
  Writer cancel;
  cancel.putInt(0);
  talk.feed(cancel);
  ASSERT_EQ(state.answers.size(), 2u);
  EXPECT_EQ(state.answers[1], std::nullopt);
  EXPECT_TRUE(talk.errors().empty());
}

// One conversation in one piece and cut after every byte leave the same game and the same answers.
TEST(InputTest, MessagesCutAnywhereAreTakenWholeOnceTheRestArrives) {
  // Each message changes something that is checked below or is answered, so one lost or taken
  // twice shows up.
  Writer w;
  intValue(w, kSpeed, 2);
  w.putInt(kValue).putInt(kTypeFloat).putInt(kBlend).putFloat(0.25f);
  w.putInt(kValue).putInt(kTypeOption).putInt(kMode).putInt(5);
  w.putInt(kValue).putInt(kTypeText).putInt(kTitle).putString("abc");
  w.putInt(kValue).putInt(kTypeBits).putInt(kFlags).putInt(2);
  w.putInt(kValue).putInt(kTypeColour).putInt(kTint).putInt(9).putInt(8).putInt(7).putInt(6);
  w.putInt(kFetchValue).putInt(kTypeInt).putInt(kFrames);
  // Bytes left over are offered again on each feed, so a button run before its message is complete
  // would count more than once.
  w.putInt(kCall).putInt(kBurst);
  w.putInt(kGenAge).putInt(1);
  // The path comes right behind the press, so it must be read as the answer to a question asked
  // while these same bytes are processed.
  w.putInt(kCallWait).putInt(kLoad).putString("/a/b");

  GameState whole;
  Conversation one(whole);
  one.out.clear();
  one.feed(w);
  GameState cut;
  Conversation bytes(cut);
  bytes.out.clear();
  // Every byte is a process call of its own, so each possible cut inside a message occurs.
  for (std::size_t i = 0; i < w.size(); ++i) bytes.feed(w.data() + i, 1);

  for (GameState* s : {&whole, &cut}) {
    EXPECT_EQ(s->speed, 2);
    EXPECT_EQ(s->blend, 0.25f);
    EXPECT_EQ(s->mode, 5);
    EXPECT_EQ(s->title, "abc");
    EXPECT_EQ(s->flags, 2u);
    EXPECT_EQ(s->tint, (Colour{9, 8, 7, 6}));
    EXPECT_EQ(s->bursts, 1);
    EXPECT_EQ(s->answers, (std::vector<std::optional<std::string>>{std::string("/a/b")}));
  }
  EXPECT_EQ(std::vector<std::uint8_t>(one.out.data(), one.out.data() + one.out.size()),
            std::vector<std::uint8_t>(bytes.out.data(), bytes.out.data() + bytes.out.size()));
  // A remainder would mean that the reader still waits for bytes that never come.
  EXPECT_EQ(bytes.unread(), 0u);
  EXPECT_TRUE(one.errors().empty());
  EXPECT_TRUE(bytes.errors().empty());
}

}  // namespace
