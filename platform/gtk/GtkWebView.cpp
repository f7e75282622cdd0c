/*
 * Wraps a WebKitGTK view: builds it from a configuration, reports its events to a listener and
 * carries out load, script and zoom calls. Messages from the web process extension arrive at one
 * signal handler, which sorts them by name and checks their parameter types before unpacking them.
 * Loads asked for through load() go to the load tracker, which drives the engine through Loading,
 * while Loading's signal handlers tell the tracker what the engine did. The tracker's conclusions
 * then go to the listener, which may be null and is tested before use.
 */
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include "app/Identity.hpp"

#include <memory>
#include <utility>

#include "platform/gtk/GtkWebView.hpp"
#include "platform/gtk/Locations.hpp"
#include "platform/gtk/MainLoop.hpp"
#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {
namespace {

GdkRGBA rgba(const Rgba& c) { return GdkRGBA{float(c.red), float(c.green), float(c.blue), float(c.alpha)}; }

WebKitUserScriptInjectionTime injectionTime(UserScript::Time t) {
  return t == UserScript::Time::DocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
}

// (sssb): the sender's document URL, its security origin, the body as the
// extension carries it ("true", "false" or "null") and whether the document
// is the main frame's. No reply.
void onTitlebar(GtkWebView& view, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  // g_variant_get() needs a format that matches the value's type, so anything else is dropped
  // before it is unpacked.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sssb)")) || !view.listener()) return;
  const char *url = nullptr, *origin = nullptr, *body = nullptr;
  gboolean mainFrame = FALSE;
  // The "&s" strings point into params and are valid only while the message lives; mainFrame is a
  // gboolean because "b" writes a whole int.
  g_variant_get(params, "(&s&s&sb)", &url, &origin, &body, &mainFrame);
  view.listener()->titlebarMessage({Server::Sender{url, origin}, mainFrame != FALSE, body});
}

// The answer to one bridge message. Its copies share the message, and so the parameters and the texts
// handed on, until the last goes; the first answer is sent, any later one is not.
class ReplyOnce {
 public:
  // Takes its own reference because the answer may come after the signal handler has returned.
  explicit ReplyOnce(WebKitUserMessage* message)
      : state_(std::make_shared<State>(WEBKIT_USER_MESSAGE(g_object_ref(message)))) {}

  void operator()(bool ok, const std::string& text) const {
    // Sets the flag and reads its old value in one step: the first call sees false and sends, the
    // next sees true and returns. It is a plain bool, so copies have to be called on the same
    // thread.
    if (std::exchange(state_->sent, true)) return;
    webkit_user_message_send_reply(
        state_->message,
        webkit_user_message_new(Identity::bridgeReply, g_variant_new("(bs)", ok, text.c_str())));
  }

 private:
  // Not copyable, since the destructor drops one reference and a copy would drop it twice.
  struct State {
    explicit State(WebKitUserMessage* m) : message(m) {}
    ~State() { g_object_unref(message); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    WebKitUserMessage* message;
    bool sent = false;
  };
  std::shared_ptr<State> state_;
};

// TRUE tells WebKit the message was taken, including when its form was wrong and it was dropped;
// FALSE is left for names not handled here.
gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self,
                       const std::string& titlebar) {
  auto* view = static_cast<GtkWebView*>(self);
  if (webkit_user_message_get_name(message) == titlebar) {
    onTitlebar(*view, message);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), Identity::titlebarLine) == 0) {
    // The page's socket for its title bar reports, from the extension: only it names this message.
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* list = webkit_user_message_get_fd_list(message);
    gint count = 0;
    // Stealing empties the list and makes its descriptors ours, so each has to be handed on or
    // closed below, or it leaks.
    g_autofree gint* fds = list ? g_unix_fd_list_steal_fds(list, &count) : nullptr;
    gint32 handle = -1;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(h)"))) g_variant_get(params, "(h)", &handle);
    // The handle is an index into the list. With handle 0 and two descriptors, the first goes to
    // the view and the second is closed; if the type did not match, handle stays -1 and all are
    // closed.
    for (gint i = 0; i < count; ++i) {
      if (i == handle)
        view->takeTitlebarLine(fds[i]);
      else
        close(fds[i]);
    }
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), Identity::navigationMessage) == 0) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) && view->listener()) {
      const char* url = nullptr;
      g_variant_get(params, "(&s)", &url);
      view->listener()->mainFrameNavigation(url);
    }
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), Identity::bridgeChannel) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  ReplyOnce reply(message);
  // A body comes in one of two forms: "(sss)" alone, or the same three strings followed by a
  // descriptor handle, an array of 64-bit sizes and one more string. The shared start lets the
  // first three children be read by index for both.
  const bool whole = params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"));
  const bool attached = params && g_variant_is_of_type(params, G_VARIANT_TYPE("(ssshats)"));
  if (!(whole || attached) || !view->listener()) {
    g_warning("A bridge message arrived in a form this version does not know");
    reply(false, "refused");
    return TRUE;
  }
  const char *url = nullptr, *origin = nullptr, *json = nullptr;
  g_variant_get_child(params, 0, "&s", &url);
  g_variant_get_child(params, 1, "&s", &origin);
  g_variant_get_child(params, 2, "&s", &json);
  Server::Attachments attachments;
  if (attached) {
    // Taken out of the message, so they close as soon as the inbox is done with them.
    GUnixFDList* list = webkit_user_message_get_fd_list(message);
    gint count = 0;
    g_autofree gint* fds = list ? g_unix_fd_list_steal_fds(list, &count) : nullptr;
    gint32 handle = -1;
    g_variant_get_child(params, 3, "h", &handle);
    g_autoptr(GVariant) sizes = g_variant_get_child_value(params, 4);
    gsize n = 0;
    // Points into sizes without copying, and n counts elements, not bytes: sizes 5 and 7 give n =
    // 2. The vector made below copies them, so sizes may go at the end of this block.
    const auto* each = static_cast<const guint64*>(g_variant_get_fixed_array(sizes, &n, sizeof(guint64)));
    const char* kinds = nullptr;
    g_variant_get_child(params, 5, "&s", &kinds);
    for (gint i = 0; i < count; ++i) {
      if (i == handle)
        attachments = Server::Attachments(fds[i], std::vector<uint64_t>(each, each + n), kinds);
      else
        close(fds[i]);
    }
    // Catches a handle that matched no descriptor, such as 1 when a single one came, or a message
    // without a list.
    if (attachments.empty()) {
      reply(false, "refused");
      return TRUE;
    }
  }
  // url, origin and json point into the message, which reply keeps alive; whoever uses them later
  // has to hold a copy of reply until then.
  view->listener()->bridgeMessage(Server::Sender{url, origin}, json, std::move(attachments), reply);
  return TRUE;
}

