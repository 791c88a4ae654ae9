#include "hostkit/cmdstream.h"

#include <cstring>

#include "hostkit/stream.h"

namespace {
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0; }
}

CmdStream::CmdStream(Stream* stream) : stream_(stream) { hasNext_ = scan(next_); }

CmdStream::~CmdStream() = default;

// Inline so that the per-character calls inline within this unit: a -fPIC library may
// not inline its exported functions into each other otherwise.
inline int CmdStream::peek() {
  if (lookahead_ == -2) lookahead_ = stream_ ? stream_->nextChar() : -1;
  return lookahead_;
}

inline int CmdStream::take() {
  int c = peek();
  lookahead_ = -2;
  return c;
}

bool CmdStream::scan(std::string& into) {
  into.clear();
  for (;;) {
    while (peek() >= 0 && isBlank(peek())) take();
    if (peek() < 0) return false;
    if (peek() == '"') {
      take();
      for (int c = take(); c >= 0 && c != '"'; c = take()) into.push_back(static_cast<char>(c));
      return true;
    }
    while (peek() >= 0 && !isBlank(peek())) into.push_back(static_cast<char>(take()));
    if (into[0] == '#' || into.starts_with("//")) {
      into.clear();
      int c = peek();
      while (c >= 0 && c != '\n') {
        take();
        c = peek();
      }
      continue;
    }
    return true;
  }
}

const char* CmdStream::getToken(bool) {
  if (!hasNext_) {
    current_.clear();
    return current_.c_str();
  }
  current_.swap(next_);
  hasNext_ = scan(next_);
  return current_.c_str();
}

bool CmdStream::isToken(const char* text) const { return text && current_ == text; }
