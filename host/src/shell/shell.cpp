/*
 * Builds the program's window around a web view and answers the messages its pages post. open()
 * makes the web context and the script bridge first, since the view takes both at construction,
 * then the window, its drop handlers and signals, and last loads the start page; run() then blocks
 * until the window is destroyed. A posted message is parsed, routed and dispatched to a plugin
 * operation, the credential store or the command handler, and each of them answers through the
 * message's reply channel. Signal handlers that need state get the Impl pointer as their data.
 */
#include "shell/shell.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#ifdef HALVESTA_BENCH_LOAD_MARK
#include <ctime>
#endif

#include "shell/bridge_script.hpp"
#include "shell/credential_store.hpp"
#include "shell/gtk_window_surface.hpp"
#include "shell/dropped_files.hpp"
#include "shell/main_loop.hpp"
#include "shell/open_externally.hpp"
#include "shell/outside_file_drop.hpp"
#include "shell/outside_text_drop.hpp"
#include "shell/plugin_ops.hpp"
#include "shell/resize_border.hpp"
#include "shell/scheme_path.hpp"
#include "shell/stopped_page.hpp"
#include "shell/web_process_recovery.hpp"
#include "shell/window_sized_web_view.hpp"

namespace halvesta::shell {
namespace {

// make_content_manager repeats this name as the detail of the signal it connects, so the two have
// to change together.
constexpr const char* handler_name = "halvesta";

// Keeps the page's reply object and its script context alive until the
// answer; the answer and the last release of both happen on the main loop.
ipc::ReplyChannel reply_channel(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // One pointer releases both objects: its deleter runs when the last copy of the answer function
  // is gone, so `context` stays valid for as long as `hold` does.
  auto hold = std::shared_ptr<WebKitScriptMessageReply>(reply, [context](WebKitScriptMessageReply* r) {
    webkit_script_message_reply_unref(r);
    g_object_unref(context);
  });
  return main_loop_reply_channel([hold, context](bool ok, std::string payload) {
    // Failures also go back as an ordinary return value, so `ok` reaches the page only inside the
    // envelope.
    JSCValue* value = jsc_value_new_string(context, reply_envelope(ok, payload).c_str());
    webkit_script_message_reply_return_value(hold.get(), value);
    g_object_unref(value);
  });
}

// A termination the program asked for, and any reason not listed here, both come out as AskedFor.
ProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return ProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ProcessEnd::OverMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return ProcessEnd::AskedFor;
}

// The program's own icon; a window without one still opens.
void set_icon(GtkWindow* window, std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns the picture and the window takes its own reference, so the loader can be
    // released right after.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  } else {
    // A loader has to be closed before its last reference goes, even when the data was bad.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace

// The state behind Shell. Its address is handed to WebKit as signal data, so it must neither move
// nor go away while those signals can still fire.
struct Shell::Impl {
  // Declared before `credentials`, which is built from the identifier in this member; the
  // constructor's parameter has been moved from by then.
  ShellSetup setup;
  std::string invoke_key;
  CredentialStore credentials;
  GtkWidget* window = nullptr;
  // Not owned by this pointer: once packed into the window, the view is held by the widget tree.
  WebKitWebView* view = nullptr;
  // Empty until open(). run_plugin dereferences it unchecked, which holds because the first page
  // loads only after it is set.
  std::unique_ptr<GtkWindowSurface> surface;
  WebProcessRecovery recovery;
  // Served by the scheme, granted by the drops the window receives.
  std::shared_ptr<DroppedFiles> dropped = std::make_shared<DroppedFiles>();
  std::unique_ptr<OutsideFileDrop> outside_drop;
  std::unique_ptr<OutsideTextDrop> outside_text;

  Impl(ShellSetup s, std::string key)
      : setup(std::move(s)), invoke_key(std::move(key)), credentials(setup.app.identifier) {}

  // Returns a reference the caller must drop. Site data and cache go to the user's own directories
  // under the app identifier, so they last from one run to the next.
  WebKitWebContext* make_context() {
    const std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / setup.app.identifier / "webview";
    const std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / setup.app.identifier;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The lambda holds its own share of the dropped files, so they stay valid even if the context
    // outlives this object.
    register_scheme(context, setup.files, setup.page_policy,
                    [dropped = dropped](std::string_view path) { return dropped->take(path, DroppedFiles::Clock::now()); });
    if (setup.automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return context;
  }

  // Returns a reference the caller must drop; throws when WebKit refuses to register the handler.
  WebKitUserContentManager* make_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, nullptr))
      throw SetupError("the script bridge could not be registered");
    g_signal_connect(manager, "script-message-with-reply-received::halvesta", G_CALLBACK(on_message), this);
    // Built with the same key that on_message later passes to route_message, so a page without
    // this script has no key to show.
    const std::string source = bridge_script(invoke_key);
    const char* own_origin[] = {"halvesta://localhost/*", nullptr};
    // Runs before the page's own scripts, so they find the bridge from their first line. Subframes
    // get it too, but the address list limits it to the program's own origin.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_origin, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    return manager;
  }

