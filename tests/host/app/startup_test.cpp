/*
 * Covers the steps that lead to a started program: running work on a thread with its own stack
 * size, parsing versions, looking up editions and assembling the application context. The context
 * test compares against the edition and server settings this binary was built with, so it holds
 * for whichever edition is compiled.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "app/app_context.hpp"
#include "app/context_thread.hpp"
#include "app/edition.hpp"
#include "shell/page_policy.hpp"

namespace halvesta::app {
namespace {

TEST(ContextThread, RunsOnAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The body writes stack by reference and the test reads it straight after, which relies on the
  // call returning only once the body has finished.
  auto error = run_on_own_stack("halvesta-context", context_stack_bytes, [&] {
    pthread_attr_t attr;
    // Asks for the running thread's real attributes, and fills attr itself, so no
    // pthread_attr_init comes first.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  EXPECT_FALSE(error);
  // At least, not exactly: the system may round a stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(ContextThread, HandsBackTheBodysFailure) {
  // An exception leaving a thread's function would end the program, so the body's failure has to
  // come back as a value.
  auto error = run_on_own_stack("halvesta-context", context_stack_bytes,
                                [] { throw std::runtime_error("capability pattern did not compile"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(describe(error), "capability pattern did not compile");
}

TEST(ContextThread, ARefusedThreadIsAStartError) {
  try {
    // 2^62 bytes is more than a process can map, so creating the thread must fail. This failure is
    // thrown, unlike one from the body, which is returned.
    run_on_own_stack("halvesta-context", std::size_t(1) << 62, [] {});
    FAIL() << "the thread started";
  } catch (const ThreadStartError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("unable to create thread with 8MiB stack: ", 0), 0u) << e.what();
  }
}

TEST(SemVer, ParsesTheVersionForms) {
  SemVer v = parse_semver("0.1.0");
  EXPECT_EQ((std::tuple{v.major, v.minor, v.patch}), (std::tuple{0u, 1u, 0u}));
  EXPECT_TRUE(v.pre_release.empty());
  // The first hyphen opens the pre-release and the plus sign ends it, giving "rc.1" and "build.5"
  // without their separators.
  SemVer full = parse_semver("1.22.3-rc.1+build.5");
  EXPECT_EQ(full.minor, 22u);
  EXPECT_EQ(full.pre_release, "rc.1");
  EXPECT_EQ(full.build, "build.5");
  // In order: nothing, too few parts twice, a part that is no number, a leading zero, an empty
  // part and one part too many.
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1..3", "1.2.3.4"})
    EXPECT_THROW(parse_semver(bad), std::invalid_argument) << bad;
}

TEST(Editions, NameTheProductAndTitle) {
  EXPECT_EQ(edition_named("vendor").window_title, "Halvesta 厂商工具");
  EXPECT_EQ(edition_named("vendor").product_name, "Halvesta 厂商");
  EXPECT_EQ(edition_named("developer").window_title, "Halvesta 开发者工具");
  EXPECT_EQ(edition_named("all").window_title, "Halvesta 工具");
  // A label that matches no edition falls back to "all" instead of failing.
  EXPECT_EQ(edition_named("unknown").label, "all");
}

TEST(AppContext, CarriesTheBuildsConfiguration) {
  AppContext context = build_app_context(embed::program_files());
  const Edition& edition = built_edition();
  EXPECT_EQ(context.config.version, "0.1.0");
  EXPECT_EQ(context.config.identifier, "com.halvesta.tools." + std::string(edition.label));
  EXPECT_EQ(context.config.product_name, edition.product_name);
  EXPECT_EQ(context.package.name, edition.product_name);
  EXPECT_EQ(context.package.package_name, "halvesta-tools");
  EXPECT_EQ(context.package.description, "Halvesta developer / vendor desktop tool");
  const WindowSettings& w = context.config.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, edition.window_title);
  EXPECT_EQ((std::tuple{w.width, w.height, w.min_width, w.min_height}), (std::tuple{460, 660, 440, 560}));
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_EQ(context.config.content_security_policy, shell::page_policy(HALVESTA_SERVER, HALVESTA_AI_BASE));
  // Compares addresses: the context points at the embedded file set itself and holds no copy.
  EXPECT_EQ(context.files, &embed::program_files());
  EXPECT_EQ(context.capabilities.allowed.size(), 100u);
  // Must stop the test on failure, since the bytes are indexed next; a PNG signature is 8 bytes,
  // so more than 8 means something follows it.
  ASSERT_GT(context.icon_png.size(), 8u);
  EXPECT_EQ(context.icon_png[1], 'P');  // a PNG signature: \x89 P N G
  EXPECT_EQ(context.icon_png[3], 'G');
}

}  // namespace
}  // namespace halvesta::app
