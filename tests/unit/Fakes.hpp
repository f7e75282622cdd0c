#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/WebView.hpp"
#include "platform/Window.hpp"

namespace velmora::test {

class FakeDefaults final : public platform::Defaults {
 public:
  std::map<std::string, std::string, std::less<>> strings;
  std::map<std::string, bool, std::less<>> booleans;
  std::optional<std::string> string(std::string_view key) const override {
    auto it = strings.find(key);
    return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool boolean(std::string_view key) const override {
    auto it = booleans.find(key);
    return it != booleans.end() && it->second;
  }
};

class FakeBiometry final : public platform::Biometry {
 public:
  std::optional<std::string> value;
  mutable int reads = 0;
  std::optional<std::string> kind() const override {
    ++reads;
    return value;
  }
};

// Installs fresh fakes for one test.
struct Services {
  FakeDefaults defaults;
  FakeBiometry biometry;
  platform::Scope scope{defaults, biometry};
};

class FakeWebView final : public platform::WebView {
 public:
  std::optional<std::string> current;
  std::vector<LoadRequest> loads;
  int reloads = 0;
  std::vector<std::string> evaluated;
  double zoomLevel = 1.0;

  std::optional<std::string> url() const override { return current; }
  void load(const LoadRequest& r) override { loads.push_back(r); }
  void reload() override { ++reloads; }
  void evaluate(std::string_view s) override { evaluated.emplace_back(s); }
  double zoom() const override { return zoomLevel; }
  void setZoom(double z) override { zoomLevel = z; }
};

class FakeWindow final : public platform::Window {
 public:
  bool visible = false;
  int presents = 0;
  bool isVisible() const override { return visible; }
  void present() override {
    ++presents;
    visible = true;
  }
};

}  // namespace velmora::test
