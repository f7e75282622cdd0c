#include "platform/gtk/MainWindow.hpp"
#include <adwaita.h>
#include <glib/gi18n.h>
#include <cmath>
#include "app/About.hpp"
#include "app/Frame.hpp"
#include "app/Identity.hpp"
#include "app/Menus.hpp"
#include "bridge/Server.hpp"
#include "platform/gtk/AppMenu.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/DownloadsPanel.hpp"
#include "platform/gtk/FindBar.hpp"
#include "platform/gtk/Locations.hpp"
#include "platform/gtk/ShellKeys.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/FullScreenBar.hpp"
#include "shell/ReplaceFile.hpp"

namespace velmora::gtk {
namespace {

constexpr int buttonSize = 16;

std::string frameFile() { return stateDir() + "/window.ini"; }

std::string readFile(const std::string& path) {
  g_autofree char* data = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(path.c_str(), &data, &n, nullptr)) return {};
  return std::string(data, n);
}

void loadStyle() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  const std::string style = std::string("window.velmora-main { background-color: ") +
                            Identity::backgroundCss +
                            "; }"
                            "button.velmora-light { min-width: 16px; min-height: 16px; padding: 0;"
                            "  margin: 0; border: none; border-radius: 9999px; box-shadow: none;"
                            "  background-image: none; }"
                            // Their colours follow the band under them: ButtonStyle.
                            "button.velmora-light > * { min-width: 16px; min-height: 16px; }";
  gtk_css_provider_load_from_data(css, style.c_str(), -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

struct MainWindow::Impl {
  MainWindow* owner;
  GtkWindow* window = nullptr;
  GtkWidget* content = nullptr;  // the web view's parent: the press controller lives here
  GtkWidget* overlay = nullptr;
  std::array<GtkWidget*, 3> lights{};
  GtkWebView& view;
  WebShell& shell;
  gulong mapHandler = 0;
  Connections signals;              // disconnected with the window's state: no handler outlives what it uses
  std::unique_ptr<ShellKeys> keys;  // the menu's Ctrl and Alt keys
  std::unique_ptr<FindBar> findBar;
  std::unique_ptr<DownloadsPanel> downloads;
  std::unique_ptr<AppMenu> appMenu;
  FullScreenBar fullScreenBar;

  Titlebar::Gesture gesture;
  Titlebar::TabOut tabOut;
  GdkEvent* tabFromPage =
      nullptr;  // held while `tabOut` remembers it, so that no later event takes its address
  double surfaceX = 0, surfaceY = 0;  // where a taken press began, for the move

  Impl(MainWindow* o, GtkWebView& v, WebShell& s) : owner(o), view(v), shell(s) {}

  GdkToplevel* toplevel() const { return GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(window))); }

  std::array<Rect, 3> lightFrames() const { return Titlebar::lightFrames(buttonSize, buttonSize); }

