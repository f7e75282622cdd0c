// Arbitrary bodies and sender URLs: no crash, exactly one reply, and the
// error strings only where the rules allow them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzServices.hpp"
#include "bridge/Server.hpp"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Services services;
  // The first line is the sender's URL, the second its security origin; the rest is the body as
  // the web process hands it over.
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto line = [&input](size_t& at) {
    const size_t nl = input.find('\n', at);
    std::string text =
        input.substr(std::min(at, input.size()), nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? input.size() : nl + 1;
    return text;
  };
  size_t at = 0;
  const Server::Sender sender{line(at), line(at)};
  const std::string json = input.substr(at);

  int replies = 0;
  Server::WireReply last{};
  Server::receive(sender, json, services.context, [&](Server::WireReply r) {
    ++replies;
    last = r;
  });
  services.answerPending();
  if (replies != 1) abort();
  if (!last.ok && last.text != "refused" && last.text != "unknown action") abort();
  // Only a sender of the origin with an object body and a string action gets past refusal.
  const auto body = nlohmann::json::parse(json, nullptr, false);
  const bool dictionaryWithAction = body.is_object() && body.contains("action") && body["action"].is_string();
  const bool trusted =
      Server::isOurs(sender.url, services.defaults) && Server::isOriginOf(sender.origin, services.defaults);
  if (!last.ok && last.text == "unknown action" && !(trusted && dictionaryWithAction)) abort();
  if (last.ok && !(trusted && dictionaryWithAction)) abort();
  return 0;
}
