#include <glib-unix.h>

#include "app/AppDelegate.hpp"
#include "app/Frame.hpp"
#include "bridge/Server.hpp"
#include "platform/gtk/Gtk.hpp"
#include "platform/gtk/Vault.hpp"

namespace velmora::gtk {
namespace {

constexpr const char* applicationId = "app.velmora.Velmora";

std::string frameFile() { return stateDir() + "/window.ini"; }

std::string readFile(const std::string& path) {
  char* data = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(path.c_str(), &data, &n, nullptr)) return {};
  std::string r(data, n);
  g_free(data);
  return r;
}

// The main window: a hidden title bar (client-side decorations with shadows
// and resize edges, nothing drawn), the web view filling it.
class MainWindow final : public platform::Window {
 public:
  MainWindow(GtkApplication* app, GtkWebView& view) {
    const Frame saved = Frame::read(readFile(frameFile()));
    window_ = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window_, "Velmora");
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_titlebar(window_, titlebar);
    gtk_widget_set_visible(titlebar, FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(window_), Frame::minWidth, Frame::minHeight);
    gtk_window_set_default_size(window_, saved.width, saved.height);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
    gtk_widget_add_css_class(GTK_WIDGET(window_), "velmora-main");

    // The web view's parent is where the title bar press controller goes; the
    // overlay leaves room for the window buttons beside it.
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* web = GTK_WIDGET(view.widget());
    gtk_widget_set_hexpand(web, TRUE);
    gtk_widget_set_vexpand(web, TRUE);
    gtk_box_append(GTK_BOX(content_), web);
    overlay_ = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), content_);
    gtk_window_set_child(window_, overlay_);

    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    g_signal_connect(window_, "notify::fullscreened", G_CALLBACK(onFullscreened), this);
    // GTK 4.8: a window restored maximized shrinks by its shadow at every
    // un-maximize unless it is maximized only once it is mapped.
    if (saved.maximized) mapHandler_ = g_signal_connect(window_, "map", G_CALLBACK(onFirstMap), this);
    gtk_widget_grab_focus(web);
  }

  GtkWindow* widget() const { return window_; }
  AppDelegate* delegate = nullptr;

  bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void present() override { gtk_window_present(window_); }

  void saveFrame() const {
    // A hidden window no longer knows it was maximized: what was saved when
    // it was closed stands.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    Frame f;
    gtk_window_get_default_size(window_, &f.width, &f.height);
    f.maximized = gtk_window_is_maximized(window_);
    if (f.width < Frame::minWidth || f.height < Frame::minHeight) return;
    const std::string path = frameFile();
    g_mkdir_with_parents(stateDir().c_str(), 0700);
    const std::string text = f.write(readFile(path));
    g_file_set_contents_full(path.c_str(), text.data(), gssize(text.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                             nullptr);
  }

 private:
  static gboolean onCloseRequest(GtkWindow* w, gpointer self) {
    static_cast<MainWindow*>(self)->saveFrame();
    gtk_widget_set_visible(GTK_WIDGET(w), FALSE);
    return TRUE;  // closing only hides: the same window and page come back
  }
  static void onFullscreened(GObject*, GParamSpec*, gpointer self) {
    auto* me = static_cast<MainWindow*>(self);
    if (!me->delegate) return;
    // GTK tells after the change; the page is told then.
    if (gtk_window_is_fullscreen(me->window_))
      me->delegate->windowWillEnterFullScreen();
    else
      me->delegate->windowDidExitFullScreen();
  }
  static void onFirstMap(GtkWidget* w, gpointer self) {
    auto* me = static_cast<MainWindow*>(self);
    g_signal_handler_disconnect(w, me->mapHandler_);
    gtk_window_maximize(GTK_WINDOW(w));
  }

  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  gulong mapHandler_ = 0;
};

// Everything that lives from launch to the end of the process.
struct Application {
  std::unique_ptr<GtkWebView> view;
  std::unique_ptr<WebShell> shell;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<AppDelegate> delegate;
};

