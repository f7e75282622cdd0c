/*
 * Answers the bridge from memory, so a fuzz target needs no desktop. Settings and store calls
 * reply before they return, while sensor checks wait in one shared list until answerPending or
 * cancelAll empties it. Stored items live as long as the Services object, so a static one carries
 * them from one input to the next.
 */
#pragma once
// Fakes for the fuzz targets: a store and sensor that answer at once or
// later, so every reply path is exercised.
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "bridge/Server.hpp"
#include "platform/Absent.hpp"
#include "vault/Biometric.hpp"

namespace velmora::fuzz {

struct Services {
  struct Defaults final : platform::Defaults {
    std::optional<std::string> string(std::string_view key) const override {
      if (key == "origin") return std::string("http://127.0.0.1:8080");
      return std::nullopt;
    }
    bool boolean(std::string_view) const override { return false; }
  } defaults;
  struct Sensor final : platform::Biometry {
    std::vector<std::function<void(bool)>>* pending;
    std::optional<std::string> kind() const override { return std::string("Touch ID"); }
    void evaluate(const std::string&, const std::string&, std::function<void(bool)> reply) override {
      pending->push_back(std::move(reply));
    }
    void cancelAll() override {
      // The list is emptied before the first reply runs, so a reply that asks for another check
      // appends to a fresh list, not the one being walked.
      for (auto& reply : std::exchange(*pending, {})) reply(false);
    }
  } sensor;
  struct Store final : platform::SecretStore {
    std::map<std::string, std::string> items;
    void add(const Key& k, const std::string&, const std::string& s,
             std::function<void(bool)> done) override {
      // The account alone picks the item: a second add under the same account replaces the first
      // secret and still reports true.
      items[k.account] = s;
      done(true);
    }
    void contains(const Key& k, std::function<void(bool)> done) override { done(items.count(k.account) > 0); }
    void read(const Key& k, std::function<void(std::optional<std::string>)> done) override {
      auto it = items.find(k.account);
      done(it == items.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    void remove(const Key& k, std::function<void()> done) override {
      items.erase(k.account);
      done();
    }
  } store;
  std::vector<std::function<void(bool)>> pending;
  Biometric::Vault vault{sensor, store};
  // The writer of local copies answers whether the message is an object.
  Server::Context context{
      defaults, vault, [](const nlohmann::json& m, std::function<void(bool)> done) { done(m.is_object()); }};

  // The sensor keeps the address of this object's own list, so a copied Services would still queue
  // into the original's.
  Services() { sensor.pending = &pending; }
  // Fingers answer: alternately a match and not.
  void answerPending() {
    // Three waiting checks get true, false, true. One queued by a reply during the loop waits for
    // the next call.
    auto p = std::move(pending);
    pending.clear();
    bool match = true;
    for (auto& reply : p) {
      reply(match);
      match = !match;
    }
  }
};

}  // namespace velmora::fuzz
