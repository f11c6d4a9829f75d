// The start-up floor: the least a WebKitGTK program can do to show a page from a custom scheme.
// One window, one web view, a one-line page (marked as the sign-in card is); with PENNIX_TEST_USER_SCRIPT set, the same test
// script the host benchmark uses (console on stdout) so both are timed the same way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  static constexpr char kPage[] = "<!doctype html><title>floor</title><p data-testid=\"sign-in-card\">floor</p>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof(kPage) - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof(kPage) - 1, "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "floor");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  if (const char* path = std::getenv("PENNIX_TEST_USER_SCRIPT")) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    WebKitUserScript* script =
        webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
