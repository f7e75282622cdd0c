#include "bridge/Server.hpp"

namespace velmora::Server {

namespace {

enum class Setting { Unset, Usable, Unparseable, NotWeb };

Setting judge(const std::optional<std::string>& text, std::optional<Url>& url) {
  if (!text || text->empty()) return Setting::Unset;
  url = Url::parse(*text);
  if (!url) return Setting::Unparseable;
  // However it is written, one origin: the engine writes its documents' URLs this way.
  url = url->normalised();
  if ((url->scheme() != "http" && url->scheme() != "https") || !url->host()) return Setting::NotWeb;
  return Setting::Usable;
}

}  // namespace

Url origin(const platform::Defaults& settings) {
  // Every bridge message asks, twice: the setting is read each time, but parsed
  // only when it changed.
  thread_local std::optional<std::string> lastText;
  thread_local Url last = *Url::parse(builtInOrigin);
  const auto text = settings.string("origin");
  // An unset setting and an empty one share the key "". Before a thread's first call lastText
  // holds nothing, which differs from "", so that call does judge the setting.
  if (lastText && text.value_or("") == *lastText) return last;
  std::optional<Url> url;
  // The fallback is cached under the bad text too, so a setting that cannot be used is not parsed
  // again at each message.
  last = judge(text, url) == Setting::Usable ? *url : *Url::parse(builtInOrigin);
  lastText = text.value_or("");
  return last;
}

std::optional<std::string> originProblem(const platform::Defaults& settings) {
  const auto text = settings.string("origin");
  std::optional<Url> url;
  const Setting setting = judge(text, url);
  // Past this line the setting is present and not empty, which makes reading *text below valid.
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
         "  document.documentElement.dataset.native = '" +
         p +
         "'\n"
         "  const h = window.webkit.messageHandlers.velmora\n"
         "  window.VelmoraNative = Object.freeze({\n"
         "    platform: '" +
         p +
         "',\n"
         "    biometry: " +
         biometry +
         ",\n"
         "    call: (action, payload) => h.postMessage(Object.assign({ action }, payload || {})),\n"
         "  })\n"
         "})()";
}

void handle(const nlohmann::json& body, const std::optional<Url>& from, const Context& context,
            ReplyFunction reply) {
  auto refuse = [&] { reply(std::monostate{}, std::string(refused)); };
  if (!from || !isOurs(*from, context.settings)) return refuse();
  if (!body.is_object()) return refuse();
  auto found = body.find("action");
  const auto named = found == body.end() ? std::nullopt : stringOf(*found);
  if (!named) return refuse();
  const std::string& action = *named;

  std::string user;
  if (auto u = body.find("username"); u != body.end()) user = stringOf(*u).value_or("");
  // The store knows names only up to a NUL: "ann\0x" would be Ann's item.
  const bool usable = !user.empty() && user.find('\0') == std::string::npos;
  auto answer = [reply](auto value) { reply(value, std::nullopt); };

  if (action == "bioSave") {
    auto password = body.find("password");
    const auto text = password == body.end() ? std::nullopt : stringOf(*password);
    if (!usable || !text) return answer(false);
    return context.vault.save(*text, user, [answer](bool stored) { answer(stored); });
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
    return context.reveal(body, [answer](bool done) { answer(done); });
  }
  reply(std::monostate{}, std::string(unknownAction));
}

WireReply encode(const ReplyValue& value, const std::optional<std::string>& error) {
  if (error) return {false, *error};
  if (auto b = std::get_if<bool>(&value)) return {true, *b ? "true" : "false"};
  if (auto s = std::get_if<std::string>(&value))
    return {true, nlohmann::json(*s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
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
  // Asked twice for every message; the answer changes only with the sender or the setting.
  struct Decision {
    std::string url, origin, setting;
    bool trusted;
  };
  thread_local std::optional<Decision> last;
  std::string setting = settings.string("origin").value_or("");
  // All three inputs must match the remembered ones, so a changed setting takes effect at the next
  // message.
  if (last && last->url == sender.url && last->origin == sender.origin && last->setting == setting)
    return last->trusted;
  // Both are needed: a sandboxed document can carry our URL while its origin is "null".
  const bool trusted = isOurs(sender.url, settings) && isOriginOf(sender.origin, settings);
  last = Decision{sender.url, sender.origin, std::move(setting), trusted};
  return trusted;
}

WireReply refusal() { return {false, std::string(refused)}; }

// The false turns exceptions off: malformed text gives a discarded value, which is no object and
// so is refused by handle().
nlohmann::json parse(std::string_view json) { return nlohmann::json::parse(json, nullptr, false); }

nlohmann::json parse(std::string_view json, Attachments& attachments) {
  nlohmann::json body = parse(json);
  if (attachments.empty()) return body;
  // Closed here in any case: this is the thread that can afford it.
  auto strings = body.is_discarded() ? std::nullopt : attachments.read();
  attachments = Attachments();
  if (!strings) return nlohmann::json(nlohmann::json::value_t::discarded);
  std::vector<bool> used(strings->size());
  // Without recursion: the page decides how deep the message nests.
  std::vector<nlohmann::json*> stack{&body};
  while (!stack.empty()) {
    nlohmann::json* value = stack.back();
    stack.pop_back();
    if (value->is_structured()) {
      for (auto& child : *value) stack.push_back(&child);
      continue;
    }
    if (!value->is_string()) continue;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.empty() || text[0] != '\0') continue;
    size_t index = 0;
    const bool digits =
        text.size() > 1 && text.size() < 12 && text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (digits) index = std::stoul(text.substr(1));
    if (!digits || index >= strings->size() || used[index])
      return nlohmann::json(nlohmann::json::value_t::discarded);
    used[index] = true;
    *value = std::move((*strings)[index]);
  }
  return body;
}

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
  // Comes before parse(), so a refused sender's text is never read.
  if (!trusts(sender, context.settings)) return reply(refusal());
  // Kept until the answer: a reveal may finish later.
  auto body = std::make_shared<const nlohmann::json>(parse(json));
  answer(sender, *body, context, [body, reply = std::move(reply)](WireReply r) { reply(std::move(r)); });
}

}  // namespace velmora::Server
