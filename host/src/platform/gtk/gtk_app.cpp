// The GTK window and WebKitGTK web view: serves the asset table on the app origin, carries the
// bridge, keeps the window on the app origin (everything else goes to the default browser),
// answers permission requests and downloads, and listens for hand-overs from second starts.
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/policy.h"
#include "platform/window.h"
#include "services/support_relay.h"
#include "url.h"

namespace pennix::platform {
namespace {

// Static initialisation runs on the thread that then runs the window.
const std::thread::id window_thread = std::this_thread::get_id();

// State shared by the GTK and WebKit callbacks, which get its address as user data. It lives on
// run_window's stack, so a callback must not fire after that function returns. window turns null
// once the window is destroyed, and the control functions test it for that reason.
struct Gtk {
  WindowHost* host = nullptr;
  WindowControl* control = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string window_label;
  int exit_code = 0;
  std::string downloads;
};

// The way out for addresses that may not load in the window, used by on_decide_policy and
// on_create. The scope is tested first so that a refusal gets its own log line, apart from a
// failure to launch the browser.
void send_to_browser(Gtk& g, const std::string& uri) {
  if (!g.host->open_external->in_scope(uri)) {
    g.host->log->warn("refused to leave the app origin for " + url::redact(uri));
    return;
  }
  auto opened = g.host->open_external->open(uri);
  if (opened)
    g.host->log->info("opened in the default browser: " + url::redact(uri));
  else
    g.host->log->warn(opened.error());
}

// ---- asset serving -------------------------------------------------------------------------

void finish(WebKitURISchemeRequest* request, int status, const char* type, GBytes* body) {
  // finish takes over the caller's reference to body and drops it at the end. The stream and the
  // request hold references of their own, so the bytes stay alive while WebKit is still reading
  // them.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void not_found(WebKitURISchemeRequest* request) {
  static constexpr char kBody[] = "Not found";
  // The array is static, so the bytes are used in place without a copy. One is subtracted to leave
  // out the terminating zero: 9 bytes are sent, not 10.
  finish(request, 404, "text/plain; charset=utf-8", g_bytes_new_static(kBody, sizeof(kBody) - 1));
}

void answer_json(WebKitURISchemeRequest* request, long status, const std::string& type,
                 const std::string& text) {
  // g_bytes_new copies the text, so the caller's string may go away before WebKit has read the
  // response.
  GBytes* body = g_bytes_new(text.data(), text.size());
  finish(request, static_cast<int>(status), type.c_str(), body);
}

// The support form posts to its own origin: the message goes on to the backend, off this
// thread, and the page gets the backend's answer.
void relay_support(Gtk& g, WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0)
    return answer_json(request, 405, "application/json", R"({"message":"Only POST is accepted here."})");
  std::string body;
  if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
    char chunk[8192];
    gssize n = 0;
    // Reading stops at the end of the body or once it has passed the limit, so at most one chunk
    // of 8192 bytes beyond kSupportMaxBody is held in memory, however much the page sends.
    while (body.size() <= services::kSupportMaxBody &&
           (n = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr)) > 0)
      body.append(chunk, static_cast<std::size_t>(n));
    g_object_unref(in);
  }
  // This call returns before the backend has answered, so the request needs an extra reference
  // until the posted task has finished it.
  g_object_ref(request);
  // Body and backend address are captured by value because the thread outlives this call. It does
  // not touch the request itself: the answer is posted back, since WebKit objects belong to the
  // window thread.
  std::thread([request, body = std::move(body), backend = g.host->backend_url]() {
    auto answer = services::relay_support(backend, body);
    post_to_window_thread([request, answer = std::move(answer)] {
      answer_json(request, answer.status, answer.content_type, answer.body);
      g_object_unref(request);
    });
  }).detach();
}

// Serves a request on the app scheme: first the origin check, then the support form's path, then
// the packaged files. A file that is missing or cannot be decoded gives 404, the second case with
// an error in the log.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!on_app_origin(uri)) return not_found(request);
  const std::string_view rest = uri.substr(config::kAppOrigin.size());
  // The query and fragment are cut off for this comparison only; resolve below gets the rest with
  // them still attached.
  if (rest.substr(0, rest.find_first_of("?#")) == services::kSupportPath)
    return relay_support(g, request);
  const auto asset = g.host->assets->resolve(rest.empty() ? "/" : rest);
  if (!asset) {
    g.host->log->debug("not found: " + url::redact(uri));
    return not_found(request);
  }
  auto bytes = assets::AssetTable::decode(*asset);
  if (!bytes) {
    g.host->log->error(bytes.error());
    return not_found(request);
  }
  // The decoded bytes move to the heap and GBytes frees them with its last reference, so a large
  // file is served without another copy.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes).value());
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  const std::string type(asset->content_type);
  finish(request, 200, type.c_str(), body);
}

