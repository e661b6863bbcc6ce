#include "ipc/command_args.hpp"

#include <gtest/gtest.h>

namespace halvesta::ipc {
namespace {

struct ArgCase {
  const char* payload;  // JSON text of the argument object
  const char* expected; // cause after the prefix, or "=value" for success
};

void PrintTo(const ArgCase& c, std::ostream* out) { *out << c.payload; }

class StringArg : public ::testing::TestWithParam<ArgCase> {};

TEST_P(StringArg, TakesStringsAndNamesEveryOtherKind) {
  const auto& c = GetParam();
  ArgPayload payload = nlohmann::json::parse(c.payload);
  std::string expected = c.expected;
  if (expected.starts_with("=")) {
    EXPECT_EQ(string_arg("queue_write", payload, "text"), expected.substr(1));
    return;
  }
  try {
    string_arg("queue_write", payload, "text");
    FAIL() << "no error for " << c.payload;
  } catch (const ArgError& e) {
    EXPECT_EQ(std::string(e.what()), "invalid args `text` for command `queue_write`: " + expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StringArg,
    ::testing::Values(
        ArgCase{R"({"text":" [] \n"})", "= [] \n"},
        ArgCase{R"({"text":"","other":1})", "="},
        ArgCase{R"({})", "command queue_write missing required key text"},
        ArgCase{R"({"Text":"x"})", "command queue_write missing required key text"},
        ArgCase{R"([])", "command queue_write missing required key text"},
        ArgCase{R"("text")", "command queue_write missing required key text"},
        ArgCase{R"(null)", "command queue_write missing required key text"},
        ArgCase{R"({"text":null})", "invalid type: null, expected a string"},
        ArgCase{R"({"text":true})", "invalid type: boolean `true`, expected a string"},
        ArgCase{R"({"text":false})", "invalid type: boolean `false`, expected a string"},
        ArgCase{R"({"text":5})", "invalid type: integer `5`, expected a string"},
        ArgCase{R"({"text":-9223372036854775808})", "invalid type: integer `-9223372036854775808`, expected a string"},
        ArgCase{R"({"text":18446744073709551615})", "invalid type: integer `18446744073709551615`, expected a string"},
        ArgCase{R"({"text":18446744073709551616})", "invalid type: floating point `18446744073709551616.0`, expected a string"},
        ArgCase{R"({"text":1.5})", "invalid type: floating point `1.5`, expected a string"},
        ArgCase{R"({"text":5.0})", "invalid type: floating point `5.0`, expected a string"},
        ArgCase{R"({"text":1e-7})", "invalid type: floating point `0.0000001`, expected a string"},
        ArgCase{R"({"text":[1]})", "invalid type: sequence, expected a string"},
        ArgCase{R"({"text":{}})", "invalid type: map, expected a string"}));

TEST(StringArgBytes, BytesPayloadNamesCommandAndKey) {
  ArgPayload payload = Bytes{1, 2, 3};
  try {
    string_arg("write_secret", payload, "port");
    FAIL();
  } catch (const ArgError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `port` for command `write_secret`: command write_secret expected a value for key port "
                 "but the IPC call used a bytes payload");
  }
}

}  // namespace
}  // namespace halvesta::ipc
