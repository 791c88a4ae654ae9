// The port the tweak server listens on, read without listening: 1369 unless KIT_TWEAK_PORT
// names another (0: any free port, as the tests take).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tweakdock/server/atxserver.h"

namespace {

TEST(ListenPortTest, TheDefaultIs1369AndTheVariableNamesAnother) {
  struct Row {
    const char* why;
    std::optional<std::string> value;  // nullopt: the variable is not set
    int port;
  };
  const std::vector<Row> rows = {
      {"not set: the default", std::nullopt, 1369},
      {"empty: the default", "", 1369},
      {"a port", "4000", 4000},
      {"0: any free port", "0", 0},
      {"the highest port", "65535", 65535},
      {"past the highest port: the default", "65536", 1369},
      {"negative: the default", "-1", 1369},
      {"not a number: the default", "port", 1369},
      {"a number with more after it: the default", "80x", 1369},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    if (row.value) setenv("KIT_TWEAK_PORT", row.value->c_str(), 1);
    else unsetenv("KIT_TWEAK_PORT");
    EXPECT_EQ(AtxServerWindow::listenPort(), row.port);
  }
  unsetenv("KIT_TWEAK_PORT");
}

}  // namespace
