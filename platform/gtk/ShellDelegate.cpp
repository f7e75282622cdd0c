// The web view's navigation, download and panel events, handed to the shell's
// rules and answered as they say.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <list>

#include <adwaita.h>
#include <glib/gi18n.h>
#include "app/Menus.hpp"
#include "platform/Values.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/Locations.hpp"
#include "platform/gtk/MessageDialogs.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/ContextMenu.hpp"
#include "shell/Downloads.hpp"
#include "shell/Navigation.hpp"
#include "shell/Panels.hpp"
#include "shell/ReplaceFile.hpp"
#include "shell/Reveals.hpp"
#include "shell/StandIn.hpp"

namespace velmora::gtk {
namespace {

std::string startUrlFile() { return stateDir() + "/start-url"; }

bool lexists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string downloadsDir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

// An address goes to the desktop only on a press of the user's that has not
// sent one yet.
void handOut(Application& a, const std::optional<std::string>& url,
             std::optional<GestureBudget::Gesture> gesture) {
  if (url && a.gestures.spend(gesture)) a.services->workspace.open(*url);
}

// ---- navigation ----

void apply(WebKitPolicyDecision* d, Navigation::Decision decision) {
  switch (decision) {
    case Navigation::Decision::Allow:
      webkit_policy_decision_use(d);
      break;
    case Navigation::Decision::Download:
      webkit_policy_decision_download(d);
      break;
    case Navigation::Decision::Cancel:
      webkit_policy_decision_ignore(d);
      break;
  }
}

gboolean onDecidePolicy(WebKitPolicyDecision* d, WebKitPolicyDecisionType type, Application& a) {
  LoadTracker& loads = a.view->loads();
  const platform::Services& services = *a.services;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* r = WEBKIT_RESPONSE_POLICY_DECISION(d);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(r);
    const char* uri = webkit_uri_response_get_uri(response);
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(r) != FALSE;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    // The request here is where redirects ended; where the navigation began is the tracker's.
    const auto verdict = Navigation::decideResponse(
        {uri ? uri : "", main, webkit_response_policy_decision_is_mime_type_supported(r) != FALSE,
         Navigation::isAttachment(disposition ? std::optional<std::string_view>(disposition) : std::nullopt),
         main ? loads.redirectedFrom() : std::nullopt},
        services.settings);
    if (verdict.openExternally) {
      const auto started = main ? loads.redirectedFrom() : std::nullopt;
      handOut(a, verdict.openExternally, a.gestures.actionGesture(started.value_or(uri ? uri : "")));
    }
    apply(d, verdict.decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::optional<std::string> url = uri ? std::optional<std::string>(uri) : std::nullopt;
  const bool userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  const auto gesture = a.gestures.current(userGesture);
  const bool isRedirect = webkit_navigation_action_is_redirect(action) != FALSE;
  const bool mainFrame = url && a.mainFrameReports.isMainFrame(*url, isRedirect);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with a target: no window; an own page may be a file to save.
    const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    if (!askForNewWindow(a, url, method ? method : "GET", gesture))
      handOut(a, Navigation::newWindow(url, userGesture), gesture);
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  // The action names no frame (nor do its request headers): only what the main
  // frame's document reported is known to be the main frame's, and leaves here.
  // Any other web navigation is let through and judged at its response. Letting a
  // main-frame navigation through already stops the document's other loads: a
  // request of the page still in flight fails even though the page stays. Pages
  // send what must arrive with keepalive (a beacon).
  const bool blank = url && url->starts_with("about:blank");
  const auto verdict = Navigation::decideAction(
      {false, url, userGesture, blank && (a.view->takeOwnBlankLoad() || loads.ownLoadUncommitted()),
       mainFrame},
      services.settings);
  handOut(a, verdict.openExternally, gesture);
  if (url && verdict.decision == Navigation::Decision::Allow) {
    loads.actionAllowed(*url, isRedirect);
    a.gestures.actionAllowed(*url, gesture);  // for its response, should it leave the origin
  }
  apply(d, verdict.decision);
  return TRUE;
}

// A page's main-frame load out of the origin failed before any response (a
// redirect out of it, or a navigation the page's document did not report):
// the address goes where it would have gone, and the page stays as it is.
bool leftFailing(Application& a, const std::string& url) {
  auto leaving = Navigation::leavingFailed(url, a.services->settings);
  if (!leaving) return false;
  const auto started = a.view->loads().redirectedFrom();
  handOut(a, leaving, a.gestures.actionGesture(started.value_or(url)));
  return true;
}

// ---- windows opened before they are pointed anywhere ----

// A hidden view that stands in for such a window: never in a window, never
// shown, and referenced only from here.
struct StandInView {
  StandInView(StandIn r, unsigned n, Application& app, std::optional<GestureBudget::Gesture> g)
      : rules(r), serial(n), a(app), services(*app.services), gesture(g) {}
  StandIn rules;
  unsigned serial;  // names it in deferred calls, which may come after it has gone
  Application& a;
  const platform::Services& services;
  std::optional<GestureBudget::Gesture> gesture;  // of the request that opened it
  WebKitWebView* view = nullptr;
  platform::Timers::Id timer = 0;
  Connections signals;
};

std::list<std::shared_ptr<StandInView>>& standIns() {
  static std::list<std::shared_ptr<StandInView>> views;
  return views;
}

void destroy(unsigned serial) {
  auto& views = standIns();
  auto it = std::find_if(views.begin(), views.end(), [serial](const auto& v) { return v->serial == serial; });
  if (it == views.end()) return;  // gone already
  std::shared_ptr<StandInView> keep = *it;
  views.erase(it);
  if (keep->timer) keep->services.timers.cancel(keep->timer);
  keep->signals.disconnectAll();
  g_object_unref(keep->view);
}

void apply(StandInView* s, const StandIn::Answer& answer) {
  handOut(s->a, answer.openExternally, s->gesture);
  if (!answer.drop) return;
  // Not from inside the stand-in's own signal handlers: the engine is still using it.
  g_idle_add_once([](gpointer serial) { destroy(GPOINTER_TO_UINT(serial)); }, GUINT_TO_POINTER(s->serial));
}

gboolean onStandInPolicy(StandInView* s, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
  // Only its own navigations count; nothing it could show or open by itself is let through.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  StandIn::Answer answer = s->rules.navigation(uri ? std::optional<std::string_view>(uri) : std::nullopt);
  if (answer.load)
    webkit_policy_decision_use(d);
  else
    webkit_policy_decision_ignore(d);
  // Its address is a new window's: an own page may be a file to save.
  const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  if (answer.openExternally &&
      askForNewWindow(s->a, answer.openExternally, method ? method : "GET", s->gesture))
    answer.openExternally.reset();
  apply(s, answer);
  return TRUE;
}

GtkWidget* standIn(WebKitWebView* opener, StandIn rules, Application& a,
                   std::optional<GestureBudget::Gesture> gesture) {
  static unsigned serials = 0;
  const platform::Services& services = *a.services;
  auto s = std::make_shared<StandInView>(rules, ++serials, a, gesture);
  StandInView* raw = s.get();
  // The engine takes only a view of the opener's own web process.
  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr));
  g_object_ref_sink(s->view);
  s->signals.connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      s->view, "decide-policy", [raw](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return onStandInPolicy(raw, d, t);
      });
  s->signals.connect<void(WebKitWebView*)>(s->view, "close",
                                           [raw](WebKitWebView*) { apply(raw, raw->rules.closed()); });
  s->signals.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      s->view, "web-process-terminated",
      [raw](WebKitWebView*, WebKitWebProcessTerminationReason) { apply(raw, raw->rules.closed()); });
  // The opener can script the window it holds; no one would see a dialog of its, so each is answered at once.
  s->signals.connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      s->view, "script-dialog", [](WebKitWebView*, WebKitScriptDialog*) -> gboolean { return TRUE; });
  s->timer = services.timers.start(StandIn::waitSeconds, [raw] {
    raw->timer = 0;
    apply(raw, raw->rules.timedOut());
  });
  standIns().push_back(std::move(s));
  return GTK_WIDGET(raw->view);
}