// ---- bridge --------------------------------------------------------------------------------

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  const char* page = webkit_web_view_get_uri(g.view);
  // The page's address is read when the message arrives, so the bridge judges the call by the page
  // loaded then, even if the reply comes much later.
  bridge::Caller caller{g.window_label, page ? page : ""};
  // The reply may come later (updates run off this thread): keep it until it is answered.
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  // Must be called exactly once for each message, because delivering also drops the references to
  // the reply and the context taken above. It may be called from another thread: it then posts the
  // delivery, and on the window thread it delivers at once.
  auto answer = [reply, context](std::string text) {
    auto deliver = [reply, context, text = std::move(text)] {
      JSCValue* out = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, out);
      g_object_unref(out);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (std::this_thread::get_id() == window_thread)
      deliver();
    else
      post_to_window_thread(std::move(deliver));
  };
  // The bridge takes JSON text only, so another kind of value is answered here, in the same reply
  // shape that the page's invoke parses.
  if (!jsc_value_is_string(value)) {
    answer(R"({"id":null,"ok":false,"error":"refused: malformed message"})");
  } else {
    char* text = jsc_value_to_string(value);
    g.host->bridge->handle_async(text, caller, answer);
    g_free(text);
  }
  // TRUE tells WebKit that the message is handled, including when the answer is still to come.
  return TRUE;
}

// Events reach the page as a script run in it. Nothing is sent while no page is loaded or the page
// is off the app origin, so a foreign page gets no payload; such an event is dropped, not queued.
void emit_to_page(Gtk& g, const std::string& event, const bridge::json& payload) {
  const char* page = webkit_web_view_get_uri(g.view);
  if (!page || !on_app_origin(page)) return;
  const std::string script = bridge::event_script(event, payload);
  webkit_web_view_evaluate_javascript(g.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---- navigation, windows, permissions, downloads --------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  // Responses must be dealt with first: the cast further down holds only for the navigation and
  // new-window kinds.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Content the web view cannot show becomes a download, which then goes through
    // on_download_started. FALSE for the rest leaves WebKit's default handling in place.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  // Only an ordinary navigation may load inside. A request for a new window goes to
  // send_to_browser even when its address would be allowed here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && may_load_inside(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  send_to_browser(g, target);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  send_to_browser(g, uri ? uri : "");
  return nullptr;  // never a second window
}

// Sorts the request into a kind and lets grant_permission decide from that and the page's address.
// Both outcomes answer the request, and TRUE keeps WebKit's default handler from answering it
// again.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  const char* page = webkit_web_view_get_uri(view);
  const PermissionKind kind =
      WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)    ? PermissionKind::kMicrophoneOrCamera
      : WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) ? PermissionKind::kDeviceInfo
                                                          : PermissionKind::kOther;
  if (grant_permission(kind, page ? page : "")) {
    webkit_permission_request_allow(request);
  } else {
    g.host->log->info("permission refused for " + url::redact(page ? page : ""));
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Picks a free name in the downloads folder. The file system calls take an error code so that they
// report failure instead of throwing through WebKit's C code.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  namespace fs = std::filesystem;
  const fs::path folder = g.downloads;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string name = safe_file_name(suggested ? suggested : "");
  fs::path target = folder / name;
  const fs::path stem = fs::path(name).stem(), ext = fs::path(name).extension();
  // If report.pdf exists, report (1).pdf is tried next, then (2), up to (999). Only the last
  // extension is split off, so archive.tar.gz becomes archive.tar (1).gz.
  for (int i = 1; fs::exists(target, ec) && i < 1000; ++i)
    target = folder / (stem.string() + " (" + std::to_string(i) + ")" + ext.string());
  // Covers a file that appears after the check above, and the case where all the tried names are
  // taken: the existing file is not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, target.c_str());
  g.host->log->info("download saved to " + target.string());
  return TRUE;
}

