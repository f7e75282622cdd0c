#include <glib-unix.h>
#include <glib/gi18n.h>
#include "app/Identity.hpp"

#include <clocale>

#include <adwaita.h>
#include "app/AppDelegate.hpp"
#include "app/CommandLine.hpp"
#include "app/Frame.hpp"
#include "app/SecondStart.hpp"
#include "bridge/Server.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/DesktopWorkspace.hpp"
#include "platform/gtk/FprintBiometry.hpp"
#include "platform/gtk/FreedMemory.hpp"
#include "platform/gtk/GSettingsDefaults.hpp"
#include "platform/gtk/GlibTimers.hpp"
#include "platform/gtk/Locations.hpp"
#include "platform/gtk/MainLoop.hpp"
#include "platform/gtk/Rendering.hpp"
#include "platform/gtk/SecretServiceStore.hpp"
#include "platform/gtk/Signals.hpp"
#include "platform/gtk/ViewReports.hpp"
#include "platform/gtk/WindowIcon.hpp"
#include "shell/Spelling.hpp"

namespace velmora::gtk {

void Application::quit() {
  if (window) window->saveFrame();
  if (app) g_application_quit(G_APPLICATION(app));
}

namespace {

constexpr const char* applicationId = Identity::applicationId;

void prepareStyle();
void prepareSpelling(WebKitWebContext* context);

void launch(GtkApplication* app, Application& a) {
  const platform::Services& services = *a.services;
  a.view = std::make_unique<GtkWebView>(
      WebShell::configuration(platform::linuxValues, services.settings, a.vault->kind()), a.rendering,
      services.timers);
  a.shell = std::make_unique<WebShell>(*a.view, services, platform::linuxValues);
  // The web and network processes start while the styles load and the
  // window is built. Nothing of the load reaches the shell before this
  // returns to the main loop, by which time its handlers are connected; the
  // page learns the colour scheme the styles choose before its document exists.
  // The engine asks what is kept as it starts the web process, within the first load.
  connectNotifications(a);
  AppDelegate::willFinishLaunching(*a.shell);
  prepareStyle();
  a.window = std::make_unique<MainWindow>(app, *a.view, *a.shell);
  a.buttonStyle = std::make_unique<ButtonStyle>();
  a.reports = std::make_unique<ShellReports>(a);
  a.shell->setListener(a.reports.get());
  carryIcon(a.window->widget());
  a.delegate = std::make_unique<AppDelegate>(*a.window, *a.shell);
  a.window->delegate = a.delegate.get();
  a.window->panels = &a.panels;
  a.delegate->setListener(a.reports.get());
  installMenus(app, a);
  connectShell(a);
  WebShell* shell = a.shell.get();
  a.inbox = std::make_unique<Server::Inbox>(
      offload,
      Server::Context{services.settings, *a.vault,
                      [shell](const nlohmann::json& message, std::function<void(bool)> done) {
                        shell->reveal(message, offload, [done = std::move(done)](bool ok) {
                          done(ok);
                          releaseFreedMemory();
                        });
                      }},
      whenIdle);
  a.viewReports = std::make_unique<ViewReports>(a);
  a.view->setListener(a.viewReports.get());
  a.delegate->didFinishLaunching();
  // Not needed until the user types: set up once the start is under way.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) {
        prepareSpelling(webkit_web_context_get_default());
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void onActivate(GtkApplication* app, gpointer data) {
  auto& a = *static_cast<Application*>(data);
  if (a.delegate) return void(a.delegate->shouldHandleReopen());
  if (a.launching) return;  // the window comes when it is launched
  a.launching = true;
  // Nothing shows a window yet, so the application is held meanwhile.
  g_application_hold(G_APPLICATION(app));
  // The web process learns of a screen reader's events only when it starts.
  a.accessibility =
      std::make_unique<PageAccessibility>(g_application_get_dbus_connection(G_APPLICATION(app)));
  a.beforeLaunch([app, &a] {
    a.accessibility->whenReady([app, &a] {
      launch(app, a);
      g_application_release(G_APPLICATION(app));
    });
  });
}

gboolean onTerminate(gpointer data) {
  static_cast<Application*>(data)->quit();
  return G_SOURCE_CONTINUE;
}

bool isDir(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != 0; }

// libadwaita replaces GTK's own theme with an empty one and loads its style
// sheet instead, but GTK has by then parsed its own theme, as costly as
// libadwaita's, when its settings were made. Started here, GTK makes them with
// the empty theme; the variable goes again at once (as GDK drops the startup
// id it read), so that libadwaita loads its style sheet and nothing started
// later inherits it. A theme the user chose with GTK_THEME is left alone, as
// libadwaita leaves it. Only the instance that shows the window starts GTK.
struct VelmoraApplication {
  GtkApplication parent;
};
struct VelmoraApplicationClass {
  GtkApplicationClass parent;
};
G_DEFINE_TYPE(VelmoraApplication, velmora_application, GTK_TYPE_APPLICATION)

void startWithEmptyTheme(GApplication* app) {
  const bool chosen = g_getenv("GTK_THEME") != nullptr;
  if (!chosen) g_setenv("GTK_THEME", "Adwaita-empty", TRUE);
  G_APPLICATION_CLASS(velmora_application_parent_class)->startup(app);
  if (chosen) return;
  gtk_settings_get_default();
  g_unsetenv("GTK_THEME");
}

void velmora_application_class_init(VelmoraApplicationClass* c) {
  G_APPLICATION_CLASS(c)->startup = startWithEmptyTheme;
}
void velmora_application_init(VelmoraApplication*) {}

// Dialogs, and through GTK's dark-theme setting the page's
// prefers-color-scheme, follow the desktop's light or dark preference, live.
void prepareStyle() {
  adw_init();
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  // A build tree runs without installing: its icon folder stands in for the theme's.
  if (const auto icons = platform::buildTreeIcons(executableDir(), isDir))
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), icons->c_str());
}

void prepareSpelling(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const char* const* n = g_get_language_names(); *n; ++n) names.emplace_back(*n);
  const std::vector<std::string> languages = Spelling::languages(names);
  std::vector<const char*> list;
  for (const auto& l : languages) list.push_back(l.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

void prepareWebProcesses() {
  const char* env = g_getenv("VELMORA_WEBEXT_DIR");
  const std::string dir =
      platform::extensionDir(env ? std::optional<std::string>(env) : std::nullopt, executableDir(),
                             installedPath(VELMORA_WEBEXT_INSTALL_DIR), isDir);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
  // The web process sees only what is added to its sandbox, and only if it
  // is added before the first web process starts.
  webkit_web_context_add_path_to_sandbox(context, dir.c_str(), TRUE);
}

// Messages in the user's language: the catalogues of a build tree, else the
// installed ones of the prefix the binary runs from.
void prepareTranslations() {
  setlocale(LC_ALL, "");
  const std::string dir =
      platform::localeDir(executableDir(), installedPath(VELMORA_LOCALE_INSTALL_DIR), isDir);
  bindtextdomain(GETTEXT_PACKAGE, dir.c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
}

// An address left over from a session that is gone counts as no session
// bus: the web processes' sandbox would otherwise proxy it and fail. The
// connection made here is the one GApplication goes on to use, as long as
// the caller holds it (GLib keeps the shared one only while it is used).
GDBusConnection* forgetUnreachableSessionBus() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
  g_autoptr(GError) error = nullptr;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) return bus;
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  g_unsetenv("DBUS_SESSION_BUS_PID");
  return nullptr;
}

void putOverrides(const platform::Overrides& overrides, GVariantDict* options) {
  if (overrides.origin) g_variant_dict_insert(options, "origin", "s", overrides.origin->c_str());
  if (overrides.inspectable) g_variant_dict_insert(options, "inspectable", "b", TRUE);
}

platform::Overrides takeOverrides(GApplicationCommandLine* line) {
  GVariantDict* options = g_application_command_line_get_options_dict(line);
  platform::Overrides overrides;
  const char* origin = nullptr;
  if (g_variant_dict_lookup(options, "origin", "&s", &origin)) overrides.origin = origin;
  gboolean inspectable = FALSE;
  overrides.inspectable = g_variant_dict_lookup(options, "inspectable", "b", &inspectable) && inspectable;
  return overrides;
}

}  // namespace