// window.open() arrives only here. One opened without an address gets a
// stand-in, so that the page has its window and can point it somewhere.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, Application& a) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto url = uri ? std::optional<std::string_view>(uri) : std::nullopt;
  const bool userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  const auto gesture = a.gestures.current(userGesture);
  if (auto rules = StandIn::forRequest(url, userGesture)) return standIn(view, *rules, a, gesture);
  const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  if (!askForNewWindow(a, url, method ? method : "GET", gesture))
    handOut(a, Navigation::newWindow(url, userGesture), gesture);
  return nullptr;
}

// ---- downloads ----

// The reservation a download's destination was created as, kept on the download.
constexpr char reservationKey[] = "velmora-reservation";

Downloads::FileState stateOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          static_cast<unsigned long long>(st.st_size), S_ISREG(st.st_mode)};
}

std::optional<Downloads::FileState> stateOf(const char* path) {
  struct stat st;
  if (!path || lstat(path, &st) != 0) return std::nullopt;
  return stateOf(st);
}

gboolean onDecideDestination(WebKitDownload* download, const char* suggested) {
  const std::string folder = downloadsDir();
  g_mkdir_with_parents(folder.c_str(), 0755);
  Downloads::FileState made;
  const auto path = Downloads::reserve(
      folder, suggested ? suggested : "", Downloads::usableNameMax(pathconf(folder.c_str(), _PC_NAME_MAX)),
      [&made](const std::string& candidate) {
        int fd;
        do fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
          if (errno == EEXIST) return Downloads::Created::Exists;
          return errno == ENAMETOOLONG ? Downloads::Created::NameTooLong : Downloads::Created::Failed;
        }
        struct stat st;
        if (fstat(fd, &st) == 0) made = stateOf(st);  // else nothing ever matches it: the file stays
        close(fd);
        return Downloads::Created::Created;
      },
      lexists);
  if (!path) {
    g_warning("Could not make a file for a download in %s", folder.c_str());
    // The engine could not write there either; failing now says so at once.
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), reservationKey, new Downloads::FileState(made),
                         [](gpointer p) { delete static_cast<Downloads::FileState*>(p); });
  // The engine refuses a destination that exists, and this one does: it is ours.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

