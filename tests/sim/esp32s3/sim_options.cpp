/*
 * Turns the command line into a SimOptions, starting from the struct's defaults and overwriting
 * one field per flag. Arguments are read left to right, so a repeated flag keeps its last value.
 * Bad input ends in an exception, not a partly filled result.
 */
#include "sim_options.hpp"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace halvesta::sim {
namespace {

// Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8. The check on `used`
// rejects trailing text such as "4M".
std::uint64_t number(const char* text) {
  std::size_t used = 0;
  const auto value = std::stoull(text, &used, 0);
  if (text[used] != '\0') throw std::invalid_argument(std::string("not a number: ") + text);
  return value;
}

// `tail` converts only if something follows the sixth byte, making the count 7, so exactly 6 means
// a full match. The first byte ends up highest: 3c:84:27:0a:1b:2c becomes 0x3c84270a1b2c.
std::uint64_t parse_mac(const char* text) {
  unsigned b[6];
  char tail;
  if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) {
    throw std::invalid_argument(std::string("not a MAC: ") + text);
  }
  std::uint64_t mac = 0;
  for (unsigned byte : b) mac = mac << 8 | byte;
  return mac;
}

}  // namespace

SimOptions parse_options(int argc, char** argv) {
  SimOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Advances `i` past the value, so only branches that take one may call it.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(flag) + " needs a value");
      return argv[++i];
    };
    if (flag == "--baud") options.baud = static_cast<std::uint32_t>(number(value()));
    else if (flag == "--flash-size") options.flash_size = number(value());
    else if (flag == "--dump") options.dump_path = value();
    else if (flag == "--mac") options.mac = parse_mac(value());
    else if (flag == "--chip") options.chip = value();
    else if (flag == "--silent") options.silent = true;
    else if (flag == "--efuse-error") options.efuse_error = true;
    else if (flag == "--fail-block") options.fail_block = static_cast<std::uint32_t>(number(value()));
    else if (flag == "--stall-block") options.stall_block = static_cast<std::uint32_t>(number(value()));
    else if (flag == "--corrupt-write") options.corrupt_write = true;
    else if (flag == "--erase-ms-per-mib") options.erase_ms_per_mib = static_cast<std::uint32_t>(number(value()));
    else throw std::invalid_argument("unknown flag " + std::string(flag));
  }
  // Checked after the loop, so only the last --chip counts.
  if (options.chip != "esp32s3" && options.chip != "esp32" && options.chip != "esp32c3" && options.chip != "unnamed") {
    throw std::invalid_argument("unknown chip " + options.chip);
  }
  return options;
}

}  // namespace halvesta::sim
