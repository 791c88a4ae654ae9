// Tokens of a text stream: runs of non-blank characters, or a double-quoted text
// without its quotes. "#" or "//" at the start of a token comments out the rest of the line.
#pragma once

#include <string>

class Stream;

class CmdStream {
 public:
  explicit CmdStream(Stream* stream);
  // Out of line, so the token buffers go back to the allocator that made them whoever deletes.
  ~CmdStream();
  CmdStream(const CmdStream&) = delete;
  CmdStream& operator=(const CmdStream&) = delete;

  // Moves to the next token and returns it ("" when none is left). The argument is
  // kept for the host's callers, which always pass true.
  const char* getToken(bool advance);
  bool isToken(const char* text) const;
  const char* currentToken() const { return current_.c_str(); }
  // True when no token is left.
  bool endOfCmds() const { return !hasNext_; }
  // True when the next token is "}".
  bool endOfSection() const { return hasNext_ && next_ == "}"; }

 private:
  bool scan(std::string& into);
  bool scanNext();

  Stream* stream_;
  // A stream made in a heap is never deleted (heap blocks are not released one by one), so
  // its token buffers are kept for good with it, and the leak checker is told so.
  bool keptInHeap_;
  std::string current_;
  std::string next_;
  bool hasNext_ = false;
};