  gboolean event(GtkEventController* controller, GdkEvent* ev) {
    using Step = Titlebar::Gesture::Step;
    const GdkEventType type = gdk_event_get_event_type(ev);
    if (type != GDK_BUTTON_PRESS && type != GDK_MOTION_NOTIFY && type != GDK_BUTTON_RELEASE) return FALSE;
    if (type == GDK_BUTTON_RELEASE) return gesture.release() != Step::PassOn;
    GtkWidget* widget = gtk_event_controller_get_widget(controller);
    double sx = 0, sy = 0, nx = 0, ny = 0;
    gdk_event_get_position(ev, &sx, &sy);                            // surface coordinates
    gtk_native_get_surface_transform(GTK_NATIVE(window), &nx, &ny);  // the shadow around the window
    graphene_point_t in = GRAPHENE_POINT_INIT(float(sx - nx), float(sy - ny)), p;
    if (!gtk_widget_compute_point(GTK_WIDGET(window), widget, &in, &p)) return FALSE;

    if (type == GDK_MOTION_NOTIFY) {
      if (fullScreenBar.pointer(p.y)) showLights();
      const GdkModifierType state = gdk_event_get_modifier_state(ev);
      const unsigned held = (state & GDK_BUTTON1_MASK ? 1u : 0u) | (state & GDK_BUTTON2_MASK ? 2u : 0u) |
                            (state & GDK_BUTTON3_MASK ? 4u : 0u);
      const Step step = gesture.motion(p.x, p.y, held);
      if (step == Step::BeginMove)
        gdk_toplevel_begin_move(toplevel(), gdk_event_get_device(ev), GDK_BUTTON_PRIMARY, surfaceX, surfaceY,
                                gdk_event_get_time(ev));
      return step != Step::PassOn;
    }
    int time = 400, distance = 5, threshold = 8;
    g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &time, "gtk-double-click-distance",
                 &distance, "gtk-dnd-drag-threshold", &threshold, nullptr);
    const Titlebar::Gesture::Settings settings{unsigned(time), double(distance), double(threshold)};
    // What the page told before this press, however far behind the engine's messages are.
    view.readTitlebarReports();
    const Step step = gesture.press(int(gdk_button_event_get_button(ev)), gdk_event_get_time(ev), p.x, p.y,
                                    settings, [&](int count) {
                                      return shell.titlebarMouseDown({true, p.x, p.y, count}, lightFrames());
                                    });
    if (step == Step::PassOn) return FALSE;
    surfaceX = sx;
    surfaceY = sy;
    if (step == Step::DoubleAction) doubleAction(ev);
    if (step == Step::Menu) appMenu->popUp({p.x, p.y, 1, 1});
    return TRUE;
  }

  void doubleAction(GdkEvent* ev) {
    // Where the compositor handles title bar gestures itself (Wayland), it knows the user's choice.
    if (gdk_toplevel_titlebar_gesture(toplevel(), GDK_TITLEBAR_GESTURE_DOUBLE_CLICK)) return;
    g_autofree char* setting = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-titlebar-double-click", &setting, nullptr);
    const auto action =
        Titlebar::doubleAction(setting ? std::optional<std::string_view>(setting) : std::nullopt);
    switch (action) {
      case Titlebar::DoubleAction::ToggleMaximize:
        owner->toggleMaximize();
        break;
      case Titlebar::DoubleAction::Minimize:
        owner->minimize();
        break;
      case Titlebar::DoubleAction::Lower:
        gdk_toplevel_lower(toplevel());
        break;
      case Titlebar::DoubleAction::Menu:
        gdk_toplevel_show_window_menu(toplevel(), ev);
        break;
      case Titlebar::DoubleAction::None:
        break;
    }
  }

  using Glyph = Titlebar::ButtonFace::Glyph;
  std::array<Glyph, 3> glyphs{};  // what each button draws now
  std::array<GtkWidget*, 3> faces{};

  // Drawn rather than taken from the icon theme: a few strokes do not need
  // an SVG renderer loaded into the process.
  static void drawGlyph(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
    GdkRGBA colour;
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(area)), &colour);
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_set_line_width(cr, 1.25);
    // On whole pixels, so that the strokes are not blurred into the disc and keep their contrast.
    const double size = 7, x = std::floor((width - size) / 2), y = std::floor((height - size) / 2);
    switch (*static_cast<const Glyph*>(data)) {
      case Glyph::Close:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + size, y + size);
        cairo_move_to(cr, x + size, y);
        cairo_line_to(cr, x, y + size);
        break;
      case Glyph::Minimize:
        cairo_move_to(cr, x, y + size / 2);
        cairo_line_to(cr, x + size, y + size / 2);
        break;
      case Glyph::Maximize:
        cairo_rectangle(cr, x + 0.5, y + 0.5, size - 1, size - 1);
        break;
      case Glyph::Restore:  // two windows, one behind the other
        cairo_rectangle(cr, x + 0.5, y + 2.5, size - 3, size - 3);
        cairo_move_to(cr, x + 2.5, y + 2.5);
        cairo_line_to(cr, x + 2.5, y + 0.5);
        cairo_line_to(cr, x + size - 0.5, y + 0.5);
        cairo_line_to(cr, x + size - 0.5, y + size - 2.5);
        cairo_line_to(cr, x + size - 2.5, y + size - 2.5);
        break;
    }
    cairo_stroke(cr);
  }

  GtkWidget* light(size_t i, std::function<void()> clicked) {
    GtkWidget* b = gtk_button_new();
    GtkWidget* face = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(face), drawGlyph, &glyphs[i], nullptr);
    gtk_widget_set_can_target(face, FALSE);
    gtk_button_set_child(GTK_BUTTON(b), face);
    faces[i] = face;
    gtk_widget_add_css_class(b, "velmora-light");
    // Reachable with the keyboard, yet a click leaves the keyboard with the page.
    gtk_widget_set_focusable(b, TRUE);
    gtk_widget_set_focus_on_click(b, FALSE);
    gtk_widget_set_size_request(b, buttonSize, buttonSize);
    gtk_widget_set_halign(b, GTK_ALIGN_START);
    gtk_widget_set_valign(b, GTK_ALIGN_START);
    signals.connect<void(GtkButton*)>(b, "clicked",
                                      [clicked = std::move(clicked)](GtkButton*) { clicked(); });
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), b);
    return b;
  }

  void showFaces() {
    const auto wanted =
        Titlebar::buttonFaces(gtk_window_is_maximized(window), gtk_window_is_fullscreen(window));
    for (size_t i = 0; i < wanted.size(); ++i) {
      glyphs[i] = wanted[i].glyph;
      const char* name = _(wanted[i].name);
      gtk_widget_set_tooltip_text(lights[i], name);
      gtk_accessible_update_property(GTK_ACCESSIBLE(lights[i]), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
      gtk_widget_queue_draw(faces[i]);
    }
  }

  void showLights() {
    for (GtkWidget* b : lights) gtk_widget_set_visible(b, fullScreenBar.shown());
  }

  static gboolean onCloseRequest(GtkWindow*, gpointer data) {
    AppDelegate* delegate = static_cast<Impl*>(data)->owner->delegate;
    return delegate ? !delegate->windowShouldClose() : TRUE;
  }

  static void onFullscreened(GObject*, GParamSpec*, gpointer data) {
    auto* me = static_cast<Impl*>(data);
    const bool full = gtk_window_is_fullscreen(me->window);
    // In full screen there is no title bar to put buttons in, but at the top edge.
    if (me->fullScreenBar.fullScreen(full)) me->showLights();
    me->showFaces();
    if (!me->owner->delegate) return;
    // GTK tells after the change; the page is told then.
    if (full)
      me->owner->delegate->windowWillEnterFullScreen();
    else
      me->owner->delegate->windowDidExitFullScreen();
  }
};

