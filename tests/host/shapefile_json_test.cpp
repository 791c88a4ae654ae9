// The streamed JSON writer against the library's own dump of the same document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "host/shapefile_json.h"

namespace {

using nlohmann::json;

// Writes `value` through the writer, keys in the document's (sorted) order.
void writeValue(PrettyJson& out, const json& value) {
  // The type picks the writer's call, and containers recurse between their begin and end calls, so
  // nesting in the output follows the document.
  switch (value.type()) {
    case json::value_t::object:
      out.beginObject();
      for (const auto& [key, member] : value.items()) {
        out.key(key);
        writeValue(out, member);
      }
      out.endObject();
      break;
    case json::value_t::array:
      out.beginArray();
      for (const json& element : value) writeValue(out, element);
      out.endArray();
      break;
    case json::value_t::string: out.string(value.get_ref<const std::string&>()); break;
    case json::value_t::number_integer: out.number(value.get<int64_t>()); break;
    // Kept apart from the signed case because UINT64_MAX does not fit an int64_t.
    case json::value_t::number_unsigned: out.number(value.get<uint64_t>()); break;
    // The library stores floats as doubles, so 0.1f is written with the digits of its double
    // value, as the dump does.
    case json::value_t::number_float: out.number(value.get<double>()); break;
    default: out.null(); break;
  }
}

TEST(PrettyJsonTest, WritesWhatTheLibraryDumps) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    json value;
  } cases[] = {
      {"empty object", json::object()},
      {"empty containers inside",
       {{"a", json::array()}, {"b", json::object()}, {"c", {json::array(), json::object()}}}},
      {"deep nesting", {{"x", {{{"y", {{{"z", {1, {2, {3}}}}}}}}}}}},
      {"float forms", {0.1f, -2.5f, 1e-7f, 3.4028235e38f, 1e-45f, -0.0f, 0.0f, 100.0f, 1e30, 123456.79f, 5e-324}},
      {"floats JSON cannot hold", {std::nan(""), inf, -inf}},
      {"integers", {0, -1, INT64_MIN, INT64_MAX, UINT64_MAX, 4294967295u}},
      {"escapes", {"quote\" back\\ slash", "tab\t line\n cr\r bs\b ff\f", std::string("nul\0x", 5), "\x01\x1f\x7f"}},
      {"UTF-8 kept", {"caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
      {"bad UTF-8 replaced",
       {"lat\xe9n", "\xff\xfe", "cut \xe2\x82", "\xc3", "over\xc0\xaf", "\xed\xa0\x80 surrogate"}},
      {"null", {nullptr, {{"n", nullptr}}}},
  };
  // Each case gets a fresh writer, so no state carries over from one document to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrettyJson out;
    writeValue(out, c.value);
    out.finish();
    // The dump is set to indent by two, keep UTF-8 unescaped and replace bad bytes, where its
    // default would throw on them. It ends without a newline, so the one the writer puts at the
    // end is added here.
    EXPECT_EQ(out.text(), c.value.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
  }
}

// Numbers repeat through the writer's cache of recent texts: a value that shares its
// slot with another must still come out as itself.
TEST(PrettyJsonTest, RepeatedNumbersStayExact) {
  json values = json::array();
  // 5000 different values go round four times, so 4999 others pass through the cache before a
  // value returns. That gives both reused texts and slots taken over by another number.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<float>(i % 5000) * 0.37f);
  PrettyJson out;
  writeValue(out, values);
  out.finish();
  EXPECT_EQ(out.text(), values.dump(2) + "\n");
}

}  // namespace
