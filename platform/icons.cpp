// Icons embedded in modules as PNG files, found through the module's instance handle.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "core.h"
#include "icon_registry.h"
#include "png.h"

namespace kitwin {

namespace {

struct Registration {
  const void* address;
  int id;
  const unsigned char* png;
  size_t size;
};

struct IconObject {
  Image image;
};

std::vector<Registration>& registrations() {
  static std::vector<Registration> r;
  return r;
}

std::map<std::pair<HINSTANCE, int>, std::unique_ptr<IconObject>>& loaded() {
  static std::map<std::pair<HINSTANCE, int>, std::unique_ptr<IconObject>> l;
  return l;
}

// The loaded-library handle of the module that holds `address`: its link map, which is what
// dlopen returns for it.
void* moduleOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

IconObject* iconOf(HICON h) {
  for (auto& [key, icon] : loaded())
    if (reinterpret_cast<HICON>(icon.get()) == h) return icon.get();
  return nullptr;
}

}  // namespace

}  // namespace kitwin

using namespace kitwin;

extern "C" {

void KitRegisterIcon(const void* moduleAddress, int id, const unsigned char* png, size_t size) {
  registrations().push_back(Registration{moduleAddress, id, png, size});
}

void KitUnregisterIcons(const void* moduleAddress) {
  void* module = moduleOf(moduleAddress);
  auto& r = registrations();
  std::erase_if(r, [&](const Registration& x) { return moduleOf(x.address) == module; });
  // Loaded icons stay: their pixels were copied, and handles given out stay valid.
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  // No instance asks for one of the system's own icons, as on Windows; the layer has none.
  if (!IS_INTRESOURCE(name) || !instance) return nullptr;
  const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  auto key = std::make_pair(instance, id);
  if (auto it = loaded().find(key); it != loaded().end()) return reinterpret_cast<HICON>(it->second.get());
  for (const Registration& r : registrations()) {
    if (r.id != id || moduleOf(r.address) != instance) continue;
    std::optional<Image> image = decodePng(r.png, r.size);
    if (!image) {
      std::fprintf(stderr, "windows layer: icon %d is not a readable PNG\n", id);
      return nullptr;
    }
    auto icon = std::make_unique<IconObject>(IconObject{std::move(*image)});
    HICON h = reinterpret_cast<HICON>(icon.get());
    loaded()[key] = std::move(icon);
    return h;
  }
  return nullptr;
}

BOOL DestroyIcon(HICON) { return TRUE; }  // shared icons live as long as the process

}  // extern "C"

namespace kitwin {
// Drawing an icon needs a DC's target; gdi.cpp owns those, so it asks for the image here.
const Image* iconImage(HICON h) {
  IconObject* o = iconOf(h);
  return o ? &o->image : nullptr;
}
}  // namespace kitwin