constexpr char failedKey[] = "velmora-failed";

void onDownloadFinished(WebKitDownload* download, Application& a) {
  const char* path = webkit_download_get_destination(download);
  const auto* made =
      static_cast<const Downloads::FileState*>(g_object_get_data(G_OBJECT(download), reservationKey));
  const auto ending =
      Downloads::ended(g_object_get_data(G_OBJECT(download), failedKey) != nullptr,
                       made ? std::optional<Downloads::FileState>(*made) : std::nullopt, stateOf(path));
  // The engine removes its partial file and the destination itself; this is
  // for a failure before it took over.
  if (ending.removeReservation) g_unlink(path);
  if (!ending.show) return;
  g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
  if (uri) gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
  if (a.reveals) a.reveals->finished(path);  // none once the shell is released
}

void onDownloadStarted(WebKitDownload* download, Application& a) {
  // The engine tells no frame nor gesture here: the press of the navigation (or
  // of the context menu) that asked for the address is the one that counts.
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::string url = uri ? uri : "";
  if (!Navigation::ownDownload(url, a.services->settings) &&
      !a.gestures.spend(a.gestures.actionGesture(url))) {
    webkit_download_cancel(download);
    return;
  }
  Connections::attach<gboolean(WebKitDownload*, char*)>(download, "decide-destination", onDecideDestination);
  Connections::attach<void(WebKitDownload*, GError*)>(download, "failed", [](WebKitDownload* d, GError*) {
    g_object_set_data(G_OBJECT(d), failedKey, GINT_TO_POINTER(1));  // "finished" follows
  });
  Connections::attach<void(WebKitDownload*)>(download, "finished",
                                             [&a](WebKitDownload* d) { onDownloadFinished(d, a); });
  a.window->trackDownload(download);
}

// ---- panels ----

// One open panel and the page's one answer to it: the dialog's response id,
// or none when the window went away under it.
struct Panel {
  std::function<void(std::optional<std::string> response)> answer;
};

