// Screenshots on Windows: the window's pixels are copied from its window DC into a DIB
// section and written as PNG. The PNG writer needs no zlib: deflate's stored blocks.
#include "capture.h"

#include <kitwin.h>

#include <cstdio>
#include <map>

namespace kitwin32 {

namespace {

// Table-driven CRC-32, low bit first. The value is inverted on entry and on exit, so an earlier
// result passed as `crc` continues the sum over further bytes.
uint32_t crcOf(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Adler-32, the checksum that ends a zlib stream. Reducing at each step keeps both sums below
// 65521; the single byte 1 gives a = 2, b = 2, so 0x00020002.
uint32_t adlerOf(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Most significant byte first, as PNG and the zlib trailer need: 0x01020304 is appended as 1, 2,
// 3, 4.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and data but not the
  // length.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crcOf(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks (at most 65535 bytes each).
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // The body runs once even for empty input, since a stream needs a final block.
  do {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    // The first byte marks the last block; the length and its complement follow, low byte first.
    // 70000 bytes make a block of 65535 marked 0 and one of 4465 marked 1.
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  put32(z, adlerOf(raw));
  return z;
}

// The size is mixed in so that equal pixels in another shape hash differently: 2 x 3 starts from
// 65, 3 x 2 from 96.
uint32_t hashOf(const Pixels& p) {
  uint32_t h = 2166136261u ^ static_cast<uint32_t>(p.width * 31 + p.height);
  for (uint32_t v : p.rows) h = (h ^ v) * 16777619u;
  return h;
}

}  // namespace

Pixels captureWindow(HWND window) {
  Pixels pixels;
  RECT r{};
  if (!IsWindow(window) || !GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return pixels;
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The window DC has its origin at the outer top left corner, matching the size taken from
  // GetWindowRect.
  HDC source = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && memory) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, w, h, source, 0, 0, SRCCOPY)) {
      // GDI may batch calls, so the copy must be finished before the bits are read directly.
      GdiFlush();
      const auto* p = static_cast<const uint32_t*>(bits);
      pixels.width = w;
      pixels.height = h;
      // Rows of 32-bit pixels need no padding, so the bitmap is one run of w * h values.
      pixels.rows.assign(p, p + static_cast<size_t>(w) * h);
      // The top byte is not colour; clearing it keeps the 0x00RRGGBB form and keeps stray values
      // out of the change hash.
      for (uint32_t& v : pixels.rows) v &= 0x00FFFFFF;
    }
    // A bitmap must be out of the DC before it can be deleted.
    SelectObject(memory, previous);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

// An empty capture is refused here, before any file is created. Each row becomes a filter byte and
// three bytes a pixel, so a 2 x 2 image gives 14 raw bytes.
bool writePng(const Pixels& pixels, const char* path) {
  if (pixels.width <= 0 || pixels.height <= 0 || !path) return false;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(pixels.height) * (1 + 3 * static_cast<size_t>(pixels.width)));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < pixels.width; ++x) {
      uint32_t v = pixels.rows[static_cast<size_t>(y) * pixels.width + x];
      raw.push_back(static_cast<uint8_t>(v >> 16));
      raw.push_back(static_cast<uint8_t>(v >> 8));
      raw.push_back(static_cast<uint8_t>(v));
    }
  }
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(pixels.width));
  put32(header, static_cast<uint32_t>(pixels.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", storedZlib(raw));
  chunk(png, "IEND", {});
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // The close comes first in the condition so that it happens even after a short write; buffered
  // data may also fail only at this point.
  return std::fclose(file) == 0 && ok;
}

}  // namespace kitwin32

using namespace kitwin32;

extern "C" {

BOOL KitSaveWindowPng(HWND window, const char* path) { return writePng(captureWindow(window), path) ? TRUE : FALSE; }

// Counts differences between calls, not repaints: each call captures the whole window and compares
// its hash with the last one, so two changes between calls add one.
unsigned KitWindowChangeCount(HWND window) {
  struct Seen {
    uint32_t hash = 0;
    unsigned changes = 0;
  };
  static std::map<HWND, Seen> seen;
  Seen& s = seen[window];
  uint32_t hash = hashOf(captureWindow(window));
  // The zero test makes the first call return 1 whatever the hash is, even if it equals the
  // initial 0.
  if (hash != s.hash || s.changes == 0) {
    s.hash = hash;
    ++s.changes;
  }
  return s.changes;
}

}  // extern "C"
