// Presets: the values of objects' views in the editor's preset file, read into the game's
// variables and written from them.
#pragma once

#include <string>
#include <vector>

#include "tweaklink/registry.h"

namespace tweaklink::detail {

// Applies the preset at `path` to `objects`. With `byObject`, an entry that names its object
// goes to that object only; otherwise every object whose view has the entry's place takes it.
bool loadPreset(Registry& registry, const std::string& path, const std::vector<int>& objects, bool byObject);
// Writes the current values of `objects` under the view name `viewName`.
bool savePreset(Registry& registry, const std::string& path, const std::vector<int>& objects,
                const std::string& viewName);

// Names and texts as the file keeps them: the wire's texts are Latin-1 bytes, the file is UTF-8.
std::string latin1ToUtf8(const std::string& text);
// Characters beyond Latin-1 become '?'.
std::string utf8ToLatin1(const std::string& text);

}  // namespace tweaklink::detail
