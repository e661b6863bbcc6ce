/*
 * Answers requests on the custom scheme along two paths. Ordinary files are looked up on a worker,
 * and the result is posted back to the main loop, the only place where a WebKit request object is
 * touched. Addresses below the dropped-files prefix are answered at once on the main thread with a
 * stream or a refusal. Both paths end in finish(), which sets the status and headers, and the
 * handlers they call live in one shared, constant Server.
 */
#include "shell/scheme_server.hpp"

#include <memory>

#include "ipc/async_runtime.hpp"
#include "shell/dropped_chunk_stream.hpp"
#include "shell/main_loop.hpp"
#include "shell/scheme_path.hpp"

namespace halvesta::shell {
namespace {

// "text/html" becomes "text/html; charset=utf-8", while "image/png" stays as it is.
std::string with_charset(const std::string& type) {
  const bool text = type.starts_with("text/") || type == "image/svg+xml" || type == "application/json";
  return text ? type + "; charset=utf-8" : type;
}

// Borrows `body`: the response takes its own reference, so callers release theirs afterwards. A
// null `page_policy` sends no policy header.
void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status, const std::string& type,
            const std::string* page_policy) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (page_policy != nullptr) soup_message_headers_replace(headers, "Content-Security-Policy", page_policy->c_str());
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void answer_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes, int status, const std::string& type,
                  const std::string* page_policy) {
  // Moved to the heap so that the bytes outlive this call without being copied; the GBytes deletes
  // the vector when the stream reading it lets go of its last reference.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(body)), status, type, page_policy);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void answer(WebKitURISchemeRequest* request, ServedBytes served, const std::string& page_policy) {
  const std::string type = with_charset(served.content_type);
  // Compares the bare type, because `type` already has the charset appended and would never equal
  // "text/html".
  answer_bytes(request, std::move(served.bytes), 200, type, served.content_type == "text/html" ? &page_policy : nullptr);
}

// The type a chooser would have given the file, from its name.
std::string type_by_name(const std::string& name) {
  // No content is passed, so the guess rests on the name alone; an unknown type falls back to
  // plain binary.
  gchar* guessed = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
  gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
  std::string type = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(guessed);
  return type;
}

// A chunk of a dropped file goes out as a stream from its descriptor, never
// whole in memory, and only as granted; a refusal is a plain text the page
// can show.
void answer_dropped(WebKitURISchemeRequest* request, std::variant<DroppedChunk, std::string> dropped) {
  if (auto* refusal = std::get_if<std::string>(&dropped)) {
    answer_bytes(request, std::vector<std::uint8_t>(refusal->begin(), refusal->end()), 404, "text/plain; charset=utf-8",
                 nullptr);
    return;
  }
  auto& chunk = std::get<DroppedChunk>(dropped);
  // Length and name are read before the chunk is moved into its stream.
  const auto length = static_cast<gint64>(chunk.length);
  const std::string type = type_by_name(chunk.name);
  GInputStream* stream = dropped_chunk_stream(std::move(chunk));
  finish(request, stream, length, 200, type, nullptr);
  g_object_unref(stream);
}

struct Server {
  FileServer files;
  std::string page_policy;
  DroppedFileServer dropped;
};

// Shared with every request in flight, so a worker still serving one when the
// web context goes away never meets a freed server.
using SharedServer = std::shared_ptr<const Server>;

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  // Takes a share of its own, since `data` is deleted together with the context's registration.
  SharedServer server = *static_cast<SharedServer*>(data);
  auto path = scheme_path(webkit_uri_scheme_request_get_uri(request));
  if (!path) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  if (path->starts_with(dropped_files_prefix)) {
    answer_dropped(request, server->dropped(*path));
    return;
  }
  // WebKit's own reference may end when this handler returns; this one lasts until the posted
  // answer has been given.
  g_object_ref(request);
  ipc::AsyncRuntime::shared().spawn([server = std::move(server), request, path = std::move(*path)] {
    // Held by a shared pointer, so the posted closure passes the bytes on without copying them.
    auto served = std::make_shared<ServedBytes>(server->files(path));
    post_to_main([request, served, server] {
      answer(request, std::move(*served), server->page_policy);
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_scheme(WebKitWebContext* context, FileServer files, std::string page_policy, DroppedFileServer dropped) {
  const std::string name(scheme_name);
  // WebKit keeps a single raw pointer, so the shared pointer itself lives on the heap until the
  // destroy callback deletes it; requests in flight hold their own shares.
  auto* server = new SharedServer(
      std::make_shared<const Server>(Server{std::move(files), std::move(page_policy), std::move(dropped)}));
  webkit_web_context_register_uri_scheme(context, name.c_str(), on_request, server,
                                         [](gpointer data) { delete static_cast<SharedServer*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps WebKit from treating the pages as insecure content, and CORS-enabled lets scripts
  // send cross-origin requests to the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace halvesta::shell
