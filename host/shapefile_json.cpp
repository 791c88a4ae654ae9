#include "host/shapefile_json.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <nlohmann/json.hpp>

namespace {

constexpr size_t kIndent = 2;
constexpr size_t kDrainBytes = size_t{1} << 20;

}  // namespace

// Shapes repeat their numbers (shared corners, default values): the texts of recently
// written numbers are kept by their bits, so most numbers are copied rather than formatted.
class PrettyJson::NumberTexts {
 public:
  template <class Format>
  std::string_view get(double value, Format format) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    Entry& e = entries_[(bits * 0x9e3779b97f4a7c15ull) >> (64 - kBits)];
    if (e.length == 0 || e.bits != bits) {
      e.bits = bits;
      e.length = static_cast<uint8_t>(format(value, e.text) - e.text);
    }
    return {e.text, e.length};
  }

 private:
  static constexpr int kBits = 12;
  struct Entry {
    uint64_t bits = 0;
    uint8_t length = 0;
    char text[31];
  };
  Entry entries_[size_t{1} << kBits];
};

namespace {

// As nlohmann::json writes a number_float: the shortest text that reads back the same
// double, "null" for what JSON cannot hold.
char* formatReal(double value, char* into) {
  if (!std::isfinite(value)) {
    std::memcpy(into, "null", 4);
    return into + 4;
  }
  return nlohmann::detail::to_chars(into, into + 30, value);
}

bool plainText(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

}  // namespace

PrettyJson::PrettyJson() = default;
PrettyJson::PrettyJson(int fd) : fd_(fd) { grow(kDrainBytes + 4096); }
PrettyJson::~PrettyJson() { std::free(buffer_); }

void PrettyJson::grow(size_t n) {
  size_t capacity = std::max(capacity_ * 2, std::max<size_t>(used_ + n, 4096));
  auto* bigger = static_cast<char*>(std::realloc(buffer_, capacity));
  if (!bigger) throw std::bad_alloc();
  buffer_ = bigger;
  capacity_ = capacity;
}

void PrettyJson::drainIfFull() {
  if (fd_ >= 0 && used_ >= kDrainBytes) writeOut();
}

void PrettyJson::writeOut() {
  size_t done = 0;
  while (!failed_ && done < used_) {
    ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed_ = true;
    else done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void PrettyJson::newline(size_t depth) {
  size_t spaces = depth * kIndent;
  char* at = room(1 + spaces);
  *at = '\n';
  std::memset(at + 1, ' ', spaces);
  used_ += 1 + spaces;
}

// An array's elements and an object's keys start a line of their own, after a comma
// unless they come first.
void PrettyJson::beforeValue() {
  drainIfFull();
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) put(',');
  level.empty = false;
  newline(levels_.size());
}

void PrettyJson::key(std::string_view name) {
  beforeValue();
  if (!plainText(name)) {
    quoted(name);
    put(": ");
  } else {
    // The common case, a name of the schema, in one copy.
    char* at = room(name.size() + 4);
    at[0] = '"';
    std::memcpy(at + 1, name.data(), name.size());
    std::memcpy(at + 1 + name.size(), "\": ", 3);
    used_ += name.size() + 4;
  }
  afterKey_ = true;
}

void PrettyJson::open(char bracket) {
  beforeValue();
  put(bracket);
  levels_.push_back(Level{});
}

void PrettyJson::close(char bracket) {
  bool wasEmpty = levels_.back().empty;
  levels_.pop_back();
  if (!wasEmpty) newline(levels_.size());
  put(bracket);
}

void PrettyJson::null() {
  beforeValue();
  put("null");
}

void PrettyJson::string(std::string_view text) {
  beforeValue();
  quoted(text);
}

void PrettyJson::quoted(std::string_view text) {
  if (plainText(text)) {
    char* at = room(text.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
    used_ += text.size() + 2;
    return;
  }
  // Escapes and UTF-8 repair exactly as the library does them.
  std::string escaped;
  nlohmann::detail::serializer<nlohmann::json> writer(nlohmann::detail::output_adapter<char>(escaped), ' ',
                                                      nlohmann::json::error_handler_t::replace);
  writer.dump(nlohmann::json(std::string(text)), false, false, 0);
  put(escaped);
}

void PrettyJson::integer(int64_t value) {
  beforeValue();
  char* at = room(24);
  used_ += static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

void PrettyJson::unsignedInteger(uint64_t value) {
  beforeValue();
  char* at = room(24);
  used_ += static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

void PrettyJson::real(double value) {
  beforeValue();
  if (!numberTexts_) numberTexts_ = std::make_unique<NumberTexts>();
  put(numberTexts_->get(value, formatReal));
}

bool PrettyJson::finish() {
  put('\n');
  if (fd_ >= 0) writeOut();
  return !failed_;
}
