/*
 * Implements the one-shot reply channel and the lookup of the application's data folder. Copies of
 * a channel share one Slot, whose atomic flag picks the single winning reply and whose destructor
 * hands the sink to release.
 */
#include "ipc/command_request.hpp"

#include <atomic>
#include <stdexcept>

#include <glib.h>

namespace halvesta::ipc {

struct ReplyChannel::Slot {
  Sink sink;
  Release release;
  std::atomic<bool> used{false};

  // Refused here: met only when the last copy goes, an empty release would be
  // called in a destructor and end the program.
  Slot(Sink s, Release r) : sink(std::move(s)), release(std::move(r)) {
    if (!release) throw std::invalid_argument("ipc::ReplyChannel needs a release for its sink, and it was given none");
  }
  // Runs even if nobody replied; the sink is then released without having been called.
  ~Slot() { release(std::move(sink)); }
};

ReplyChannel::ReplyChannel(Sink sink, Release release)
    : slot_(std::make_shared<Slot>(std::move(sink), std::move(release))) {}

void ReplyChannel::resolve_json(std::string json_text) {
  // The exchange sets the flag and reads its old value in one step, so of two racing threads only
  // one calls the sink. The flag is set before the sink runs, so replied() can be true while it is
  // still working.
  if (!slot_->used.exchange(true)) slot_->sink(true, std::move(json_text));
}

void ReplyChannel::reject(std::string text) {
  if (!slot_->used.exchange(true)) slot_->sink(false, std::move(text));
}

bool ReplyChannel::replied() const { return slot_->used.load(); }

AppHandle::AppHandle(std::string identifier) : identifier_(std::move(identifier)) {}

std::optional<std::filesystem::path> AppHandle::app_data_dir() const {
  const char* base = g_get_user_data_dir();
  if (base == nullptr || *base == '\0') return std::nullopt;
  return std::filesystem::path(base) / identifier_;
}

}  // namespace halvesta::ipc
