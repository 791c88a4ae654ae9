// The tweak server's wire format: big-endian 32-bit integers and IEEE floats, strings as a
// count and their bytes, no framing around messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tweaklink::detail {

// Counts the server refuses are refused here as well: a string that large is a broken
// connection, not a text.
constexpr std::int32_t kMaxStringBytes = 1 << 20;

inline std::uint32_t loadBig32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

inline float floatOfBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline std::uint32_t bitsOfFloat(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Leaves bytes as they are when a buffer grows: received bytes overwrite them anyway, and
// clearing a read buffer before each receive would cost as much as the receive.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() noexcept = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Bytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Bytes waiting to be sent.
class Writer {
 public:
  Writer& putInt(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }
  Writer& putFloat(float value) { return putInt(static_cast<std::int32_t>(bitsOfFloat(value))); }
  Writer& putString(const std::string& text) {
    putInt(static_cast<std::int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  Writer& putBytes(const void* data, std::size_t size) {
    auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
  }

  const std::uint8_t* data() const { return bytes_.data() + sent_; }
  std::size_t size() const { return bytes_.size() - sent_; }
  bool empty() const { return size() == 0; }
  // Drops bytes from the front once they are sent.
  void consume(std::size_t count) {
    sent_ += count;
    if (sent_ == bytes_.size()) {
      bytes_.clear();
      sent_ = 0;
    }
  }
  void clear() {
    bytes_.clear();
    sent_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t sent_ = 0;
};

// Reads words from received bytes; a read past the end marks the reader short and yields
// zeros, so a message is taken only once all of it has arrived.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  std::int32_t getInt() {
    if (left() < 4) return shortBy();
    std::int32_t v = static_cast<std::int32_t>(loadBig32(p_));
    p_ += 4;
    return v;
  }
  float getFloat() { return floatOfBits(static_cast<std::uint32_t>(getInt())); }
  // A string of at most kMaxStringBytes; a larger or negative count marks the reader broken.
  std::string getString() {
    std::int32_t count = getInt();
    if (short_) return {};
    if (count < 0 || count > kMaxStringBytes) {
      broken_ = true;
      return {};
    }
    if (left() < static_cast<std::size_t>(count)) {
      short_ = true;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(count));
    p_ += count;
    return text;
  }

  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  const std::uint8_t* position() const { return p_; }
  bool isShort() const { return short_; }
  bool isBroken() const { return broken_; }

 private:
  std::int32_t shortBy() {
    short_ = true;
    return 0;
  }
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool short_ = false;
  bool broken_ = false;
};

}  // namespace tweaklink::detail
