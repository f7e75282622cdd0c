#include "platform/gtk/Gtk.hpp"

namespace velmora::gtk {
namespace {

GdkRGBA rgba(const Rgba& c) {
  return GdkRGBA{float(c.red), float(c.green), float(c.blue), float(c.alpha)};
}

WebKitUserScriptInjectionTime injectionTime(UserScript::Time t) {
  return t == UserScript::Time::DocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
}

void onTitlebar(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  if (!view->onTitlebarMessage) return;
  char* json = jsc_value_to_json(value, 0);
  nlohmann::json body = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
  g_free(json);
  view->onTitlebarMessage(body);
}

gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  if (g_strcmp0(webkit_user_message_get_name(message), "velmora") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  auto reply = [message = WEBKIT_USER_MESSAGE(g_object_ref(message))](bool ok, const std::string& text) {
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new("velmora-reply", g_variant_new("(bs)", ok, text.c_str())));
    g_object_unref(message);
  };
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)")) || !view->onBridgeMessage) {
    reply(false, "refused");
    return TRUE;
  }
  const char *sender = nullptr, *json = nullptr;
  g_variant_get(params, "(&s&s)", &sender, &json);
  view->onBridgeMessage(sender, json, reply);
  return TRUE;
}

}  // namespace

GtkWebView::GtkWebView(const WebConfiguration& c) {
  WebKitNetworkSession* session = webkit_network_session_new(dataDir().c_str(), cacheDir().c_str());
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const UserScript& s : c.scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        s.source.c_str(), s.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        injectionTime(s.time), nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // The reply channel is the web process extension's: it knows which frame posted.
  webkit_user_content_manager_register_script_message_handler(content, c.titlebarChannel.c_str(), nullptr);
  std::string signal = "script-message-received::" + c.titlebarChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onTitlebar), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                       content, nullptr));
  g_object_ref_sink(view_);
  g_object_unref(session);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_user_agent_with_application_details(settings, c.userAgentName.c_str(),
                                                          c.userAgentVersion.c_str());
  webkit_settings_set_enable_developer_extras(settings, c.inspectable);
  GdkRGBA bg = rgba(c.underPageColour);
  webkit_web_view_set_background_color(view_, &bg);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(onUserMessage), this);
}

GtkWebView::~GtkWebView() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

std::optional<std::string> GtkWebView::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !*uri) return std::nullopt;
  return std::string(uri);
}

void GtkWebView::load(const LoadRequest& request) { webkit_web_view_load_uri(view_, request.url.c_str()); }

void GtkWebView::reload() { webkit_web_view_reload(view_); }

void GtkWebView::evaluate(std::string_view script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

double GtkWebView::zoom() const { return webkit_web_view_get_zoom_level(view_); }

void GtkWebView::setZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

}  // namespace velmora::gtk
