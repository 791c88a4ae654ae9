// The service base as a client application record, over memory streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostkit/stream.h"
#include "tweakdock/server/atxservice.h"

namespace {

std::vector<uint8_t> ints(std::vector<int> values) {
  MemoryStream out;
  for (int v : values) out.writeInt(v);
  out.flush();
  auto bytes = out.written();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(ClientRecordTest, FreshServiceIsNamedAfterItsClass) {
  atxService service;
  EXPECT_STREQ(service.Name(), "atxService");
  EXPECT_EQ(service.stream, nullptr);
}

TEST(ClientRecordTest, OpenMakesARecordAndWritesNothing) {
  MemoryStream client;  // a stream for writing: whatever open wrote would be kept
  atxService service;
  service.open(&client, nullptr);
  client.flush();
  EXPECT_TRUE(client.written().empty()) << client.written().size() << " bytes written";
  EXPECT_EQ(service.state, 2);
  EXPECT_EQ(service.stream, &client);
  EXPECT_EQ(service.leaf, nullptr);
  EXPECT_EQ(service.caller, nullptr);
  EXPECT_FALSE(service.locked);
  EXPECT_NE(service.buffer, nullptr);
  EXPECT_STREQ(service.Name(), "atxService");
  delete[] service.buffer;
}

// One poll reads everything pending, past the end value; only 0xFFFF ends the record.
TEST(ClientRecordTest, PollReadsTheWholeBurst) {
  struct Row {
    const char* name;
    std::vector<int> sent;
    int state;
  };
  const std::vector<Row> rows = {
      {"end inside a burst", {5, 0xFFFF, 7}, 0},
      {"end alone", {0xFFFF}, 0},
      {"other values are dropped", {5, 7, -1, 0xFFFE}, 2},
      {"nothing sent", {}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto bytes = ints(row.sent);
    MemoryStream client(bytes);
    atxService service;
    service.open(&client, nullptr);
    service.poll(0);
    EXPECT_EQ(service.state, row.state);
    EXPECT_EQ(client.getPending(), 0);
    delete[] service.buffer;
  }
}

}  // namespace
