/*
 * Reads play settings and track headers field by field; a track header hands back only its tag and
 * frame count, and its other fields are read just to bring the stream to the key count that
 * KeyTrack::read takes next.
 */
#include "meshgate/kmbanimframe.h"

#include "frame/unit.h"

KIT_UNIT("kmbAnimFrame", nullptr, 0);

void AnimFrameInfo::read(KmbInput& in) {
  tag.read(in);
  playMode = in.byte();
  frameTotal = in.ushort();
  frame = in.real();
  speed = in.real();
  for (int16_t& value : unused) value = in.sshort();
  if (!in.ok()) return;
  unitPrint("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! playMode = %d : [%.1f / %d] frames at speed %f\n", playMode,
            frame, frameTotal, speed);
}

void readTrackHeader(KmbInput& in, TrackLayout layout, ChunkTag& tag, uint16_t& frameCount) {
  tag.read(in);
  in.sshort();
  // Stored one short, so a stored -1 means no frames.
  frameCount = static_cast<uint16_t>(in.sshort() + 1);
  // The layouts differ in length: S10 passes over 3 bytes here and RgbS10 over 7, so a wrong
  // layout would shift every read after it.
  switch (layout) {
    case TrackLayout::RgbU8:
      for (int i = 0; i < 4; ++i) in.byte();
      break;
    case TrackLayout::U8:
      in.byte();
      in.byte();
      break;
    case TrackLayout::RgbS10:
      in.byte();
      for (int i = 0; i < 3; ++i) in.sshort();
      break;
    case TrackLayout::S10:
      in.byte();
      in.sshort();
      break;
    case TrackLayout::F32Scale:
    case TrackLayout::F32Translation:
      in.byte();
      in.real();
      in.real();
      break;
    case TrackLayout::F32Rotation:
      in.byte();
      in.real();
      break;
  }
}