// The panels open right now, so that closing the window answers them all.
std::list<std::shared_ptr<Panel>>& openPanels() {
  static std::list<std::shared_ptr<Panel>> panels;
  return panels;
}

void answer(const std::shared_ptr<Panel>& panel, std::optional<std::string> response) {
  if (!panel->answer) return;  // once only
  auto reply = std::move(panel->answer);
  panel->answer = nullptr;
  openPanels().remove(panel);
  reply(std::move(response));
}

// What a GtkNativeDialog's response says, as a response id.
constexpr char accepted[] = "accept";

// Shows a dialog whose "response" gives the page its one answer: an int for
// a GtkNativeDialog, a response id for an AdwMessageDialog.
void showPanel(gpointer dialog, bool native, std::function<void(std::optional<std::string>)> reply) {
  auto panel = std::make_shared<Panel>();
  panel->answer = std::move(reply);
  openPanels().push_back(panel);
  std::weak_ptr<Panel> weak = panel;
  if (native)
    Connections::attach<void(GObject*, int)>(dialog, "response", [weak](GObject*, int response) {
      if (auto p = weak.lock()) answer(p, response == GTK_RESPONSE_ACCEPT ? accepted : "");
    });
  else
    Connections::attach<void(GObject*, const char*)>(dialog, "response",
                                                     [weak](GObject*, const char* response) {
                                                       if (auto p = weak.lock())
                                                         answer(p, std::string(response ? response : ""));
                                                     });
}

GtkWindow* parentFor(Application& a) {
  // Without a window on screen, the panel stands on its own.
  GtkWindow* w = a.window->widget();
  return gtk_widget_get_visible(GTK_WIDGET(w)) ? w : nullptr;
}

void addFilters(GtkFileChooser* chooser, WebKitFileChooserRequest* request) {
  std::vector<std::string> accept;
  if (const char* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (; *types; ++types) accept.emplace_back(*types);
  for (const Panels::FileFilter& f : Panels::fileFilters(accept)) {
    g_autoptr(GtkFileFilter) filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& t : f.mimeTypes) gtk_file_filter_add_mime_type(filter, t.c_str());
    for (const auto& x : f.suffixes) gtk_file_filter_add_suffix(filter, x.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the first one added is the one in force
  }
}

gboolean onFileChooser(WebKitFileChooserRequest* request, Application& a) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(_(Panels::fileChooserTitle), parentFor(a),
                                                              GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  addFilters(GTK_FILE_CHOOSER(chooser), request);
  g_object_ref(request);
  showPanel(chooser, true, [request, chooser](std::optional<std::string> response) {
    const bool chosen = response == accepted;
    std::vector<std::string> paths;
    if (chosen) {
      g_autoptr(GListModel) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
      for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
        g_autoptr(GFile) f = G_FILE(g_list_model_get_item(files, i));
        if (g_autofree char* p = g_file_get_path(f)) paths.emplace_back(p);
      }
    }
    if (chosen && !paths.empty()) {
      std::vector<const char*> list;
      for (auto& p : paths) list.push_back(p.c_str());
      list.push_back(nullptr);
      webkit_file_chooser_request_select_files(request, list.data());
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

Panels::Kind kindOf(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return Panels::Kind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return Panels::Kind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return Panels::Kind::BeforeUnload;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      break;
  }
  return Panels::Kind::Prompt;
}

// Quit works from the dialog too: while it is up the window gets no keys.
void addQuitKeys(GtkWidget* dialog, Application& a) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
  for (const Menus::Command& command : Menus::commands(platform::linuxValues)) {
    if (command.action != "quit") continue;
    for (const std::string& accel : command.accelerators) {
      GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
      if (!trigger) continue;
      GtkShortcutAction* action = gtk_callback_action_new(
          [](GtkWidget*, GVariant*, gpointer app) -> gboolean {
            g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
            return TRUE;
          },
          a.app, nullptr);
      gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys), gtk_shortcut_new(trigger, action));
    }
  }
  gtk_widget_add_controller(dialog, keys);
}

