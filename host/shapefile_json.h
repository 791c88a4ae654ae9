// JSON text written as it is walked, in the layout of nlohmann::json's dump(2) with
// invalid UTF-8 replaced by U+FFFD: the same bytes as building the document and dumping
// it, without the document. Keys are written in the order the caller gives; a caller
// that matches a dumped document gives them sorted, as the document's map keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class PrettyJson {
 public:
  // Into a text kept in memory.
  PrettyJson();
  // Into an open file descriptor, in large writes; finish() writes the rest.
  explicit PrettyJson(int fd);
  ~PrettyJson();
  PrettyJson(const PrettyJson&) = delete;
  PrettyJson& operator=(const PrettyJson&) = delete;

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  // The next member's key; its value follows.
  void key(std::string_view name);

  void null();
  void string(std::string_view text);
  template <class T>
  void number(T value) {
    if constexpr (std::is_floating_point_v<T>) {
      real(static_cast<double>(value));
    } else if constexpr (std::is_signed_v<T>) {
      integer(static_cast<int64_t>(value));
    } else {
      unsignedInteger(static_cast<uint64_t>(value));
    }
  }
  // An array of numbers.
  template <class T>
  void numbers(const T* values, size_t count) {
    beginArray();
    for (size_t i = 0; i < count; ++i) number(values[i]);
    endArray();
  }

  // The document ends with a line break, as the result files do. For a file: writes what
  // is buffered; false when any write failed.
  bool finish();
  // The text so far (memory only).
  std::string_view text() const { return {buffer_, used_}; }

 private:
  struct Level {
    bool empty = true;
  };
  void open(char bracket);
  void close(char bracket);
  void beforeValue();
  void newline(size_t depth);
  void integer(int64_t value);
  void unsignedInteger(uint64_t value);
  void real(double value);
  void quoted(std::string_view text);
  void drainIfFull();
  void writeOut();
  // Room for `n` more bytes.
  char* room(size_t n) {
    if (capacity_ - used_ < n) grow(n);
    return buffer_ + used_;
  }
  void put(char c) { *room(1) = c, ++used_; }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  void grow(size_t n);

  class NumberTexts;
  std::unique_ptr<NumberTexts> numberTexts_;
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  int fd_ = -1;
  bool failed_ = false;
  bool afterKey_ = false;
  std::vector<Level> levels_;
};