  void open() {
    // Pages never go out without their policy.
    if (setup.page_policy.empty()) throw SetupError("the pages have no content security policy");
    // The context must have the scheme registered and the content manager its script before a page
    // loads, so both are finished before the view exists.
    WebKitWebContext* context = make_context();
    WebKitUserContentManager* content = make_content_manager();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, setup.automation);
    // The context, the content manager and the automation flag can only be given at construction,
    // which is why the view is made with g_object_new and not changed afterwards.
    view = WEBKIT_WEB_VIEW(g_object_new(window_sized_web_view_type(), "web-context", context, "user-content-manager", content,
                                        "settings", settings, "is-controlled-by-automation",
                                        setup.automation ? TRUE : FALSE, nullptr));
    // The view holds its own references now, so the local ones are dropped.
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);
    if (view == nullptr) throw SetupError("the web view could not be created");

    const WindowConfig& config = setup.window;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    set_icon(GTK_WINDOW(window), setup.icon_png);
    // The view's floating reference is taken by the container here; from now on the widget tree
    // keeps it alive.
    add_with_resize_border(GTK_WINDOW(window), GTK_WIDGET(view));
    surface = std::make_unique<GtkWindowSurface>(GTK_WINDOW(window), GTK_WIDGET(view));
    outside_drop = std::make_unique<OutsideFileDrop>(view, dropped);
    outside_text = std::make_unique<OutsideTextDrop>(view);
    // Both sides are needed: a minimum width of 800 with a height of 0 sets no minimum at all.
    if (config.min_width > 0 && config.min_height > 0)
      surface->set_min_size(LogicalSize{double(config.min_width), double(config.min_height)});

    // Ends run(). The view's "close" handler below destroys the window and so arrives here as
    // well.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                     window);

#ifdef HALVESTA_BENCH_LOAD_MARK
    // Start-up benchmark builds only: report when the start page has loaded, then end.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       timespec now{};
                       clock_gettime(CLOCK_MONOTONIC, &now);
                       // Nanoseconds on the monotonic clock: 3 s and 250 ns print as 3000000250.
                       std::printf("load-finished %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
                       // A redirected stdout is buffered, so the line is pushed out before the
                       // loop ends.
                       std::fflush(stdout);
                       gtk_main_quit();
                     }),
                     nullptr);