// The web process extension learns of the main frame's navigations from the
// engine's navigation interface ("navigate" events), which this engine has
// only as a feature to switch on; the extension hides it from the page.
void enableNavigationReports(WebKitSettings* settings) {
  // The feature is found by its identifier, so an engine without it matches nothing and the
  // settings stay as they were.
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
}

}  // namespace

// The engine's side of the load tracker: its calls and its signals.
struct GtkWebView::Loading final : LoadTracker::Engine {
  // Members are built in this order, so the tracker exists before the constructor body connects
  // the signals that call it. The callbacks look up listener_ at the time of the call, so it can
  // be set or changed after construction.
  GtkWebView& owner;
  LoadTracker tracker;

  Loading(GtkWebView& o, platform::Timers& timers)
      : owner(o),
        tracker(*this, timers,
                {[this](const std::string& url) {
                   if (owner.listener_) owner.listener_->finished(url);
                 },
                 [this](LoadError e) {
                   if (owner.listener_) owner.listener_->failed(e);
                 },
                 [this] {
                   if (owner.listener_) owner.listener_->terminated();
                 },
                 [this](const std::string& url) {
                   return owner.listener_ && owner.listener_->pageLoadFailed(url);
                 }}) {
    signals.connect<void(WebKitWebView*, WebKitLoadEvent)>(
        o.view_, "load-changed", [this](WebKitWebView* v, WebKitLoadEvent e) { onChanged(v, e, this); });
    signals.connect<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
        o.view_, "load-failed", [this](WebKitWebView* v, WebKitLoadEvent e, char* uri, GError* error) {
          return onFailed(v, e, uri, error, this);
        });
    signals.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        o.view_, "web-process-terminated",
        [this](WebKitWebView*, WebKitWebProcessTerminationReason) { tracker.terminated(); });
  }

  Connections signals;  // declared last: gone first, before the tracker they feed

  void loadUri(const std::string& url) override { webkit_web_view_load_uri(owner.view_, url.c_str()); }
  // Shows an empty page under the given address without fetching it; the null base makes relative
  // links resolve against about:blank.
  void loadPlaceholder(const std::string& url) override {
    webkit_web_view_load_alternate_html(owner.view_, "<!doctype html><title></title>", url.c_str(), nullptr);
  }
  // Loads the current entry again through the history instead of adding a new one. False means the
  // history has no current entry and nothing was started.
  bool goToCurrentHistoryItem() override {
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(owner.view_);
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(list);
    if (item) webkit_web_view_go_to_back_forward_list_item(owner.view_, item);
    return item != nullptr;
  }
  void stopLoading() override { webkit_web_view_stop_loading(owner.view_); }
  void defer(std::function<void()> step) override { whenIdle(std::move(step)); }

  // The view has no URI before its first load; the tracker then gets an empty string.
  static std::string uriOf(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }

  static void onChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    LoadTracker& t = static_cast<Loading*>(data)->tracker;
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        return t.started();
      case WEBKIT_LOAD_REDIRECTED:
        return t.redirected();
      case WEBKIT_LOAD_COMMITTED:
        // The address is passed from the commit on, when redirects are settled and it is that of
        // the page received.
        return t.committed(uriOf(view));
      case WEBKIT_LOAD_FINISHED:
        return t.finished(uriOf(view));
    }
  }

  // WebKit follows this signal with load-changed at WEBKIT_LOAD_FINISHED, so the tracker hears
  // failed() and then finished() for the same load.
  static gboolean onFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    g_debug("A load ended: %s", error->message);
    // A quark's number is handed out at run time and can differ between runs; its name is stable,
    // so the name is passed.
    static_cast<Loading*>(data)->tracker.failed(g_quark_to_string(error->domain), error->code,
                                                uri ? uri : "");
    return TRUE;  // never the engine's own error page
  }
};

