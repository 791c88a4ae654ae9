// Checked reads of a KMB file. A valid file never reads past its end, so the first read
// that would, or a count that cannot fit in what is left, prints one line and marks the
// input failed; from then on reads give zeros and the readers stop at their next check.
#pragma once

#include <cstdint>

#include "hostkit/model.h"
#include "hostkit/stream.h"

class KmbInput {
 public:
  explicit KmbInput(RandomAccessStream& stream);

  RandomAccessStream& stream;

  bool ok() const { return !failed; }
  // Where the next read starts. Kept here rather than asked of the stream for every field.
  int position() const { return static_cast<int>(at); }

  uint8_t byte();
  uint16_t ushort();
  int16_t sshort();
  int integer();
  float real();
  // `count` bytes into `into`; zeros when the file ends first.
  void raw(void* into, int count);
  // A text field of `count` bytes into a buffer of count + 1, which always ends in zero.
  void text(char* into, int count);
  // Reads and drops `count` bytes.
  void skip(int64_t count);
  // What is left of a chunk of `size` bytes that began at `start`; negative when its
  // blocks ran past it. Wide, since a corrupt size can be anything.
  int64_t restOf(int size, int start) const { return int64_t{size} - (at - start); }
  void colour(Colour& into);
  void shortColour(ShortColour& into);
  void vector(Vector3f& into);
  template <class Info>
  void key(Info& into) {
    if (need(Info::kFileBytes)) into.read(stream);
  }

  // True when `count` records of at least `bytesEach` bytes fit in the rest of the file;
  // otherwise ends the input.
  bool fits(int64_t count, int64_t bytesEach);

 private:
  // True when `bytes` more can be read, and counts them as read.
  bool need(int64_t bytes);
  int64_t at;
  int64_t length;
  bool failed = false;
};

// A record's four-byte tag, kept with a terminating zero so it prints as a text.
class ChunkTag {
 public:
  char text[5] = {};
  void read(KmbInput& in) { in.raw(text, 4); }
};