#endif
    // Loaded only after every handler is connected, so the first navigation and its commit already
    // pass through them.
    const std::string start(start_page);
    webkit_web_view_load_uri(view, start.c_str());
    gtk_widget_show_all(window);
  }

  // A page whose process is gone shows its last picture and answers nothing:
  // the window is given a live page again, as the recovery decides.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const ProcessEnd end = process_end(reason);
    const char* uri = webkit_web_view_get_uri(view);
    // Tells the recovery whether the page that ended was itself the stopped page, read before any
    // new load changes the address.
    const bool on_stopped_page = uri != nullptr && stopped_page_uri() == uri;
    // The steady clock keeps a change of the system time from distorting the interval between two
    // ends.
    const Recovery action = self->recovery.on_end(end, on_stopped_page, std::chrono::steady_clock::now());
    const std::string line = web_process_end_line(end, action);
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    // The marker in this address lets the front-end tell a reload from a first start.
    if (action == Recovery::LoadStartPage) webkit_web_view_load_uri(view, std::string(reloaded_start_page).c_str());
    if (action == Recovery::ShowStoppedPage) {
      // The stopped page draws no title bar of its own: the system's frame
      // lets the user move, minimise and close the window, even if this
      // page's process ends too.
      gtk_window_set_decorated(GTK_WINDOW(self->window), TRUE);
      webkit_web_view_load_uri(view, stopped_page_uri().c_str());
    }
  }

  // The program's own pages draw their title bar; the window leaves the
  // frame the stopped page had as soon as one of them is shown.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // At commit the view's address is already that of the page about to be shown; in earlier
    // phases the old page may still be on screen.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    // The stopped page has no scheme path, so its own commit leaves the system frame in place. For
    // the program's pages the change also reaches the resize border, which listens to the
    // decorated property.
    if (uri != nullptr && scheme_path(uri))
      gtk_window_set_decorated(GTK_WINDOW(self->window), self->setup.window.decorations);
  }

  // Only the program's own pages (and the stopped page) load in the window;
  // links to the web open in the system browser, and a dropped file never
  // replaces the page.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // Requests for a new window go on to on_create, and responses get WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // FALSE lets WebKit go ahead with the load.
    if (uri != nullptr && (scheme_path(uri) || stopped_page_uri() == uri)) return FALSE;
    // Needs a click or key press behind it: a page script that navigates away by itself is stopped
    // without opening the browser.
    if (webkit_navigation_action_is_user_gesture(action)) open_externally(view, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Handles window.open and links with a new-window target. Returning null tells WebKit that no
  // view was made, so the program keeps its one window.
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && webkit_navigation_action_is_user_gesture(action)) open_externally(view, uri);
    return nullptr;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->setup.app.product_name.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver is given the existing view instead of a new one, which is why open() builds it as
    // controlled by automation. It is read when the signal fires, so it may be set after this
    // connection.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) { return static_cast<Impl*>(d)->view; }),
                     self);
  }

  // Turns one posted message into one dispatch. FALSE means the message was not taken: it was not
  // a string, did not parse or was routed to Drop, and no reply channel was made for it.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!jsc_value_is_string(value)) return FALSE;
    gchar* text = jsc_value_to_string(value);
    auto message = parse_bridge_message(text);
    // Freed before the message is used, so the parsed message must own its strings and not point
    // into `text`.
    g_free(text);
    if (!message) return FALSE;

    // The address is asked for with each message, because the view may have navigated since the
    // last one; it can be null before a load.
    const char* uri = webkit_web_view_get_uri(self->view);
    const bool local = is_local_origin(uri ? uri : "");
    Route route = route_message(*message, self->invoke_key, local, self->setup.window.label, self->setup.check);
    if (std::holds_alternative<route::Drop>(route)) return FALSE;

    // Made only once an answer is certain to be owed, since it takes references on the reply and
    // its context.
    ipc::ReplyChannel channel = reply_channel(reply, jsc_value_get_context(value));
    try {
      self->dispatch(route, *message, channel);
    } catch (const std::exception& e) {
      // Nothing may unwind into WebKit; the page still gets its one answer.
      channel.reject(e.what());
    }
    // The answer may still be pending here; the channel keeps the reply alive until it is given.
    return TRUE;
  }

  // Expects the route to match the message's body. If they disagree, std::get throws and
  // on_message turns that into a rejection.
  void dispatch(const Route& route, BridgeMessage& message, ipc::ReplyChannel& channel) {
    if (auto* refusal = std::get_if<route::Refuse>(&route)) {
      channel.reject(refusal->text);
    } else if (std::holds_alternative<route::Credentials>(route)) {
      run_credentials(std::get<CredentialMessage>(message.body), channel);
    } else {
      // Both remaining routes carry an invoke; whatever is not a plugin operation goes to the
      // command handler.
      auto& invoke = std::get<InvokeMessage>(message.body);
      if (std::holds_alternative<route::Plugin>(route))
        run_plugin(invoke, channel);
      else
        run_command(std::move(invoke), channel);
    }
  }

  // Answers before it returns. A payload that is not JSON counts as an empty argument object, so
  // the operation sees its arguments as absent.
  void run_plugin(const InvokeMessage& invoke, ipc::ReplyChannel& channel) {
    static const nlohmann::json no_args = nlohmann::json::object();
    const auto* json = std::get_if<nlohmann::json>(&invoke.payload);
    OpResult result = run_plugin_op(invoke.cmd, json ? *json : no_args, *surface, setup.app);
    // Tests whether a value is present, not what it is: an operation that succeeds with nothing to
    // report holds a JSON null and resolves as "null".
    if (result.value)
      channel.resolve_json(result.value->dump());
    else
      channel.reject(result.error);
  }

  void run_command(InvokeMessage invoke, ipc::ReplyChannel& channel) {
    // Copied first, because the command name is moved into the request and the rejection text
    // still needs it.
    const std::string name = invoke.cmd;
    ipc::CommandRequest request{std::move(invoke.cmd), std::move(invoke.payload), ipc::AppHandle(setup.app.identifier),
                                channel};
    // False must mean that the handler did not know the command and has not answered; otherwise
    // the page's message would be answered twice.
    if (!setup.handler(std::move(request))) channel.reject(not_found_text(name));
  }

  void run_credentials(const CredentialMessage& message, ipc::ReplyChannel& channel) {
    // Holds its own copy of the channel, so it can run after this call has returned. On failure
    // the value must be a JSON string, or get throws.
    auto done = [channel](bool ok, nlohmann::json value) mutable {
      if (ok)
        channel.resolve_json(value.dump());
      else
        channel.reject(value.get<std::string>());
    };
    switch (message.op) {
      case CredentialMessage::Op::Get:
        credentials.get(message.name, done);
        break;
      case CredentialMessage::Op::Set:
        credentials.set(message.name, message.value, done);
        break;
      case CredentialMessage::Op::Delete:
        credentials.remove(message.name, done);
        break;
    }
  }
};

Shell::Shell(ShellSetup setup, std::string invoke_key)
    : impl_(std::make_unique<Impl>(std::move(setup), std::move(invoke_key))) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
Shell::~Shell() = default;

// Call once and before run(); throws SetupError when the policy is empty, or when the bridge or
// the view cannot be made.
void Shell::open() { impl_->open(); }

// Returns after gtk_main_quit, which the window's destroy handler calls.
void Shell::run() { gtk_main(); }

}  // namespace halvesta::shell