MainWindow::MainWindow(GtkApplication* app, GtkWebView& view, WebShell& shell)
    : impl_(std::make_unique<Impl>(this, view, shell)) {
  Impl& d = *impl_;
  loadStyle();
  const Frame saved = Frame::read(readFile(frameFile()));
  d.window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(d.window, "Velmora");
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_window_set_titlebar(d.window, titlebar);
  gtk_widget_set_visible(titlebar, FALSE);
  gtk_widget_set_size_request(GTK_WIDGET(d.window), Frame::minWidth, Frame::minHeight);
  gtk_window_set_default_size(d.window, saved.width, saved.height);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(d.window), FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(d.window), "velmora-main");

  d.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* web = GTK_WIDGET(view.widget());
  gtk_widget_set_hexpand(web, TRUE);
  gtk_widget_set_vexpand(web, TRUE);
  gtk_box_append(GTK_BOX(d.content), web);
  d.overlay = gtk_overlay_new();
  // The search bar and the download rows go below the web view's parent, not in it:
  // its keys and presses are the page's.
  d.findBar = std::make_unique<FindBar>(view.widget());
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), d.content);
  gtk_box_append(GTK_BOX(column), d.findBar->widget());
  d.downloads = std::make_unique<DownloadsPanel>(shell.services().timers);
  gtk_box_append(GTK_BOX(column), d.downloads->widget());
  gtk_overlay_set_child(GTK_OVERLAY(d.overlay), column);
  gtk_window_set_child(d.window, d.overlay);

  // The buttons are the overlay's, beside the web view's parent: their
  // presses never reach the press controller below.
  d.lights = {d.light(0, [this] { close(); }), d.light(1, [this] { minimize(); }), d.light(2, [this] {
                gtk_window_is_fullscreen(impl_->window) ? toggleFullScreen() : toggleMaximize();
              })};
  d.showFaces();
  placeLights();

  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  d.signals.connect<gboolean(GtkEventController*, GdkEvent*)>(
      presses, "event", [&d](GtkEventController* c, GdkEvent* e) { return d.event(c, e); });
  gtk_widget_add_controller(d.content, presses);
  d.keys = std::make_unique<ShellKeys>(d.window, view, shell.services());
  d.appMenu = std::make_unique<AppMenu>(d.window, d.overlay, web, [&d](GtkWidget* w) {
    return std::find(d.lights.begin(), d.lights.end(), w) != d.lights.end();
  });

  d.signals.connect<gboolean(GtkWindow*)>(d.window, "close-request",
                                          [&d](GtkWindow* w) { return Impl::onCloseRequest(w, &d); });
  using Notify = void(GObject*, GParamSpec*);
  d.signals.connect<Notify>(d.window, "notify::fullscreened",
                            [&d](GObject* o, GParamSpec* p) { Impl::onFullscreened(o, p, &d); });
  d.signals.connect<Notify>(d.window, "notify::maximized", [&d](GObject*, GParamSpec*) { d.showFaces(); });
  // Tabbing out of the page lands on a text widget the engine keeps inside
  // the web view, which keeps Tab for itself: hand the focus on to the
  // window buttons, as the page's own focus order would.
  d.signals.connect<Notify>(d.window, "notify::focus-widget", [&d](GObject*, GParamSpec*) {
    GtkWidget* focus = gtk_window_get_focus(d.window);
    GtkWidget* web = GTK_WIDGET(d.view.widget());
    if (focus && focus != web && gtk_widget_is_ancestor(focus, web) && GTK_IS_TEXT_VIEW(focus))
      // Once the engine has finished moving the focus.
      g_idle_add_once(
          [](gpointer data) {
            g_autoptr(GtkWidget) button = GTK_WIDGET(data);
            GtkRoot* root = gtk_widget_get_root(button);
            if (!root) return;  // the window went meanwhile
            gtk_widget_grab_focus(button);
            gtk_window_set_focus_visible(GTK_WINDOW(root), TRUE);
          },
          g_object_ref(d.lights.front()));
  });
  GtkEventController* tabs = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(tabs, GTK_PHASE_CAPTURE);
  d.signals.connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      tabs, "key-pressed", [&d](GtkEventControllerKey* c, guint key, guint, GdkModifierType) -> gboolean {
        if (key != GDK_KEY_Tab && key != GDK_KEY_ISO_Left_Tab && key != GDK_KEY_KP_Tab) return FALSE;
        GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(c));
        GtkWidget* focus = gtk_window_get_focus(d.window);
        GtkWidget* web = GTK_WIDGET(d.view.widget());
        const bool inPage = focus && (focus == web || gtk_widget_is_ancestor(focus, web));
        const bool done = d.tabOut.arrived(event, inPage);
        if (d.tabFromPage != d.tabOut.pending()) {
          g_clear_pointer(&d.tabFromPage, gdk_event_unref);
          if (d.tabOut.pending()) d.tabFromPage = gdk_event_ref(event);
        }
        // The window's keys would have shown the focus: the keyboard moved it.
        if (done) gtk_window_set_focus_visible(d.window, TRUE);
        return done;
      });
  gtk_widget_add_controller(GTK_WIDGET(d.window), tabs);
  for (const char* size : {"notify::default-width", "notify::default-height"})
    d.signals.connect<Notify>(d.window, size, [this](GObject*, GParamSpec*) { placeLights(); });
  // GTK 4.8: a window restored maximized shrinks by its shadow at every
  // un-maximize unless it is maximized only once it is mapped.
  if (saved.maximized)
    d.mapHandler = d.signals.connect<void(GtkWidget*)>(d.window, "map", [&d](GtkWidget* w) {
      gtk_window_maximize(GTK_WINDOW(w));
      d.signals.disconnect(d.mapHandler);  // once; GLib frees the handler after it returns
    });
  gtk_widget_grab_focus(web);
}

