// A text over a caller's buffer of fixed capacity (terminating zero included).
#pragma once

class String {
 public:
  String();
  String(char* buffer, int capacity);
  // A read-only view of a text, for passing texts to streams.
  String(const char* text);  // NOLINT: converting on purpose

  // Copies `text` into the buffer, cut to what fits.
  void init(const char* text);

  const char* text() const { return buffer_ ? buffer_ : ""; }
  char* buffer() { return buffer_; }
  int capacity() const { return capacity_; }
  int length() const;

 private:
  char* buffer_ = nullptr;
  int capacity_ = 0;
};

class StdSystem {
 public:
  // A copy on the C heap, released with GlobalFree (or never).
  static char* stringDup(const char* text);
};
