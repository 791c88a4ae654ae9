/*
 * Follows the byte stream of one editor connection and turns each complete message into a call on
 * the registry, with replies going to the caller's Writer. process() returns how many bytes it
 * took; the caller must offer the rest again with more data behind it. Plain number edits go
 * through a short loop, other messages through step(). A waiting call is held in call_ across
 * calls of process() while a file question is open, and during that time incoming words may be
 * either the answer or ordinary messages.
 */
#include "tweaklink/session.h"

namespace tweaklink::detail {

namespace {

// Used while a file question is open, when the next word may be a message code or the byte count
// of a path.
bool isServerCode(std::int32_t word) {
  switch (word) {
    case kGenAge:
    case kValue:
    case kCallWait:
    case kCall:
    case kFetchValue:
    case kFetchGroups:
    case kNodeListClosed:
    case kCloseDown: return true;
    default: return false;
  }
}

// The caller must have checked that four bytes are there.
bool holdsZeroByte(const std::uint8_t* p) { return p[0] == 0 || p[1] == 0 || p[2] == 0 || p[3] == 0; }

}  // namespace

EditorSession::EditorSession(Registry& registry, std::string listName)
    : registry_(registry), listName_(std::move(listName)) {}

EditorSession::~EditorSession() = default;

void EditorSession::begin(Writer& out) { sendObjects(out); }

void EditorSession::sendObjects(Writer& out) { registry_.describeObjects(out, listName_); }

std::size_t EditorSession::process(const std::uint8_t* data, std::size_t size, bool atEnd, Writer& out) {
  const std::uint8_t* p = data;
  const std::uint8_t* end = data + size;
  while (!closed_ && p < end) {
    // Skipped while an answer is awaited: a first word of 203 may then be the length of a path and
    // not kValue.
    if (!(call_ && call_->asking)) p = numbers(p, end);
    if (p == end) break;
    Reader attempt(p, static_cast<std::size_t>(end - p));
    // An incomplete message leaves p at its first byte, so it is read again from the start next
    // time. This works because the handlers act on the registry only after all their words have
    // arrived; acting earlier would apply an edit twice.
    if (step(attempt, atEnd, out) == Step::needMore) break;
    p = attempt.position();
  }
  return static_cast<std::size_t>(p - data);
}

// Integer and float edits, the bulk of a flood, taken without the general reader.
const std::uint8_t* EditorSession::numbers(const std::uint8_t* p, const std::uint8_t* end) {
  // One number edit is four words: code, type, id and value. Anything shorter or different is left
  // to step().
  while (end - p >= 16 && loadBig32(p) == static_cast<std::uint32_t>(kValue)) {
    std::uint32_t type = loadBig32(p + 4);
    // The comparison is unsigned, so a negative type word also counts as too large and leaves the
    // loop.
    if (type > static_cast<std::uint32_t>(kTypeFloat)) break;
    int id = static_cast<int>(loadBig32(p + 8));
    std::uint32_t word = loadBig32(p + 12);
    if (type == static_cast<std::uint32_t>(kTypeFloat)) registry_.applyFloat(id, floatOfBits(word));
    else registry_.applyInteger(static_cast<std::int32_t>(type), id, static_cast<int>(word));
    p += 16;
  }
  return p;
}

EditorSession::Step EditorSession::step(Reader& in, bool atEnd, Writer& out) {
  if (call_ && call_->asking) return answer(in, atEnd, out);
  return message(in, out);
}

EditorSession::Step EditorSession::message(Reader& in, Writer& out) {
  std::int32_t code = in.getInt();
  if (in.isShort()) return Step::needMore;
  switch (code) {
    case kValue: return value(in);
    case kGenAge: {
      int id = in.getInt();
      if (in.isShort()) return Step::needMore;
      if (!registry_.describeView(id, out)) registry_.error("view asked for unknown object " + std::to_string(id));
      return Step::taken;
    }
    case kFetchValue: {
      std::int32_t type = in.getInt();
      int id = in.getInt();
      if (in.isShort()) return Step::needMore;
      registry_.answerFetch(type, id, out);
      return Step::taken;
    }
    case kFetchGroups: {
      int request = in.getInt();
      if (in.isShort()) return Step::needMore;
      registry_.describeDeferred(request, out);
      return Step::taken;
    }
    case kCall: {
      int id = in.getInt();
      if (in.isShort()) return Step::needMore;
      registry_.pressPlain(id);
      return Step::taken;
    }
    case kCallWait: {
      int id = in.getInt();
      if (in.isShort()) return Step::needMore;
      startCall(id, out);
      return Step::taken;
    }
    case kNodeListClosed: return Step::taken;
    case kCloseDown:
      // Set before close(), which then records no error for an orderly end.
      saidGoodbye_ = true;
      close("the server closed the editor");
      return Step::taken;
    default:
      // Only the code word is consumed, so reading resumes at the word after it.
      registry_.error("unknown message " + std::to_string(code) + " from the server; dropped");
      return Step::taken;
  }
}

// The first two words are the element's type and id for every element the game describes,
// the reply words of bit groups and option lists included.
EditorSession::Step EditorSession::value(Reader& in) {
  std::int32_t type = in.getInt();
  if (in.isShort()) return Step::needMore;
  switch (type) {
    case kTypeByte:
    case kTypeShort:
    case kTypeInt:
    case kTypeBits:
    case kTypeOption: {
      int id = in.getInt();
      std::int32_t word = in.getInt();
      // Asked once after both reads, so neither value may be used above this line.
      if (in.isShort()) return Step::needMore;
      if (type == kTypeBits) registry_.applyBits(id, static_cast<std::uint32_t>(word));
      else if (type == kTypeOption) registry_.applyOption(id, word);
      else registry_.applyInteger(type, id, word);
      return Step::taken;
    }
    case kTypeFloat: {
      int id = in.getInt();
      float f = in.getFloat();
      if (in.isShort()) return Step::needMore;
      registry_.applyFloat(id, f);
      return Step::taken;
    }
    case kTypeColour: {
      int id = in.getInt();
      std::int32_t channels[4];
      for (std::int32_t& c : channels) c = in.getInt();
      if (in.isShort()) return Step::needMore;
      registry_.applyColour(id, channels);
      return Step::taken;
    }
    case kTypeText: {
      int id = in.getInt();
      std::string text = in.getString();
      // Tested before shortness, so an impossible size ends the connection and does not wait for
      // bytes that may never come.
      if (in.isBroken()) {
        close("a text of a size no text has came from the server; the connection cannot be followed");
        return Step::taken;
      }
      if (in.isShort()) return Step::needMore;
      registry_.applyText(id, text);
      return Step::taken;
    }
    default:
      // Words of an unknown type have no known length: only the type word goes.
      registry_.error("value of unknown type " + std::to_string(type) + " from the server; dropped");
      return Step::taken;
  }
}

// A file question is answered with a path (its count, then its bytes) or 0. Edits made in
// the editor meanwhile may come first; a path's bytes hold no zero byte, while the word after
// a message code is a type or an id this library gave, whose top byte is zero.
EditorSession::Step EditorSession::answer(Reader& in, bool atEnd, Writer& out) {
  // Looks ahead on a copy, so the reader passed in still stands at the first word if this turns
  // out to be a message.
  Reader peek = in;
  std::int32_t word = peek.getInt();
  if (peek.isShort()) return Step::needMore;
  if (isServerCode(word)) {
    // The next four bytes settle a doubtful word. After 203, the bytes 00 00 00 02 mean an edit,
    // while four letters mean a path of 203 bytes. At the end of the stream nothing more will
    // come, and fewer than four bytes cannot complete a path that long, so the word is taken as a
    // message.
    if (peek.left() < 4 && !atEnd) return Step::needMore;
    if (peek.left() < 4 || holdsZeroByte(peek.position())) return message(in, out);
  }
  if (word < 0 || word > kMaxStringBytes) {
    close("the answer to a file question is no path; the connection cannot be followed");
    return Step::taken;
  }
  // Stays empty for the word 0, which tells the asking function that the question was cancelled.
  std::optional<std::string> path;
  if (word > 0) {
    if (peek.left() < static_cast<std::size_t>(word)) return Step::needMore;
    // Starts again from the count, because getString reads it together with the bytes.
    Reader text = in;
    path = text.getString();
    peek = text;
  }
  in = peek;
  // Set anew because the Writer belongs to this call of process(), not to the one that started the
  // waiting call.
  call_->out = &out;
  registry_.deliverAnswer(*call_, path);
  endCallIfDone(out);
  return Step::taken;
}

// The server waits for the end of every waiting call, so even one it should not have made
// is ended.
void EditorSession::startCall(int id, Writer& out) {
  // One waiting call at a time: the second gets its end code at once, and the first keeps its
  // state and its open question.
  if (call_) {
    registry_.error("a waiting call came while another runs; ended at once");
    out.putInt(kEnd);
    return;
  }
  call_ = std::make_unique<CallState>();
  call_->registry = &registry_;
  call_->out = &out;
  // The result is not needed: for a refused element the call has asked nothing, so the next line
  // ends it.
  registry_.pressWaiting(id, *call_);
  endCallIfDone(out);
}

void EditorSession::endCallIfDone(Writer& out) {
  // A handler that has asked a file question keeps the call open; it ends after an answer whose
  // function asks nothing further.
  if (!call_ || call_->asking) return;
  if (call_->regenerate) out.putInt(kRegenerate);
  if (call_->refresh) out.putInt(kRefresh);
  // The end code comes last, after any regenerate or refresh request made during the call.
  out.putInt(kEnd);
  call_.reset();
}

void EditorSession::sayGoodbye(Writer& out) {
  // A call still open is ended first, as the server is waiting for its end code.
  if (call_) out.putInt(kEnd);
  call_.reset();
  out.putInt(kCloseDown);
}

void EditorSession::close(const std::string& why) {
  // Stops the loop in process(); bytes after this point are not read.
  closed_ = true;
  if (!saidGoodbye_) registry_.error(why);
}

}  // namespace tweaklink::detail
