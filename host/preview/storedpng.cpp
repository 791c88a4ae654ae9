/*
 * Encodes a picture as PNG in stages, each building its whole result in memory: texels become
 * filter-prefixed rows, the rows a zlib stream of stored blocks, and that stream the payload of
 * one chunk. Chunks go to the caller's open FILE in order, framed by length and CRC. The only
 * state calls share is the CRC table, constant once built.
 */
#include "host/preview/storedpng.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace inspect {

namespace {

constexpr size_t kStoredBlockMax = 65535;  // a stored block's length is 16 bits

const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Bits run lowest first, so the polynomial is bit-reversed and c shifts right: n = 128
      // reaches 1 after seven shifts and ends as 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) c = crcTable()[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const std::string& bytes) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kRun = 5552;  // the most bytes before the sums can overflow 32 bits
  uint32_t a = 1, b = 0;
  for (size_t at = 0; at < bytes.size(); at += kRun) {
    size_t end = std::min(bytes.size(), at + kRun);
    for (size_t i = at; i < end; ++i) {
      // Without the cast, a byte above 127 would be subtracted where char is signed.
      a += static_cast<unsigned char>(bytes[i]);
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

void putBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

void putLittle16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}

// Each row is its filter byte (none) and its texels.
std::string scanlines(const gx::Picture& picture) {
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  std::string raw;
  raw.reserve(static_cast<size_t>(picture.height) * (rowBytes + 1));
  const auto* texels = reinterpret_cast<const char*>(picture.texels.data());
  for (int y = 0; y < picture.height; ++y) {
    raw += '\0';
    raw.append(texels + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  return raw;
}

// A zlib stream of stored blocks: header, blocks (final bit on the last), Adler-32.
std::string storedZlib(const std::string& raw) {
  std::string out = "\x78\x01";
  size_t at = 0;
  // Tested at the bottom so that empty input still gets its one final block; 70000 bytes give a
  // block of 65535 flagged 0 and one of 4465 flagged 1.
  do {
    size_t length = std::min(kStoredBlockMax, raw.size() - at);
    out += static_cast<char>(at + length == raw.size() ? 1 : 0);
    putLittle16(out, static_cast<uint32_t>(length));
    putLittle16(out, static_cast<uint32_t>(~length & 0xFFFF));
    out.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  putBig32(out, adler32(raw));
  return out;
}

bool writeChunk(FILE* file, const char* type, const std::string& data) {
  // The CRC covers the type and the data but not the length, so those two are joined first.
  std::string typed = std::string(type, 4) + data;
  std::string framed;
  putBig32(framed, static_cast<uint32_t>(data.size()));
  framed += typed;
  putBig32(framed, crc32(typed));
  return std::fwrite(framed.data(), 1, framed.size(), file) == framed.size();
}

}  // namespace

bool writeStoredPng(FILE* file, const gx::Picture& picture) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  std::string header;
  putBig32(header, static_cast<uint32_t>(picture.width));
  putBig32(header, static_cast<uint32_t>(picture.height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter method, not interlaced
  // Stops at the first failed write, leaving a partial file; closing it, and noticing errors that
  // buffering delays until then, stays with the caller.
  return std::fwrite(kSignature, 1, 8, file) == 8 && writeChunk(file, "IHDR", header) &&
         writeChunk(file, "IDAT", storedZlib(scanlines(picture))) && writeChunk(file, "IEND", "");
}

}  // namespace inspect
