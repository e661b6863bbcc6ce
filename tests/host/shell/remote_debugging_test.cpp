/*
 * Checks that refuse_remote_debugging clears the listed variables from the process environment and
 * leaves an unrelated one as it was.
 */
#include "shell/remote_debugging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace halvesta::shell {
namespace {

TEST(RemoteDebugging, TheDebuggingVariablesAreRemovedAndNothingElse) {
  // A string_view need not end in a zero byte, so setenv gets a std::string copy.
  for (std::string_view name : remote_debugging_variables) setenv(std::string(name).c_str(), "127.0.0.1:9", 1);
  setenv("HALVESTA_UNRELATED", "kept", 1);
  refuse_remote_debugging();
  for (std::string_view name : remote_debugging_variables)
    EXPECT_EQ(std::getenv(std::string(name).c_str()), nullptr) << name;
  ASSERT_NE(std::getenv("HALVESTA_UNRELATED"), nullptr);
  EXPECT_STREQ(std::getenv("HALVESTA_UNRELATED"), "kept");
  unsetenv("HALVESTA_UNRELATED");
}

}  // namespace
}  // namespace halvesta::shell
