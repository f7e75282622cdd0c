// The platform floor: a bare GTK 4 window with one WebKitGTK 6.0 web view
// loading the given URL, nothing else; with --handler, a page-world
// "velmora" message handler that replies nothing at once; with --software, the
// web view's hardware acceleration off, as Velmora sets it on a machine without
// a GPU (the environment variables it sets there are the caller's to give); with --csd, a hidden
// title bar widget of its own, as Velmora's window has, so the window draws its own decorations.
// usage: velmora-floor URL PROFILE [--handler] [--software] [--csd]
#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char* url = nullptr;
static const char* profile = nullptr;
static bool withHandler = false;
static bool software = false;
static bool csd = false;

// The cheapest reply a page-world handler can give: none at all, at once.
static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer) {
  JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, nothing);
  if (nothing) g_object_unref(nothing);
  return TRUE;
}

static void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  if (csd) {
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_titlebar(GTK_WINDOW(window), titlebar);
    gtk_widget_set_visible(titlebar, FALSE);
  }
  gchar* data = g_build_filename(profile, "data", nullptr);
  gchar* cache = g_build_filename(profile, "cache", nullptr);
  WebKitNetworkSession* session = webkit_network_session_new(data, cache);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (withHandler) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmora", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::velmora", G_CALLBACK(onMessage), nullptr);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                            "user-content-manager", content, nullptr));
  if (software)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_object_unref(content);
  g_object_unref(session);
  g_free(data);
  g_free(cache);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  url = argv[1];
  profile = argv[2];
  for (int i = 3; i < argc; ++i) {
    if (g_str_equal(argv[i], "--handler"))
      withHandler = true;
    else if (g_str_equal(argv[i], "--software"))
      software = true;
    else if (g_str_equal(argv[i], "--csd"))
      csd = true;
    else
      return 2;
  }
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  char* args[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
