// Animated values of a material: play settings and key tracks. Nothing is evaluated here;
// the tracks only carry their frame count and keys to the host's records.
#pragma once

#include <cstdint>
#include <type_traits>

#include "meshgate/kmbinput.h"

class AnimFrameInfo {
 public:
  ChunkTag tag;
  uint8_t playMode = 0;
  uint16_t frameTotal = 0;
  float frame = 0;
  float speed = 0;
  int16_t unused[3] = {};

  void read(KmbInput& in);
};

// The header layouts the tracks come in; they differ only in the fields nobody uses.
enum class TrackLayout { RgbU8, U8, RgbS10, S10, F32Scale, F32Rotation, F32Translation };

template <class Key>
class KeyTrack {
 public:
  ChunkTag tag;
  uint16_t frameCount = 0;
  int keyCount = 0;
  Key* keys = nullptr;  // handed to the host, never released

  void read(KmbInput& in, TrackLayout layout);
};

using RgbKeyTrackU8 = KeyTrack<RZNRgbKeyU8>;
using KeyTrackU8 = KeyTrack<RZNKeyU8>;
using RgbKeyTrackS10 = KeyTrack<RZNRgbKeyS10>;
using KeyTrackS10 = KeyTrack<RZNKeyS10>;
using KeyTrackF32 = KeyTrack<RZNXyzKeyF32>;

void readTrackHeader(KmbInput& in, TrackLayout layout, ChunkTag& tag, uint16_t& frameCount);

template <class Key>
void KeyTrack<Key>::read(KmbInput& in, TrackLayout layout) {
  readTrackHeader(in, layout, tag, frameCount);
  keyCount = in.integer();
  using Info = std::remove_cvref_t<decltype(Key{}.channel[0])>;
  if (keyCount == 0 || !in.fits(keyCount, 2 + Key::kChannels * Info::kFileBytes)) {
    if (!in.ok()) keyCount = 0;
    return;
  }
  keys = new Key[keyCount];
  for (int k = 0; k < keyCount && in.ok(); ++k) {
    keys[k].frame = in.sshort();
    for (int c = 0; c < Key::kChannels; ++c) in.key(keys[k].channel[c]);
  }
}
