// Icons a module carries in its image, registered by the source kit_embed_icons writes into
// it; LoadIcon with that module's instance handle finds them. Windows keeps icons as
// resources, so only the layer has these calls, and only that generated source uses them.
#pragma once

#include <cstddef>

extern "C" {

// Registers a PNG icon under `id` for the module that contains `moduleAddress`. The bytes
// must live as long as the module.
void KitRegisterIcon(const void* moduleAddress, int id, const unsigned char* png, size_t size);
void KitUnregisterIcons(const void* moduleAddress);
}
