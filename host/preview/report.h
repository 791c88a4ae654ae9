// report.json: what an import put into the shape, described for people and programs.
// docs/preview.md has its schema; kReportVersion changes whenever that does.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/preview/jmplisting.h"
#include "hostkit/shape.h"

namespace inspect {

using Json = nlohmann::ordered_json;

constexpr int kReportVersion = 1;
// A level is drawn only up to this many texels (4096 x 4096, four times the target's
// largest texture): the header's sizes are 16-bit each, and a few bytes of a file must not
// make gigabytes of transparent pictures, one such level on each drawing thread.
constexpr uint64_t kMaxPreviewTexels = uint64_t{1} << 24;

// Bytes of picture data describeKmb decodes, for a progress line.
uint64_t pictureBytes(const BaseShape& shape);
// Describes the textures and materials of a KMB import and writes the PNG of every level
// into `dir`/textures (which must exist), several textures at once. `decoded`, when
// given, hears of the bytes decoded so far, on the calling thread.
using Progressed = std::function<void(uint64_t bytes)>;
Json describeKmb(const BaseShape& shape, const std::filesystem::path& dir, const Progressed& decoded = {});

// Describes the attribute fields and triangles of a JMP import. `console` holds the lines
// the filter printed.
Json describeJmp(const BaseShape& shape, const JmpListing& listing, const std::vector<std::string>& console);

// The report's text: names from files are raw bytes, written as U+FFFD where not UTF-8.
std::string reportText(const Json& report);

}  // namespace inspect