gboolean onScriptDialog(WebKitScriptDialog* dialog, Application& a) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && a.delegate) a.delegate->pageAsked();
  const Panels::Kind kind = kindOf(type);
  const PageDialogs::Show show = a.pageDialogs.next(kind);
  const auto asked = Panels::dialogFor(kind, webkit_script_dialog_get_message(dialog),
                                       Panels::siteOf(a.view->url(), a.services->settings));
  if (!asked || show == PageDialogs::Show::AnswerAtOnce) {
    // No text panel, or a page that may not ask now: the page gets its answer at once.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_PROMPT)
      webkit_script_dialog_confirm_set_confirmed(dialog, PageDialogs::answerAtOnce(kind));
    return TRUE;
  }
  const Panels::Dialog panel =
      show == PageDialogs::Show::AskOfferingStop ? Panels::offeringStop(*asked) : *asked;
  GtkWidget* box = adw_message_dialog_new(
      parentFor(a), panel.heading.empty() ? nullptr : panel.heading.c_str(), panel.body.c_str());
  // The window list calls it by the application's name, not by the site's heading.
  gtk_window_set_title(GTK_WINDOW(box), _(Panels::dialogTitle));
  AdwMessageDialog* message = ADW_MESSAGE_DIALOG(box);
  for (const Panels::Button& b : panel.buttons)
    adw_message_dialog_add_response(message, b.response.c_str(), b.label.c_str());
  adw_message_dialog_set_default_response(message, panel.buttons[panel.defaultButton].response.c_str());
  adw_message_dialog_set_close_response(message, panel.buttons[panel.cancelButton].response.c_str());
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  // A group of its own: modal within it only, so that the window still takes
  // its close button, the window manager's close and Quit.
  g_autoptr(GtkWindowGroup) group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(box));
  addQuitKeys(box, a);
  gtk_widget_set_size_request(box, Panels::minimumWidth, -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 Panels::spokenName(panel).c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 panel.body.c_str(), -1);
  nameResponseButtons(box);
  webkit_script_dialog_ref(dialog);
  // Its script waits on the answer, and so does every read of its accessible tree.
  if (a.accessibility) a.accessibility->pageWaits(true);
  showPanel(box, false, [dialog, box, type, panel, &a](std::optional<std::string> response) {
    const auto button = response ? Panels::buttonFor(panel, *response) : std::nullopt;
    const bool yes = Panels::confirmed(panel, button);
    a.pageDialogs.answered(button && panel.buttons[*button].response == Panels::stopResponse);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) webkit_script_dialog_confirm_set_confirmed(dialog, yes);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && !yes) {
      a.pageDialogs.closing(false);
      if (a.delegate) a.delegate->pageStayed();
    }
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    if (a.accessibility) a.accessibility->pageWaits(false);
    // After a response the dialog closes itself; without one the window went away under it.
    if (!response) gtk_window_destroy(GTK_WINDOW(box));
  });
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

// ---- context menu ----

ContextMenu::Item itemOf(WebKitContextMenuItem* item) {
  using ContextMenu::Item;
  if (webkit_context_menu_item_is_separator(item)) return Item::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return Item::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return Item::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return Item::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      return Item::OpenVideoInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return Item::OpenAudioInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return Item::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return Item::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
      return Item::DownloadVideo;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return Item::DownloadAudio;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return Item::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return Item::SpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return Item::Reload;
    default:
      return Item::Other;
  }
}

// An item that runs the application's command, under the menu's title for it.
WebKitContextMenuItem* commandItem(Application& a, const char* name) {
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(a.app), name);
  if (!action) return nullptr;
  for (const Menus::Command& command : Menus::commands(platform::linuxValues))
    if (command.action == name)
      return webkit_context_menu_item_new_from_gaction(action, command.title.c_str(), nullptr);
  return nullptr;
}

gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                       Application& a) {
  // The press that opened the menu is the one its download items count as.
  const auto press = a.gestures.current(true);
  for (const char* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                          webkit_hit_test_result_get_media_uri(hit)})
    if (uri) a.gestures.actionAllowed(uri, press);
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextMenu::Item> kinds;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
    kinds.push_back(itemOf(items.back()));
  }
  const bool inspectable = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
  const std::vector<bool> keep = ContextMenu::kept(kinds, inspectable);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) {
      webkit_context_menu_remove(menu, items[i]);
    } else if (const char* command = ContextMenu::shellCommand(kinds[i])) {
      if (WebKitContextMenuItem* own = commandItem(a, command)) {
        webkit_context_menu_insert(menu, own, g_list_index(webkit_context_menu_get_items(menu), items[i]));
        webkit_context_menu_remove(menu, items[i]);
      }
    }
  }
  return FALSE;  // the engine shows what is left (nothing: no menu)
}

}  // namespace

