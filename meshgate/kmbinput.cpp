/*
 * Reads go through need, which checks the request against the length taken at construction and
 * advances the position before the stream is touched. A request that does not fit sets failed,
 * which nothing here clears, so just the first fault is printed. Callers can therefore read
 * several fields in a row and test ok once afterwards.
 */
#include "meshgate/kmbinput.h"

#include "frame/unit.h"

KIT_UNIT("filtKmbParser", nullptr, 0);

KmbInput::KmbInput(RandomAccessStream& s) : stream(s), at(s.getPosition()), length(s.getLength()) {}

bool KmbInput::need(int64_t bytes) {
  if (failed) return false;
  if (length - at >= bytes && !stream.failed()) {
    at += bytes;
    return true;
  }
  unitPrint("unexpected end of file at offset %lld\n", static_cast<long long>(at));
  failed = true;
  return false;
}

bool KmbInput::fits(int64_t count, int64_t bytesEach) {
  if (failed) return false;
  // Dividing what is left avoids the overflow that count * bytesEach could cause: with 100 bytes
  // left and 30 for each record, 3 fit and 4 end the input.
  if (count >= 0 && (count == 0 || count <= (length - at) / bytesEach)) return true;
  unitPrint("count %lld at offset %lld does not fit in the file\n", static_cast<long long>(count),
            static_cast<long long>(at));
  failed = true;
  return false;
}

uint8_t KmbInput::byte() { return need(1) ? stream.readByte() : 0; }
uint16_t KmbInput::ushort() { return need(2) ? static_cast<uint16_t>(stream.readShort()) : 0; }
int16_t KmbInput::sshort() { return need(2) ? stream.readShort() : 0; }
int KmbInput::integer() { return need(4) ? stream.readInt() : 0; }
float KmbInput::real() { return need(4) ? stream.readFloat() : 0.0f; }

void KmbInput::raw(void* into, int count) {
  if (count <= 0) return;
  // Blocks may come uncleared, so what a read leaves is zeroed here whatever the stream does.
  if (need(count)) {
    stream.readBytes(into, count);
    if (!stream.failed()) return;
  }
  auto* bytes = static_cast<uint8_t*>(into);
  for (int i = 0; i < count; ++i) bytes[i] = 0;
}

void KmbInput::text(char* into, int count) {
  raw(into, count);
  into[count] = 0;
}

// Works in buffer-sized pieces, so 10000 bytes go as 4096, 4096 and 1808; a zero or negative count
// reads nothing.
void KmbInput::skip(int64_t count) {
  // A fixed buffer: the heap the import runs on never takes blocks back.
  uint8_t sink[4096];
  while (count > 0 && ok()) {
    int n = count < static_cast<int64_t>(sizeof sink) ? static_cast<int>(count) : static_cast<int>(sizeof sink);
    raw(sink, n);
    count -= n;
  }
}

// After a failure the target keeps its old value, unlike the scalar reads, which return zero.
void KmbInput::colour(Colour& into) {
  if (need(Colour::kFileBytes)) into.read(stream);
}

void KmbInput::shortColour(ShortColour& into) {
  if (need(ShortColour::kFileBytes)) into.read(stream);
}

void KmbInput::vector(Vector3f& into) {
  if (need(12)) into.read(stream);
}