// Connected on the web context, so it also sees the downloads that on_decide_policy starts. The
// Gtk pointer is passed on to the destination handler.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  // A new document replaced the old one (and its listener): until the new page's listener
  // subscribes, handed-over links wait in the queue. Downloads and refused navigations never
  // commit, so they leave the listener as it is.
  if (event == WEBKIT_LOAD_COMMITTED) g.host->deep_link->page_loading();
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  g.host->log->info("page loaded: " + url::redact(uri ? uri : ""));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  g.host->log->warn("page failed: " + url::redact(uri ? uri : "") + ": " +
                    (error ? error->message : ""));
  // FALSE lets WebKit go on to show its own error page.
  return FALSE;
}

// ---- hand-over from second starts ------------------------------------------------------------

struct Connection {
  Gtk* g;
  int fd;
  std::string buffer;
};

// A link goes to the deep-link service before the window is raised, and a refused link does not
// raise it. A message without a link only raises the window.
void handle_forwarded(Gtk& g, const std::string& message) {
  const auto forwarded = decode(message);
  if (!forwarded) {
    g.host->log->warn("ignored a malformed hand-over message");
    return;
  }
  if (forwarded->kind == Forwarded::Kind::kOpen) {
    if (!g.host->deep_link->accept(forwarded->address)) {
      g.host->log->warn("ignored a handed-over address that is not a desktop link");
      return;
    }
    g.host->log->info("deep link handed over: " + url::redact(forwarded->address));
  }
  g.control->raise();
}

// Collects a message over as many wake-ups as it takes. The descriptor must be non-blocking, or
// the read would hold up the window while a peer is slow to send.
gboolean on_connection_readable(gint fd, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n > 0) {
      c->buffer.append(chunk, static_cast<size_t>(n));
      // A message of exactly kMaxMessage bytes is still accepted. Stopping at the first byte
      // beyond keeps a peer from growing the buffer without end.
      if (c->buffer.size() > kMaxMessage) break;
      continue;
    }
    // Nothing more to read for now: the source stays and the loop calls again when data or the
    // hang-up arrives.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    break;  // end of message, or error
  }
  if (c->buffer.size() <= kMaxMessage)
    handle_forwarded(*c->g, c->buffer);
  else
    c->g->host->log->warn("ignored an oversized hand-over message");
  ::close(fd);
  // Comes last because the handling above still reads the buffer. Removing the source does not
  // close the descriptor, so that is done by hand as well.
  delete c;
  return G_SOURCE_REMOVE;
}

gboolean on_instance_readable(gint, GIOCondition, gpointer data) {
  auto& g = *static_cast<Gtk*>(data);
  // Several second starts may be waiting behind one wake-up, so peers are accepted until none is
  // left. Hang-up is watched too, since the peer closing its end is what marks the end of a
  // message.
  for (int fd; (fd = g.host->instance->accept_peer()) >= 0;)
    g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  on_connection_readable, new Connection{&g, fd, {}});
  return G_SOURCE_CONTINUE;
}