GtkWebView::GtkWebView(const WebConfiguration& c, const platform::Rendering& rendering,
                       platform::Timers& timers) {
  session_ = webkit_network_session_new(dataDir().c_str(), cacheDir().c_str());
  WebKitNetworkSession* session = session_;
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  for (const UserScript& s : c.scripts) {
    // The two nulls are the allow and block lists: without them the script is not limited to
    // certain addresses.
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        s.source.c_str(),
        s.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        injectionTime(s.time), nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }
  // Both channels are the web process extension's, which knows who posted; a
  // handler registered here would take any frame's post, whole, into this process.
  titlebarChannel_ = c.titlebarChannel;

  // The session and the content manager can be set only at construction, so both have to exist by
  // now. The view takes its own reference to the manager, and ours ends with this constructor.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                       "user-content-manager", content, nullptr));
  // A new widget's reference is floating and the first container would take it over. Sinking it
  // makes it ours, so the view outlives its parent and the destructor's unref is matched.
  g_object_ref_sink(view_);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  enableNavigationReports(settings);
  webkit_settings_set_user_agent_with_application_details(settings, c.userAgentName.c_str(),
                                                          c.userAgentVersion.c_str());
  webkit_settings_set_enable_developer_extras(settings, c.inspectable);
  // Acceleration is only ever turned off here; otherwise the engine's own default stands.
  if (!rendering.webAcceleration)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GdkRGBA bg = rgba(c.underPageColour);
  // Painted until the page's own content is drawn.
  webkit_web_view_set_background_color(view_, &bg);
  signals_.connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view_, "user-message-received",
      [this](WebKitWebView* v, WebKitUserMessage* m) { return onUserMessage(v, m, this, titlebarChannel_); });
  signals_.connect<void(WebKitWebView*)>(view_, "close", [this](WebKitWebView*) {
    if (listener_) listener_->closed();
  });
  // Made once view_ exists, because Loading connects to its signals at once.
  loading_ = std::make_unique<Loading>(*this, timers);
}

GtkWebView::~GtkWebView() {
  // The handlers go before the references: a parent widget may keep the view alive past the unref,
  // and its signals would then call into a destroyed object. Loading goes first, while view_ is
  // still valid to disconnect from.
  loading_.reset();
  signals_.disconnectAll();
  g_object_unref(view_);
  g_object_unref(session_);
}

std::optional<std::string> GtkWebView::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !*uri) return std::nullopt;
  return std::string(uri);
}

// Goes through the tracker, unlike loadHtml() and reload(), which call the engine directly; the
// tracker still hears of those through the view's signals.
void GtkWebView::load(const LoadRequest& request) { loading_->tracker.start(request); }

LoadTracker& GtkWebView::loads() { return loading_->tracker; }

void GtkWebView::loadHtml(const std::string& html) {
  // Counted before the load starts, so the count is in place when the load is asked about. With no
  // base address the page loads as about:blank.
  ++ownBlankLoads_;
  webkit_web_view_load_html(view_, html.c_str(), nullptr);
}

// Uses up one count per call: after two loadHtml() calls it returns true twice, then false.
bool GtkWebView::takeOwnBlankLoad() {
  if (ownBlankLoads_ == 0) return false;
  --ownBlankLoads_;
  return true;
}

void GtkWebView::reload() { webkit_web_view_reload(view_); }

void GtkWebView::evaluate(std::string_view script) {
  // The length is passed because a string_view need not end in a null character. There is no
  // callback, so the script's result and any error are dropped.
  webkit_web_view_evaluate_javascript(view_, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void GtkWebView::executeEditing(std::string_view command) {
  // This call takes no length, so the command is copied into a terminated string.
  webkit_web_view_execute_editing_command(view_, std::string(command).c_str());
}

// The page's beforeunload handler runs and may keep the page open, in which case nothing more
// happens. If the page lets go, the "close" signal leads to closed(). The listener is told first,
// before any of this can start.
void GtkWebView::tryClose() {
  if (listener_) listener_->beforeTryClose();
  webkit_web_view_try_close(view_);
}

double GtkWebView::zoom() const { return webkit_web_view_get_zoom_level(view_); }

// A factor, not a percentage: 1.0 is the normal size and 1.5 is half as large again.
void GtkWebView::setZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

}  // namespace velmora::gtk
