/*
 * Pins down the capability table and the decisions made from it. One test walks the built table
 * entry by entry; the other runs check_capability over a list of key, window and origin
 * combinations and checks both the verdict and the refusal text. A command added to or taken from
 * the table needs the count here changed too.
 */
#include <gtest/gtest.h>

#include "app/capabilities.hpp"

namespace halvesta::app {
namespace {

TEST(Capabilities, TableHoldsTheHundredKeysWithOneLocalGrantForMain) {
  auto table = build_capability_table();
  EXPECT_EQ(table.allowed.size(), 100u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.app_command_check);
  for (const auto& [key, entries] : table.allowed) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(key.rfind("plugin:", 0), 0u) << key;
    // An assertion rather than an expectation, because entries[0] is read next and must exist.
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_TRUE(entries[0].local_origin);
    EXPECT_EQ(entries[0].window_patterns, std::vector<std::string>{"main"});
  }
}

TEST(Capabilities, Decisions) {
  // A bare name such as no_such_command passes from a local page although nothing here knows it:
  // this check does not ask whether a command exists. The same bare names are refused once the
  // origin is remote.
  const auto table = build_capability_table();
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      // what the front-end sends
      {"plugin:window|set_size", "main", true, true},
      {"plugin:window|set_min_size", "main", true, true},
      {"plugin:window|set_resizable", "main", true, true},
      {"plugin:window|center", "main", true, true},
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|toggle_maximize", "main", true, true},
      {"plugin:window|close", "main", true, true},
      {"plugin:window|start_dragging", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:app|version", "main", true, true},
      // offered by the shell but not granted
      {"plugin:window|maximize", "main", true, false},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|set_fullscreen", "main", true, false},
      // exact comparison
      {"plugin:window|Set_size", "main", true, false},
      {"plugin:Window|set_size", "main", true, false},
      {"plugin:window|set_size ", "main", true, false},
      {"plugin:fs|read_file", "main", true, false},
      // other window labels
      {"plugin:window|set_size", "Main", true, false},
      {"plugin:window|set_size", "main2", true, false},
      // other origins call nothing, native commands included
      {"plugin:window|set_size", "main", false, false},
      {"queue_read", "main", false, false},
      {"flash_factory", "main", false, false},
      // own commands from local pages skip the table
      {"queue_read", "main", true, true},
      {"no_such_command", "main", true, true},
  };
  for (const auto& c : cases) {
    // The result holds the refusal's text, so an empty optional means the call is allowed.
    auto refusal = check_capability(table, c.key, c.window, c.window, c.local);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.key << " from " << c.window << (c.local ? " local" : " remote");
    if (refusal) {
      // The message repeats the key exactly as sent, including odd case or a trailing space.
      EXPECT_EQ(*refusal, std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace halvesta::app