void add_app_script(WebKitUserContentManager* manager, std::string_view source) {
  static const gchar* const kAllow[] = {"app://localhost/*", nullptr};
  // A string_view need not end in a zero, which the C function requires, hence the copy.
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

// May be called from any thread. The task runs in a later turn of the main loop, not inside this
// call, even when the caller is already on the window thread. Default priority puts it ahead of
// GTK's redraws, where an ordinary idle task would wait behind them.
void post_to_window_thread(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Handed to OpenExternal in main.cpp as its launcher. Failure comes back as text copied out of the
// GError before that is cleared.
services::Status open_with_default_handler(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    return Error{"open-external: " + why};
  }
  return std::monostate{};
}

// Sets up the web context, scripts, view and window in that order, loads the start page and blocks
// in the GTK loop. Returns 1 when there is no display, otherwise the code given to control.quit,
// or 0 when the window was simply closed.
int run_window(int& argc, char**& argv, WindowHost& host, WindowControl& control) {
  g_set_prgname(host.config->identity.package.c_str());  // the window's class, for .desktop
  g_set_application_name(host.config->identity.product.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    host.log->error("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
    return 1;
  }
  const config::WindowConfig& wc = host.config->windows.front();
  Gtk g;
  g.host = &host;
  g.control = &control;
  g.window_label = wc.label;
  const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // The desktop may have no download folder configured; the name is then assumed under the home
  // folder.
  g.downloads = dl ? dl : (std::string(g_get_home_dir()) + "/Downloads");

  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", host.web_data_dir.c_str(),
                                      "base-cache-directory", host.web_cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(config::kAppScheme);
  // Registered before the view exists, so the first page can already be served. There is no
  // destroy callback because g is on the stack.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_app_request, &g, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Browser features such as the microphone are offered to secure origins only, and a private
  // scheme does not count as one by default.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &g);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // This name, the one in the signal below and the one bridge_script looks up in messageHandlers
  // must be the same, or the page finds no channel.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "pennixHost",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::pennixHost",
                   G_CALLBACK(on_message), &g);
  add_app_script(content, bridge::bridge_script());
  add_app_script(content, bridge::link_interceptor_script());
  if (host.test_user_script) add_app_script(content, *host.test_user_script);

  WebKitSettings* settings = webkit_settings_new();
  // Makes media capture available to the page at all; on_permission still decides on each request.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              host.test_user_script.has_value());
  // Without a graphics processor, accelerated drawing runs through GL emulated on the processor:
  // the first frame alone then takes over a second. Plain drawing is the fast path there.
  if (!has_gpu_render_node("/dev/dri")) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  // The context and content manager can only be given at construction, so they are passed here.
  // The view keeps its own references, which is why the local ones are dropped below.
  g.view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(g.view, "decide-policy", G_CALLBACK(on_decide_policy), &g);
  g_signal_connect(g.view, "create", G_CALLBACK(on_create), &g);
  g_signal_connect(g.view, "permission-request", G_CALLBACK(on_permission), &g);
  g_signal_connect(g.view, "load-changed", G_CALLBACK(on_load_changed), &g);
  g_signal_connect(g.view, "load-failed", G_CALLBACK(on_load_failed), &g);

  g.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g.window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(g.window), wc.width, wc.height);
  GdkGeometry geometry{};
  geometry.min_width = wc.min_width;
  geometry.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(g.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(g.window), GTK_WIDGET(g.view));
  // Every way of closing the window ends here. The pointer is cleared first, so later calls
  // through control do nothing instead of using a dead widget.
  g_signal_connect(g.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Gtk*>(data)->window = nullptr;
                     gtk_main_quit();
                   }),
                   &g);
  // Fires when the page calls window.close(), and takes the same path as closing the window by
  // hand.
  g_signal_connect(
      g.view, "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), g.window);

  control.raise = [&g] {
    if (g.window) gtk_window_present(GTK_WINDOW(g.window));
  };
  control.set_title = [&g](const std::string& t) {
    if (g.window) gtk_window_set_title(GTK_WINDOW(g.window), t.c_str());
  };
  control.close = [&g] {
    if (g.window) gtk_widget_destroy(g.window);
  };
  // Ends only the loop; the window is still there afterwards and is destroyed below.
  control.quit = [&g](int code) {
    g.exit_code = code;
    gtk_main_quit();
  };
  host.events->set_sink([&g](const std::string& event, const bridge::json& payload) {
    emit_to_page(g, event, payload);
  });

  // Zero means no source was added, as GLib's source numbers start above it; the clean-up relies
  // on that.
  guint instance_source = 0;
  if (host.instance && host.instance->listen_fd() >= 0)
    instance_source = g_unix_fd_add(host.instance->listen_fd(), G_IO_IN, on_instance_readable, &g);

  const std::string start =
      std::string(config::kAppOrigin) + (host.start_path.empty() ? wc.start_path : host.start_path);
  webkit_web_view_load_uri(g.view, start.c_str());
  gtk_widget_show_all(g.window);
  gtk_main();

  // From here on g is about to go away, while the services in main.cpp still hold events and
  // control. The sink that captured g is therefore removed first.
  host.events->set_sink(nullptr);
  // Functions that do nothing, not empty ones: calling an empty std::function would throw.
  control = WindowControl{[] {}, [](const std::string&) {}, [] {}, [](int) {}};
  // Still set after control.quit. It must be destroyed while g exists, because the destroy handler
  // writes to it.
  if (g.window) gtk_widget_destroy(g.window);
  if (instance_source) g_source_remove(instance_source);
  g_object_unref(context);
  return g.exit_code;
}

}  // namespace pennix::platform
