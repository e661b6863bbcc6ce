/*
 * Hands http and https addresses to the desktop's default handler asynchronously and reports a
 * failed launch on stderr and, where possible, to the page. A Launch record travels through the
 * call as its user data and is freed in the completion callback.
 */
#include "shell/open_externally.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/bridge_request.hpp"

namespace halvesta::shell {
namespace {

// The launch reports later, when the view may be gone.
struct Launch {
  // Weak, so a pending launch does not keep the view alive.
  GWeakRef view;
  std::string uri;

  Launch(WebKitWebView* v, std::string u) : uri(std::move(u)) { g_weak_ref_init(&view, v); }
  ~Launch() { g_weak_ref_clear(&view); }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;
};

void tell_page(WebKitWebView* view, const std::string& message) {
  const char* page = webkit_web_view_get_uri(view);
  // Checked when the failure arrives, since the view may have moved to another page meanwhile.
  if (page == nullptr || !is_local_origin(page)) return;
  const nlohmann::json detail = {{"message", message}};
  // The JSON text serves as a JavaScript literal: non-ASCII is escaped, and invalid UTF-8 is
  // replaced instead of throwing.
  const std::string script = "window.dispatchEvent(new CustomEvent('halvesta:open-failed', { detail: " +
                             detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + " }))";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
  std::fprintf(stderr, "halvesta-tools: no program opened %s: %s\n", launch->uri.c_str(), error->message);
  g_error_free(error);
  // Yields a strong reference or null, hence the unref after use.
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&launch->view))) {
    tell_page(view, "没有程序能打开这个地址：" + launch->uri);
    g_object_unref(view);
  }
}

}  // namespace

void open_externally(WebKitWebView* view, const char* uri) {
  if (uri == nullptr || (!g_str_has_prefix(uri, "http://") && !g_str_has_prefix(uri, "https://"))) return;
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, on_launched, new Launch(view, uri));
}

}  // namespace halvesta::shell
