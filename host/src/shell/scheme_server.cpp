#include "shell/scheme_server.hpp"

#include <memory>

#include "ipc/async_runtime.hpp"
#include "shell/main_loop.hpp"
#include "shell/scheme_path.hpp"

namespace halvesta::shell {
namespace {

std::string with_charset(const std::string& type) {
  const bool text = type.starts_with("text/") || type == "image/svg+xml" || type == "application/json";
  return text ? type + "; charset=utf-8" : type;
}

void answer(WebKitURISchemeRequest* request, ServedBytes served, const std::string& page_policy) {
  auto* bytes = new std::vector<std::uint8_t>(std::move(served.bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  const std::string type = with_charset(served.content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (served.content_type == "text/html")
    soup_message_headers_replace(headers, "Content-Security-Policy", page_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

struct Server {
  FileServer files;
  std::string page_policy;
};

// Shared with every request in flight, so a worker still serving one when the
// web context goes away never meets a freed server.
using SharedServer = std::shared_ptr<const Server>;

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  SharedServer server = *static_cast<SharedServer*>(data);
  auto path = scheme_path(webkit_uri_scheme_request_get_uri(request));
  if (!path) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  g_object_ref(request);
  ipc::AsyncRuntime::shared().spawn([server = std::move(server), request, path = std::move(*path)] {
    auto served = std::make_shared<ServedBytes>(server->files(path));
    post_to_main([request, served, server] {
      answer(request, std::move(*served), server->page_policy);
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_scheme(WebKitWebContext* context, FileServer files, std::string page_policy) {
  const std::string name(scheme_name);
  auto* server = new SharedServer(std::make_shared<const Server>(Server{std::move(files), std::move(page_policy)}));
  webkit_web_context_register_uri_scheme(context, name.c_str(), on_request, server,
                                         [](gpointer data) { delete static_cast<SharedServer*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace halvesta::shell
