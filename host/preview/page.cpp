/*
 * Builds one HTML string from a JSON report by plain concatenation. The report's kind picks one of
 * two bodies: texture cards, viewers and a material table, or bar charts of field values with
 * missing triangles and warnings. Small helpers turn JSON values into escaped markup and are
 * shared by both. Const JSON lookups here do not create absent keys, so the report has to carry
 * the keys that are read without a contains() or value() check.
 */
#include "host/preview/page.h"

#include <algorithm>
#include <cstdio>

namespace inspect {

namespace {

// A viewer stays hidden until the address fragment names its id; the :target rule then shows it
// over the page, so opening a picture needs no script.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 sans-serif; margin: 0 auto; padding: 12px 20px; max-width: 1800px; color: #222; }
h1 { font-size: 20px; } h2 { font-size: 17px; margin-top: 28px; }
.totals span { margin-right: 16px; }
.checker { background-color: #fff;
  background-image: linear-gradient(45deg, #ccc 25%, transparent 25%, transparent 75%, #ccc 75%),
                    linear-gradient(45deg, #ccc 25%, transparent 25%, transparent 75%, #ccc 75%);
  background-size: 16px 16px; background-position: 0 0, 8px 8px; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: 12px; }
.card { border: 1px solid #bbb; border-radius: 4px; padding: 6px; text-decoration: none; color: inherit; }
.card .thumb { height: 128px; display: flex; align-items: center; justify-content: center; }
.thumb img { width: 100%; height: 128px; object-fit: contain; image-rendering: pixelated; }
.card .name { font-weight: bold; overflow-wrap: anywhere; }
.none { color: #a00; font-size: 12px; padding: 4px; text-align: center; }
.viewer { display: none; position: fixed; inset: 0; background: rgba(0, 0, 0, 0.75); overflow: auto; z-index: 2; }
.viewer:target { display: block; }
.viewer .panel { background: #fff; margin: 24px auto; padding: 12px; max-width: 95vw; width: max-content; }
.viewer .level { display: inline-block; vertical-align: top; margin: 6px; }
.viewer img { image-rendering: pixelated; display: block; }
table { border-collapse: collapse; } td, th { border: 1px solid #ccc; padding: 4px 6px; vertical-align: top; text-align: left; }
.layers img { width: 48px; height: 48px; object-fit: contain; image-rendering: pixelated; }
.swatch { display: inline-block; width: 14px; height: 14px; border: 1px solid #888; vertical-align: middle; }
.warn { color: #a00; white-space: pre-wrap; font-family: monospace; }
svg text { font: 12px sans-serif; }
)";

// Marks the page with how many of its pictures decoded, and logs each that did not.
constexpr const char* kPictureCheck = R"(
window.addEventListener('load', function () {
  var broken = 0, pictures = document.images;
  for (var i = 0; i < pictures.length; ++i) {
    if (!(pictures[i].complete && pictures[i].naturalWidth > 0)) { ++broken; console.error('picture did not decode: ' + pictures[i].getAttribute('src')); }
  }
  document.body.setAttribute('data-pictures', pictures.length);
  document.body.setAttribute('data-broken-pictures', broken);
});
)";

// Both kinds of quote are replaced too, so the result fits inside attribute values as well as
// between tags.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Texts from the report: names may hold bytes that are not UTF-8.
std::string text(const Json& value) {
  // Strings are taken without JSON quotes. Other values are printed as compact JSON, so a corner
  // array appears as [1.0,2.0,3.0] and null as the word null.
  if (value.is_string()) return escape(value.get<std::string>());
  return escape(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Card links, layer links and viewer ids all come from here; they must stay identical or the links
// open nothing.
std::string textureAnchor(const Json& index) { return "tex-" + index.dump(); }

// Takes the first level that has a file, which need not be level 0, since that one may have been
// too large or failed to be written. An empty result means that no level has a picture.
std::string firstPicture(const Json& texture) {
  for (const Json& level : texture["levels"]) {
    if (level["png"].is_string()) return level["png"].get<std::string>();
  }
  return "";
}

// A reason on the texture itself wins, as for a format that is not decoded; next comes the first
// level that gives one. A texture whose levels all lack data has neither and gets the fallback.
std::string noPictureReason(const Json& texture) {
  if (texture.contains("reason")) return texture["reason"].get<std::string>();
  for (const Json& level : texture["levels"]) {
    if (level.contains("reason")) return level["reason"].get<std::string>();
  }
  return "no data";
}

std::string sizeText(const Json& t) { return text(t["width"]) + " &times; " + text(t["height"]); }

std::string textureCard(const Json& t) {
  std::string png = firstPicture(t);
  // The reason and the path are raw strings and are escaped here, while text() has already escaped
  // the name; escaping that again would show the entities themselves.
  std::string thumb = png.empty() ? "<div class=\"none\">" + escape(noPictureReason(t)) + "</div>"
                                  : "<img src=\"" + escape(png) + "\" alt=\"" + text(t["name"]) + "\">";
  // Textures that are not decoded carry no "complete" key; the default of true keeps them from
  // being marked as short data.
  std::string note = t.value("complete", true) ? "" : " <span class=\"none\">short data</span>";
  return "<a class=\"card\" href=\"#" + textureAnchor(t["index"]) + "\"><div class=\"thumb checker\">" + thumb +
         "</div><div class=\"name\">" + text(t["name"]) + "</div><div>" + text(t["formatName"]) + ", " + sizeText(t) +
         ", " + text(t["mipLevels"]) + " mip level(s)" + note + "</div></a>\n";
}

// Writes the overlay that a card's link opens. Its close link goes to an empty fragment, which
// ends the :target match and hides the panel again.
std::string textureViewer(const Json& t) {
  std::string out = "<div class=\"viewer\" id=\"" + textureAnchor(t["index"]) +
                    "\"><div class=\"panel\"><a href=\"#\">close</a> <b>" + text(t["name"]) + "</b> " +
                    text(t["formatName"]) + ", " + sizeText(t) + "<br>\n";
  for (const Json& level : t["levels"]) {
    out += "<div class=\"level\">level " + text(level["level"]) + ": " + text(level["width"]) + " &times; " +
           text(level["height"]);
    if (level["png"].is_string()) {
      // The explicit width and height show each level at one CSS pixel per texel, unlike the
      // scaled thumbnails.
      out += "<img class=\"checker\" src=\"" + escape(level["png"].get<std::string>()) + "\" width=\"" +
             text(level["width"]) + "\" height=\"" + text(level["height"]) + "\" alt=\"level " + text(level["level"]) +
             "\">";
    } else {
      out += "<div class=\"none\">" + text(level.value("reason", Json("no picture"))) + "</div>";
    }
    out += "</div>\n";
  }
  return out + "</div></div>\n";
}

// Channels are clamped for CSS only, so 300 is drawn as 255 and -20 as 0, while the title keeps
// the report's numbers. CSS takes alpha from 0 to 1: 128 becomes 0.501961.
std::string swatch(const Json& colour) {
  auto channel = [](const Json& v) { return std::to_string(std::clamp(v.get<int>(), 0, 255)); };
  return "<span class=\"swatch\" title=\"" + text(colour) + "\" style=\"background: rgba(" + channel(colour[0]) + "," +
         channel(colour[1]) + "," + channel(colour[2]) + "," +
         std::to_string(std::clamp(colour[3].get<int>(), 0, 255) / 255.0) + ")\"></span>";
}

std::string materialRow(const Json& m, const Json& textures) {
  std::string layers;
  for (const Json& l : m["layers"]) {
    layers += "<div>" + text(l["layer"]) + ": ";
    if (l["image"].is_null()) {
      layers += "<span class=\"none\">no image</span></div>";
      // The entry's div is already closed above, so the link markup below must not run for it.
      continue;
    }
    const Json* image = nullptr;
    // Textures are matched by their "index" value, not by their place in the array; if two shared
    // an index, the later one would be used.
    for (const Json& t : textures) {
      if (t["index"] == l["image"]) image = &t;
    }
    std::string png = image ? firstPicture(*image) : "";
    // The link is written even without a thumbnail, because the viewer it opens also shows why a
    // picture is absent.
    layers += "<a href=\"#" + textureAnchor(l["image"]) + "\">";
    if (!png.empty())
      layers += "<img class=\"checker\" src=\"" + escape(png) + "\" alt=\"" + text(l["imageName"]) + "\"> ";
    layers += text(l["imageName"]) + "</a></div>";
  }
  std::string colours;
  const Json& c = m["colours"];
  colours += "material " + swatch(c["material"]);
  // The report adds registers and konst together, and only for a material with TEV data, so one
  // check covers both.
  if (c.contains("registers")) {
    colours += "<br>registers ";
    for (const Json& r : c["registers"]) colours += swatch(r);
    colours += "<br>konst ";
    for (const Json& k : c["konst"]) colours += swatch(k);
  }
  std::string tracks;
  for (const Json& t : m["tracks"]) tracks += text(t["track"]) + ": " + text(t["keys"]) + " keys<br>";
  return "<tr><td>" + text(m["name"]) + "</td><td class=\"layers\">" + layers + "</td><td>" + text(m["tevStages"]) +
         "</td><td>" + colours + "</td><td>" + tracks + "</td></tr>\n";
}

std::string kmbBody(const Json& r) {
  std::string out = "<h2>Textures</h2>\n<div class=\"grid\">\n";
  for (const Json& t : r["textures"]) out += textureCard(t);
  out += "</div>\n";
  // Viewers come after the grid is closed; inside it they would be children of the card layout.
  for (const Json& t : r["textures"]) out += textureViewer(t);
  out +=
      "<h2>Materials</h2>\n<table><tr><th>material</th><th>layers</th><th>TEV stages</th><th>colours</th><th>animation "
      "tracks</th></tr>\n";
  for (const Json& m : r["materials"]) out += materialRow(m, r["textures"]);
  return out + "</table>\n";
}

// One bar per value that triangles carry, longest bar the full width.
std::string barChart(const Json& field) {
  const Json& values = field["values"];
  constexpr int kRow = 22, kLabel = 180, kBars = 420;
  // Starting at 1 keeps the division below defined when the list is empty or its counts are all 0.
  uint64_t most = 1;
  for (const Json& v : values) most = std::max(most, v["triangles"].get<uint64_t>());
  // An empty field still gets the height of one row: 22 + 4 = 26.
  int height = std::max<int>(1, static_cast<int>(values.size())) * kRow + 4;
  std::string out = "<svg width=\"" + std::to_string(kLabel + kBars + 90) + "\" height=\"" + std::to_string(height) +
                    "\" role=\"img\">";
  int y = 2;
  for (const Json& v : values) {
    // Scales against the largest count: with counts 10 and 3 the bars are 420 and 126 wide, and
    // the number beside the second starts at 180 + 126 + 6 = 312. The rectangle is drawn at least
    // 1 wide, so a tiny share stays visible.
    int width = static_cast<int>(static_cast<double>(kBars) * static_cast<double>(v["triangles"].get<uint64_t>()) /
                                 static_cast<double>(most));
    std::string label = text(v["value"]) + (v["name"].is_string() ? " " + text(v["name"]) : "");
    out += "<text x=\"0\" y=\"" + std::to_string(y + 15) + "\">" + label + "</text><rect x=\"" +
           std::to_string(kLabel) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
           std::to_string(std::max(width, 1)) + "\" height=\"16\" fill=\"#3a7bd5\"></rect><text x=\"" +
           std::to_string(kLabel + width + 6) + "\" y=\"" + std::to_string(y + 15) + "\">" + text(v["triangles"]) +
           "</text>";
    y += kRow;
  }
  return out + "</svg>\n";
}

std::string jmpBody(const Json& r) {
  std::string out = "<h2>Attribute fields</h2>\n";
  for (const Json& f : r["fields"]) {
    // The range is inclusive: shift 24 and width 5 read as bits 24 to 28. Width 0 is counted as 1
    // here so that the end does not fall below the start.
    out += "<h3>" + text(f["name"]) + " <small>(bits " + text(f["shift"]) + " to " +
           std::to_string(f["shift"].get<int>() + std::max(f["width"].get<int>(), 1) - 1) + ", width " +
           text(f["width"]) + ")</small></h3>\n" + barChart(f);
  }
  out += "<h2>Triangles not found</h2>\n";
  if (r["notFound"].empty()) out += "<p>none</p>\n";
  else out += "<table><tr><th>name</th><th>a</th><th>b</th><th>c</th></tr>\n";
  for (const Json& m : r["notFound"]) {
    out += "<tr><td>" + text(m["name"]) + "</td><td>" + text(m["a"]) + "</td><td>" + text(m["b"]) + "</td><td>" +
           text(m["c"]) + "</td></tr>\n";
  }
  // Must test the same condition as the opening tag above, or the table tags no longer pair up.
  if (!r["notFound"].empty()) out += "</table>\n";
  out += "<h2>Warnings</h2>\n";
  for (const Json& w : r["warnings"]) out += "<div class=\"warn\">" + text(w) + "</div>\n";
  return out;
}

std::string totals(const Json& r) {
  // One kind of report keeps its counts under "totals", the other under "triangles"; either way
  // each key becomes a label.
  const Json& t = r.contains("totals") ? r["totals"] : r["triangles"];
  std::string out = "<p class=\"totals\">";
  for (const auto& [key, value] : t.items()) out += "<span>" + escape(key) + ": <b>" + text(value) + "</b></span>";
  return out + "</p>\n";
}

}  // namespace

std::string pageOf(const Json& report, const std::string& title) {
  // Any kind other than "kmb" is laid out as a triangle report.
  bool kmb = report["kind"] == "kmb";
  std::string body = kmb ? kmbBody(report) : jmpBody(report);
  // The style and script go in unescaped because they are markup of this program; the title is
  // outside text and is escaped in both places.
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         escape(title) + "</title>\n<style>" + kStyle + "</style>\n<script>" + kPictureCheck +
         "</script>\n</head><body>\n<h1>" + escape(title) + "</h1>\n" + totals(report) + body + "</body></html>\n";
}

}  // namespace inspect