MainWindow::~MainWindow() { g_clear_pointer(&impl_->tabFromPage, gdk_event_unref); }

GtkWindow* MainWindow::widget() const { return impl_->window; }

bool MainWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(impl_->window)); }

void MainWindow::present() { gtk_window_present(impl_->window); }

void MainWindow::placeLights() {
  if (gtk_window_is_fullscreen(impl_->window)) return;
  const auto frames = impl_->lightFrames();
  for (size_t i = 0; i < frames.size(); ++i) {
    gtk_widget_set_margin_start(impl_->lights[i], int(frames[i].x));
    gtk_widget_set_margin_top(impl_->lights[i], int(frames[i].y));
  }
}

void MainWindow::saveFrame() {
  GtkWindow* w = impl_->window;
  Frame f;
  gtk_window_get_default_size(w, &f.width, &f.height);
  f.maximized = gtk_window_is_maximized(w);
  const std::string path = frameFile();
  const auto text = Frame::toSave(gtk_widget_get_visible(GTK_WIDGET(w)), f, readFile(path));
  if (!text) return;
  g_mkdir_with_parents(stateDir().c_str(), 0700);
  if (!ReplaceFile::replace(path, *text, ReplaceFile::Temporary::Unnamed, 0600))
    g_warning("Could not write %s", path.c_str());
}