void launch(GtkApplication* app, Application& a) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window.velmora-main { background-color: #EEF0F3; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  a.view = std::make_unique<GtkWebView>(WebShell::configuration(platform::linuxValues));
  a.shell = std::make_unique<WebShell>(*a.view);
  a.window = std::make_unique<MainWindow>(app, *a.view);
  a.delegate = std::make_unique<AppDelegate>(*a.window, *a.shell);
  a.window->delegate = a.delegate.get();

  WebShell* shell = a.shell.get();
  a.view->onTitlebarMessage = [shell](const nlohmann::json& body) { shell->titlebarMessage(body); };
  a.view->onBridgeMessage = [shell](const std::string& sender, const std::string& json,
                                    std::function<void(bool, const std::string&)> reply) {
    Server::receive(sender, json, [shell](const nlohmann::json& message) { return shell->reveal(message); },
                    [reply = std::move(reply)](Server::WireReply r) { reply(r.ok, r.text); });
  };
  a.delegate->didFinishLaunching();
}

void onActivate(GtkApplication* app, gpointer data) {
  auto& a = *static_cast<Application*>(data);
  if (!a.delegate)
    launch(app, a);
  else
    a.delegate->shouldHandleReopen();
}

void quit(Application& a, GApplication* app) {
  if (a.window) a.window->saveFrame();
  g_application_quit(app);
}

gboolean onTerminate(gpointer data) {
  auto* pair = static_cast<std::pair<Application*, GApplication*>*>(data);
  quit(*pair->first, pair->second);
  return G_SOURCE_CONTINUE;
}

void onQuitAction(GSimpleAction*, GVariant*, gpointer data) {
  auto* p = static_cast<std::pair<Application*, GApplication*>*>(data);
  quit(*p->first, p->second);
}

void prepareWebProcesses() {
  const char* env = g_getenv("VELMORA_WEBEXT_DIR");
  const std::string dir = platform::extensionDir(env ? std::optional<std::string>(env) : std::nullopt,
                                                 executableDir(), installedPath(VELMORA_WEBEXT_INSTALL_DIR),
                                                 [](const std::string& d) { return g_file_test(d.c_str(), G_FILE_TEST_IS_DIR) != 0; });
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
  // The web process sees only what is added to its sandbox, and only if it
  // is added before the first web process starts.
  webkit_web_context_add_path_to_sandbox(context, dir.c_str(), TRUE);
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const platform::Overrides overrides = takeOverrides(args);
  std::vector<char*> rest;
  for (std::string& s : args) rest.push_back(s.data());
  rest.push_back(nullptr);

  GSettingsDefaults stored;
  platform::OverriddenDefaults defaults(overrides, stored);
  Application a;
  FprintBiometry sensor(nullptr, [&a]() -> GtkWindow* { return a.window ? a.window->widget() : nullptr; });
  SecretServiceStore secrets;
  DesktopWorkspace workspace;
  platform::Scope services({&defaults, &sensor, &secrets, &workspace});

  GtkApplication* app = gtk_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(onActivate), &a);
  // Web processes are prepared only in the instance that will show the window.
  g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication*, gpointer) { prepareWebProcesses(); }), nullptr);

  GSimpleAction* quitAction = g_simple_action_new("quit", nullptr);
  std::pair<Application*, GApplication*> ctx{&a, G_APPLICATION(app)};
  g_signal_connect(quitAction, "activate", G_CALLBACK(onQuitAction), &ctx);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quitAction));
  g_object_unref(quitAction);
  guint term = g_unix_signal_add(SIGTERM, onTerminate, &ctx);
  guint intr = g_unix_signal_add(SIGINT, onTerminate, &ctx);

  int status = g_application_run(G_APPLICATION(app), int(rest.size() - 1), rest.data());
  g_source_remove(term);
  g_source_remove(intr);
  // Torn down in the reverse of the order they were built.
  a.delegate.reset();
  a.window.reset();
  a.shell.reset();
  a.view.reset();
  g_object_unref(app);
  return status;
}

}  // namespace velmora::gtk
