/*
 * Queues closures as one-shot sources on GLib's default main context and builds reply channels
 * whose answers and cleanup both go through that queue.
 */
#include "shell/main_loop.hpp"

#include <memory>

#include <glib.h>

namespace halvesta::shell {

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // The destroy notify frees the box once the source is gone, whether or not it ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

ipc::ReplyChannel main_loop_reply_channel(ipc::ReplyChannel::Sink answer) {
  // Shared by the channel and each posted answer; every owner ends on the loop.
  auto on_main = std::make_shared<ipc::ReplyChannel::Sink>(std::move(answer));
  // The second function posts an otherwise empty closure that owns the sink, so its captures are
  // released on the loop.
  return ipc::ReplyChannel(
      [on_main](bool ok, std::string payload) {
        post_to_main([on_main, ok, payload = std::move(payload)]() mutable { (*on_main)(ok, std::move(payload)); });
      },
      [](ipc::ReplyChannel::Sink sink) { post_to_main([sink = std::move(sink)] {}); });
}

}  // namespace halvesta::shell
