// The plug-in's own allocation operators: blocks come from the host's selected heap,
// zero-filled and never released one by one, or from the global allocator when no heap
// is selected. Compiled into every plug-in; the version script keeps them inside it.
// `new (uncleared) T[n]` skips the clearing, for a block its caller fills at once.
#include <windows.h>

#include <cstring>
#include <new>

#include "frame/unit.h"
#include "hostkit/system.h"

// A halt names the unit as it always has, wherever the file lives.
KIT_UNIT("sysNew", "hostkit/sysNew", 6);

namespace {

void* allocate(size_t bytes, bool clear = true) {
  int size = static_cast<int>(bytes);
  if (gsys.currentHeap < 0) {
    void* block = GlobalAlloc(GMEM_FIXED, bytes);
    if (!block) unitHalt("new[] %d failed", size);
    return block;
  }
  HeapStack* heap = gsys.getHeap(gsys.currentHeap);
  if (size == 0) unitPrint("trying to allocate %d bytes on heap\n", size);
  void* block = heap && bytes <= 0x7fffffff ? heap->push(size) : nullptr;
  if (!block) unitHalt("new[] %d failed in heap '%s'", size, heap ? heap->getName() : "?");
  if (clear) std::memset(block, 0, bytes);
  return block;
}

void* allocateAligned(size_t bytes, std::align_val_t alignment) {
  auto align = static_cast<uintptr_t>(alignment);
  auto address = reinterpret_cast<uintptr_t>(allocate(bytes + align));
  return reinterpret_cast<void*>((address + align - 1) & ~(align - 1));
}

void release(void* p) {
  // A heap block is left in place whatever heap is selected now; only blocks of the
  // global allocator go back to it.
  if (!p || gsys.currentHeap >= 0 || gsys.inAnyHeap(p)) return;
  GlobalFree(p);
}

}  // namespace

void* operator new(size_t bytes) { return allocate(bytes); }
void* operator new[](size_t bytes) { return allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new(size_t bytes, std::align_val_t a) { return allocateAligned(bytes, a); }
void* operator new[](size_t bytes, Uncleared) { return allocate(bytes, false); }
void* operator new[](size_t bytes, std::align_val_t a) { return allocateAligned(bytes, a); }

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, Uncleared) noexcept { release(p); }
// Aligned blocks keep no record of their start, so they are never released.
void operator delete(void*, std::align_val_t) noexcept {}
void operator delete[](void*, std::align_val_t) noexcept {}
void operator delete(void*, size_t, std::align_val_t) noexcept {}
void operator delete[](void*, size_t, std::align_val_t) noexcept {}