void MainWindow::minimize() { gtk_window_minimize(impl_->window); }

void MainWindow::close() { gtk_window_close(impl_->window); }
void MainWindow::hide() { gtk_widget_set_visible(GTK_WIDGET(impl_->window), FALSE); }
void MainWindow::answerPanels() {
  if (panels) panels->answerAll();
}

void MainWindow::toggleMaximize() {
  if (gtk_window_is_maximized(impl_->window))
    gtk_window_unmaximize(impl_->window);
  else
    gtk_window_maximize(impl_->window);
}

void MainWindow::toggleFullScreen() {
  if (gtk_window_is_fullscreen(impl_->window))
    gtk_window_unfullscreen(impl_->window);
  else
    gtk_window_fullscreen(impl_->window);
}

void MainWindow::showAbout() {
  GtkWidget* about = adw_about_window_new();
  AdwAboutWindow* w = ADW_ABOUT_WINDOW(about);
  adw_about_window_set_application_name(w, About::name);
  adw_about_window_set_application_icon(w, Identity::applicationId);
  adw_about_window_set_version(w, Identity::version);
  adw_about_window_set_comments(w, _(About::comments));
  adw_about_window_set_copyright(w, About::copyright);
  adw_about_window_set_license_type(w, GTK_LICENSE_MIT_X11);
  // Translators: your names, one a line, shown in the about window's credits
  const char* credits = _("translator-credits");
  if (g_strcmp0(credits, "translator-credits") != 0) adw_about_window_set_translator_credits(w, credits);
  if (const auto site = About::website(impl_->shell.services().settings))
    adw_about_window_set_website(w, site->c_str());
  // Said by the title bar and the window list; the about window itself shows none.
  gtk_window_set_title(GTK_WINDOW(about), _(About::title));
  gtk_window_set_transient_for(GTK_WINDOW(about), impl_->window);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_window_present(GTK_WINDOW(about));
}

void MainWindow::showShortcuts() {
  const std::string ui = Menus::shortcutsWindow(platform::linuxValues);
  g_autoptr(GtkBuilder) builder = gtk_builder_new_from_string(ui.c_str(), -1);
  GtkWindow* shortcuts = GTK_WINDOW(gtk_builder_get_object(builder, "shortcuts"));
  gtk_window_set_transient_for(shortcuts, impl_->window);
  gtk_window_present(shortcuts);
}

void MainWindow::print() { printPage(impl_->view.widget(), impl_->window); }

void MainWindow::find(platform::FindCommand command) { impl_->findBar->command(command); }

void MainWindow::trackDownload(WebKitDownload* download) { impl_->downloads->track(download); }

void MainWindow::setMenu(GMenuModel* menu) { impl_->appMenu->setModel(menu); }

void MainWindow::popUpMenu() { impl_->appMenu->popUp(Titlebar::menuAnchor(impl_->view.zoom())); }

}  // namespace velmora::gtk
