// Arbitrary bodies and sender URLs: no crash, exactly one reply, and the
// error strings only where the rules allow them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzServices.hpp"
#include "bridge/Server.hpp"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Services services;
  // The first line is the sender; the rest is the body as the web process hands it over.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string sender = nl == std::string::npos ? input : input.substr(0, nl);
  const std::string json = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  int replies = 0;
  Server::WireReply last{};
  Server::receive(sender, json, [](const nlohmann::json& m) { return m.is_object(); },
                  [&](Server::WireReply r) {
                    ++replies;
                    last = r;
                  });
  services.answerPending();
  if (replies != 1) abort();
  if (!last.ok && last.text != "refused" && last.text != "unknown action") abort();
  // Only a sender of the origin with an object body and a string action gets past refusal.
  const auto body = nlohmann::json::parse(json, nullptr, false);
  const bool dictionaryWithAction =
      body.is_object() && body.contains("action") && body["action"].is_string();
  if (!last.ok && last.text == "unknown action" && !(Server::isOurs(sender) && dictionaryWithAction)) abort();
  if (last.ok && !(Server::isOurs(sender) && dictionaryWithAction)) abort();
  return 0;
}
