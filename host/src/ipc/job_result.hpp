// How a blocking serial job ends when it does not throw.
#pragma once

#include <string>

namespace halvesta::ipc {

// ok: `text` is the job's value (the MAC for a flash, empty for a key write).
// !ok: `text` is the error the page sees, unchanged.
// An exception escaping a job is a fatal error of the job ("task {id} panicked…").
struct JobResult {
  bool ok = false;
  std::string text;

  static JobResult success(std::string value = {}) { return {true, std::move(value)}; }
  static JobResult failure(std::string error) { return {false, std::move(error)}; }
};

}  // namespace halvesta::ipc
