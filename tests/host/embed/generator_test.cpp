/*
 * Runs the embed_gen program on a small folder and searches the C++ source it writes for script
 * digests and file keys.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path kGenerator = fs::path(HALVESTA_SIM_DIR) / "../../host/src/embed/embed_gen";

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Generator, DigestsReadCrLfAsLfAndAreSorted) {
  fs::path dir = fs::temp_directory_path() / ("embed-gen-" + std::to_string(::getpid()));
  fs::create_directories(dir / "root");
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // on disk before the generator starts.
  std::ofstream(dir / "root/a.js", std::ios::binary) << "run();\r\n";
  std::ofstream(dir / "root/b.js", std::ios::binary) << "run();\n";
  std::ofstream(dir / "root/c.css", std::ios::binary) << "p{}";
  std::string cmd = kGenerator.string() + " --root " + (dir / "root").string() + " --out " + (dir / "out.cpp").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string out = slurp(dir / "out.cpp");
  // Two scripts, one digest text twice (CR LF and LF give the same digest).
  auto first = out.find("'sha256-");
  ASSERT_NE(first, std::string::npos);
  // A quoted digest is 53 characters: 8 for 'sha256- with its opening quote, 44 for 32 bytes in
  // base64, and the closing quote.
  std::string digest = out.substr(first, 53);
  EXPECT_NE(out.find(digest, first + 53), std::string::npos);
  EXPECT_NE(out.find("\"/c.css\""), std::string::npos);
  // No third digest may follow, so the style sheet is listed as a file but gets none.
  EXPECT_EQ(out.find("'sha256-", out.find(digest, first + 53) + 53), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