void closePanels() {
  // Copies: answering removes each from the list.
  auto panels = openPanels();
  for (auto& p : panels) answer(p, std::nullopt);
}

void connectShell(Application& a) {
  GtkWebView& view = *a.view;
  WebShell& shell = *a.shell;
  WebKitWebView* w = view.widget();
  Connections& signals = a.shellSignals;
  platform::Workspace& workspace = a.services->workspace;
  a.reveals = std::make_unique<Reveals>(
      a.services->timers,
      [&workspace](const std::vector<std::string>& paths) { workspace.showItems(paths); });
  signals.connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      w, "decide-policy", [&a](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return onDecidePolicy(d, t, a);
      });
  signals.connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      w, "create", [&a](WebKitWebView* v, WebKitNavigationAction* action) { return onCreate(v, action, a); });
  countPresses(a);
  signals.connect<void(WebKitNetworkSession*, WebKitDownload*)>(
      view.session(), "download-started",
      [&a](WebKitNetworkSession*, WebKitDownload* d) { onDownloadStarted(d, a); });
  signals.connect<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(
      w, "run-file-chooser",
      [&a](WebKitWebView*, WebKitFileChooserRequest* r) { return onFileChooser(r, a); });
  signals.connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      w, "script-dialog", [&a](WebKitWebView*, WebKitScriptDialog* d) { return onScriptDialog(d, a); });
  signals.connect<gboolean(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*)>(
      w, "context-menu", [&a](WebKitWebView* v, WebKitContextMenu* m, WebKitHitTestResult* h) {
        return onContextMenu(v, m, h, a);
      });
  connectEngineRequests(a);

  g_autofree char* saved = nullptr;
  if (g_file_get_contents(startUrlFile().c_str(), &saved, nullptr, nullptr) && *saved)
    shell.lastStartUrl = saved;
  shell.onStartUrlLoaded = [](const std::string& url) {
    g_mkdir_with_parents(stateDir().c_str(), 0700);
    if (!ReplaceFile::replace(startUrlFile(), url, ReplaceFile::Temporary::Unnamed, 0600))
      g_warning("Could not write %s", startUrlFile().c_str());
  };
  view.beforeTryClose = [&a] {
    a.pageDialogs.closing(true);
    closePanels();
  };
  MainWindow* window = a.window.get();
  view.onFinished = [&shell, window](const std::string& url) {
    shell.didFinishNavigation(gtk_window_is_fullscreen(window->widget()), url);
  };
  view.onFailed = [&shell](LoadError e) { shell.failed(e); };
  view.onMainFrameNavigation = [&a](const std::string& url) { a.mainFrameReports.reported(url); };
  view.onPageLoadFailed = [&a](const std::string& url) { return leftFailing(a, url); };
  view.onTerminated = [&shell] { shell.webContentProcessDidTerminate(); };
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  signals.connect<void(GNetworkMonitor*, gboolean)>(
      monitor, "network-changed",
      [&shell](GNetworkMonitor*, gboolean available) { shell.networkChanged(available); });
  // GLib's NetworkManager monitor only notifies the property when a connection
  // comes up; "network-changed" is the netlink monitor's.
  signals.connect<void(GNetworkMonitor*, GParamSpec*)>(
      monitor, "notify::network-available", [&shell](GNetworkMonitor* m, GParamSpec*) {
        shell.networkChanged(g_network_monitor_get_network_available(m));
      });
}

void releaseShell(Application& a) {
  a.shellSignals.disconnectAll();
  a.reveals.reset();  // before the timers go
  std::vector<unsigned> left;
  for (auto& s : standIns()) left.push_back(s->serial);
  for (unsigned serial : left) destroy(serial);
  releaseNewWindows();
}

}  // namespace velmora::gtk
