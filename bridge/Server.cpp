#include "bridge/Server.hpp"


namespace velmora::Server {

namespace {

enum class Setting { Unset, Usable, Unparseable, NotWeb };

Setting judge(const std::optional<std::string>& text, std::optional<Url>& url) {
  if (!text || text->empty()) return Setting::Unset;
  url = Url::parse(*text);
  if (!url) return Setting::Unparseable;
  if ((url->scheme() != "http" && url->scheme() != "https") || !url->host()) return Setting::NotWeb;
  return Setting::Usable;
}

}  // namespace

Url origin(const platform::Defaults& settings) {
  std::optional<Url> url;
  if (judge(settings.string("origin"), url) == Setting::Usable) return *url;
  return *Url::parse(builtInOrigin);
}

std::optional<std::string> originProblem(const platform::Defaults& settings) {
  const auto text = settings.string("origin");
  std::optional<Url> url;
  const Setting setting = judge(text, url);
  if (setting == Setting::Unset || setting == Setting::Usable) return std::nullopt;
  const char* why = setting == Setting::Unparseable ? "is not a URL" : "is not an http or https address";
  return "velmora: origin \"" + *text + "\" " + why + "; using " + std::string(builtInOrigin);
}

Url startUrl(const platform::Defaults& settings) { return origin(settings).appendingPathComponent("app"); }

bool isOurs(const Url& url, const platform::Defaults& settings) {
  const Url ours = origin(settings);
  if (url.host() != ours.host() || url.port() != ours.port()) return false;
  // Anyone on the path can answer plain http for the host; under an https
  // origin that would hand them the bridge. A development server on http
  // keeps both forms.
  return !(ours.scheme() == "https" && url.scheme() == "http");
}

bool isOurs(std::string_view url, const platform::Defaults& settings) {
  auto parsed = Url::parse(url);
  return parsed && isOurs(*parsed, settings);
}

std::string shim(std::string_view platform, const std::optional<std::string>& kind) {
  const std::string biometry = kind ? "'" + *kind + "'" : "null";
  const std::string p(platform);
  return "(() => {\n"
         "  document.documentElement.dataset.native = '" + p + "'\n"
         "  const h = window.webkit.messageHandlers.velmora\n"
         "  window.VelmoraNative = Object.freeze({\n"
         "    platform: '" + p + "',\n"
         "    biometry: " + biometry + ",\n"
         "    call: (action, payload) => h.postMessage(Object.assign({ action }, payload || {})),\n"
         "  })\n"
         "})()";
}

void handle(const nlohmann::json& body, const std::optional<Url>& from, const Context& context, ReplyFunction reply) {
  auto refuse = [&] { reply(std::monostate{}, std::string(refused)); };
  if (!from || !isOurs(*from, context.settings)) return refuse();
  if (!body.is_object()) return refuse();
  auto found = body.find("action");
  if (found == body.end() || !found->is_string()) return refuse();
  const std::string& action = found->get_ref<const std::string&>();

  std::string user;
  if (auto u = body.find("username"); u != body.end() && u->is_string()) user = u->get<std::string>();
  // The store knows names only up to a NUL: "ann\0x" would be Ann's item.
  const bool usable = !user.empty() && user.find('\0') == std::string::npos;
  auto answer = [reply](auto value) { reply(value, std::nullopt); };

  if (action == "bioSave") {
    auto password = body.find("password");
    if (!usable || password == body.end() || !password->is_string()) return answer(false);
    return context.vault.save(password->get<std::string>(), user, [answer](bool stored) { answer(stored); });
  }
  if (action == "bioHas") {
    if (!usable) return answer(false);
    return context.vault.has(user, [answer](bool present) { answer(present); });
  }
  if (action == "bioUnlock") {
    if (!usable) return answer(std::monostate{});
    return context.vault.unlock(user, [answer](std::optional<std::string> password) {
      if (password)
        answer(std::move(*password));
      else
        answer(std::monostate{});
    });
  }
  if (action == "bioForget") {
    if (!usable) return answer(true);
    return context.vault.remove(user, [answer] { answer(true); });
  }
  if (action == "reveal") {
    if (!context.reveal) return reply(std::monostate{}, std::string(unsupported));
    return answer(context.reveal(body));
  }
  reply(std::monostate{}, std::string(unknownAction));
}

WireReply encode(const ReplyValue& value, const std::optional<std::string>& error) {
  if (error) return {false, *error};
  if (auto b = std::get_if<bool>(&value)) return {true, *b ? "true" : "false"};
  if (auto s = std::get_if<std::string>(&value)) return {true, nlohmann::json(*s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  return {true, ""};
}

bool isOriginOf(std::string_view securityOrigin, const platform::Defaults& settings) {
  // An opaque origin serializes as "null", which parses as no URL with a host.
  const auto theirs = Url::parse(securityOrigin);
  if (!theirs || !theirs->host() || !(theirs->path().empty() || theirs->path() == "/")) return false;
  const Url ours = origin(settings);
  return ours.host() && theirs->scheme() == ours.scheme() && theirs->host() == ours.host() &&
         theirs->effectivePort() == ours.effectivePort();
}

bool trusts(const Sender& sender, const platform::Defaults& settings) {
  return isOurs(sender.url, settings) && isOriginOf(sender.origin, settings);
}

WireReply refusal() { return {false, std::string(refused)}; }

nlohmann::json parse(std::string_view json) { return nlohmann::json::parse(json, nullptr, false); }

namespace {

// The sender is trusted: the body answered as the dispatcher says.
void answer(const Sender& sender, const nlohmann::json& body, const Context& context,
            std::function<void(WireReply)> reply) {
  handle(body, Url::parse(sender.url), context,
         [reply = std::move(reply)](ReplyValue value, std::optional<std::string> error) {
           reply(encode(value, error));
         });
}

}  // namespace

void respond(const Sender& sender, const nlohmann::json& body, const Context& context,
             std::function<void(WireReply)> reply) {
  // Asked again: the setting may have changed while the body was read.
  if (!trusts(sender, context.settings)) return reply(refusal());
  answer(sender, body, context, std::move(reply));
}

void receive(const Sender& sender, std::string_view json, const Context& context,
             std::function<void(WireReply)> reply) {
  if (!trusts(sender, context.settings)) return reply(refusal());
  answer(sender, parse(json), context, std::move(reply));
}

}  // namespace velmora::Server