int run(int argc, char** argv) {
  prepareTranslations();
  // Read before GApplication does: it answers a bad option with status 1,
  // where command-line programs use 2, and the overrides are needed first.
  CommandLine::Parsed line = CommandLine::parse(std::vector<std::string>(argv, argv + argc));
  if (line.error) {
    g_printerr("velmora: %s\n%s\n", line.error->c_str(), _("Run 'velmora --help' to see the options."));
    return 2;
  }
  if (line.stray) {
    g_printerr("%s\n", CommandLine::strayLine(*line.stray).c_str());
    return 2;
  }
  if (line.version) {
    g_print("%s\n", CommandLine::versionLine().c_str());
    return 0;
  }
  const platform::Overrides overrides = line.overrides;
  std::vector<char*> rest;
  for (std::string& s : line.rest) rest.push_back(s.data());
  rest.push_back(nullptr);

  g_autoptr(GDBusConnection) bus = forgetUnreachableSessionBus();
  // What a window without a title of its own is called (X11 names each one),
  // and the accessible application's name; GLib would take the program's.
  g_set_application_name("Velmora");
  Application a;
  a.rendering = prepareRendering();
  GSettingsDefaults stored;
  platform::OverriddenDefaults defaults(overrides, stored);
  FprintBiometry sensor(nullptr, [&a]() -> GtkWindow* { return a.window ? a.window->widget() : nullptr; });
  // The bridge script carries the biometry: asked now, answered while GTK starts.
  sensor.prime();
  a.beforeLaunch = [&sensor](std::function<void()> then) { sensor.whenPrimed(std::move(then)); };
  SecretServiceStore secrets;
  DesktopWorkspace workspace;
  GlibTimers timers;
  const platform::Services services{defaults, sensor, secrets, workspace, timers};
  Biometric::Vault vault(sensor, secrets);
  a.services = &services;
  a.vault = &vault;

  GtkApplication* app = GTK_APPLICATION(
      g_object_new(velmora_application_get_type(), "application-id", applicationId, "flags",
                   // The demo runs under an id of its own.
                   G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_CAN_OVERRIDE_APP_ID, nullptr));
  g_application_add_main_option_entries(G_APPLICATION(app), CommandLine::entries());
  // The values were read above; GApplication only lists the options and lets them through.
  Connections signals;
  // They travel in the options to the running instance, when there is one.
  signals.connect<int(GApplication*, GVariantDict*)>(app, "handle-local-options",
                                                     [&overrides](GApplication*, GVariantDict* options) {
                                                       putOverrides(overrides, options);
                                                       return -1;
                                                     });
  signals.connect<int(GApplication*, GApplicationCommandLine*)>(
      app, "command-line", [&defaults, &stored](GApplication* app, GApplicationCommandLine* line) {
        if (g_application_command_line_get_is_remote(line)) {
          const auto told = SecondStart::message(defaults, takeOverrides(line), stored);
          if (told) g_application_command_line_printerr(line, "%s\n", told->c_str());
        }
        g_application_activate(app);
        return 0;
      });
  signals.connect<void(GtkApplication*)>(app, "activate", [&a](GtkApplication* app) { onActivate(app, &a); });
  // Web processes are prepared only in the instance that will show the window.
  signals.connect<void(GApplication*)>(app, "startup", [&defaults](GApplication*) {
    // Said once, by the instance that shows the window: the origin is read
    // again at every use, silently.
    if (auto problem = Server::originProblem(defaults)) g_printerr("%s\n", problem->c_str());
    prepareWebProcesses();
  });

  a.app = app;
  guint term = g_unix_signal_add(SIGTERM, onTerminate, &a);
  guint intr = g_unix_signal_add(SIGINT, onTerminate, &a);

  int status = g_application_run(G_APPLICATION(app), int(rest.size() - 1), rest.data());
  g_source_remove(term);
  g_source_remove(intr);
  // Torn down in the reverse of the order they were built; the view tells no one from here on.
  if (a.view) a.view->setListener(nullptr);
  releaseShell(a);
  a.accessibility.reset();
  a.delegate.reset();
  a.window.reset();
  a.shell.reset();
  a.view.reset();
  g_object_unref(app);
  return status;
}

}  // namespace velmora::gtk
