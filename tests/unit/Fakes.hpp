#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/AppDelegate.hpp"
#include "bridge/Attachments.hpp"
#include "bridge/Server.hpp"
#include "platform/Platform.hpp"
#include "platform/WebView.hpp"
#include "platform/Window.hpp"
#include "shell/LoadTracker.hpp"
#include "shell/WebShell.hpp"
#include "vault/Biometric.hpp"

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
  // Evaluations wait here until the test answers them.
  std::vector<std::function<void(bool)>> pending;
  std::vector<std::pair<std::string, std::string>> asked;  // reason, cancel title
  std::optional<std::string> kind() const override {
    ++reads;
    return value;
  }
  // With deferKind set, readings that need not block wait in kindAsked until
  // the test answers them.
  bool deferKind = false;
  mutable std::vector<std::function<void(std::optional<std::string>)>> kindAsked;
  void askKind(std::function<void(std::optional<std::string>)> done) const override {
    if (!deferKind) return done(kind());
    ++reads;
    kindAsked.push_back(std::move(done));
  }
  void evaluate(const std::string& reason, const std::string& cancel,
                std::function<void(bool)> reply) override {
    asked.emplace_back(reason, cancel);
    pending.push_back(std::move(reply));
  }
  // Cancelled checks answer false, each once; their places in `pending` stay, emptied.
  int cancels = 0;
  void cancelAll() override {
    ++cancels;
    for (auto& reply : pending)
      if (auto r = std::exchange(reply, nullptr)) r(false);
  }
};

// An in-memory store that answers at once, counting what it is asked. With
// `deferred` set, each call waits in `waiting` (its effect included) until
// the test answers it.
class FakeSecrets final : public platform::SecretStore {
 public:
  struct Item {
    std::string label, secret;
  };
  std::map<std::pair<std::string, std::string>, Item> items;
  bool failAdd = false;
  int adds = 0, lookups = 0, reads = 0, removes = 0;
  bool deferred = false;
  std::deque<std::function<void()>> waiting;
  void add(const Key& k, const std::string& label, const std::string& secret,
           std::function<void(bool)> done) override {
    ++adds;
    later([=, this] {
      if (failAdd) return done(false);
      items[{k.service, k.account}] = {label, secret};
      done(true);
    });
  }
  void contains(const Key& k, std::function<void(bool)> done) override {
    ++lookups;
    later([=, this] { done(items.count({k.service, k.account}) > 0); });
  }
  void read(const Key& k, std::function<void(std::optional<std::string>)> done) override {
    ++reads;
    later([=, this] {
      auto it = items.find({k.service, k.account});
      done(it == items.end() ? std::nullopt : std::optional<std::string>(it->second.secret));
    });
  }
  void remove(const Key& k, std::function<void()> done) override {
    ++removes;
    later([=, this] {
      items.erase({k.service, k.account});
      done();
    });
  }
  // Answers the waiting calls in the order they came, and those they lead to, until none is left.
  void answerAll() {
    while (!waiting.empty()) {
      auto next = std::move(waiting.front());
      waiting.pop_front();
      next();
    }
  }

 private:
  void later(std::function<void()> call) {
    if (deferred)
      waiting.push_back(std::move(call));
    else
      call();
  }
};

class FakeWorkspace final : public platform::Workspace {
 public:
  std::string documents;
  std::vector<std::vector<std::string>> shown;
  std::string documentsDir() const override { return documents; }
  std::vector<std::string> opened;
  void showItems(const std::vector<std::string>& paths) override { shown.push_back(paths); }
  void open(const std::string& url) override { opened.push_back(url); }
};

// Timers that fire only when the test says their time has come.
class FakeTimers final : public platform::Timers {
 public:
  struct Timer {
    Id id;
    int seconds;
    std::function<void()> fire;
  };
  std::vector<Timer> pending;  // in the order they were started
  int cancelled = 0;

  Id start(int seconds, std::function<void()> fire) override {
    pending.push_back({++last_, seconds, std::move(fire)});
    return last_;
  }
  void cancel(Id id) override {
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (it->id == id) {
        pending.erase(it);
        ++cancelled;
        return;
      }
  }
  // The delays of the timers still waiting, oldest first.
  std::vector<int> waiting() const {
    std::vector<int> seconds;
    for (const Timer& t : pending) seconds.push_back(t.seconds);
    return seconds;
  }
  // Fires the oldest waiting timer; false when none waits.
  bool fireNext() {
    if (pending.empty()) return false;
    Timer t = std::move(pending.front());
    pending.erase(pending.begin());
    t.fire();
    return true;
  }

 private:
  Id last_ = 0;
};

// Fresh fakes for one test, and the vault over them.
struct Services {
  FakeDefaults defaults;
  FakeBiometry biometry;
  FakeSecrets secrets;
  FakeWorkspace workspace;
  FakeTimers timers;
  Biometric::Vault vault{biometry, secrets};
  platform::Services all() { return {defaults, biometry, secrets, workspace, timers}; }
  // What the dispatcher is given; no writer of local copies unless one is named.
  Server::Context context(Server::RevealFunction reveal = nullptr) {
    return {defaults, vault, std::move(reveal)};
  }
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
  std::vector<std::string> html;
  void loadHtml(const std::string& h) override { html.push_back(h); }
  void evaluate(std::string_view s) override { evaluated.emplace_back(s); }
  std::vector<std::string> edits;
  void executeEditing(std::string_view c) override { edits.emplace_back(c); }
  int closeTries = 0;
  void tryClose() override { ++closeTries; }
  double zoom() const override { return zoomLevel; }
  void setZoom(double z) override { zoomLevel = z; }
};

// Everything a shell tells its listener, in order.
class ShellListener final : public WebShell::Listener {
 public:
  std::vector<std::optional<ButtonColours::Colour>> bands;
  std::vector<std::string> startUrls;
  void bandColourChanged(const std::optional<ButtonColours::Colour>& colour) override {
    bands.push_back(colour);
  }
  void startUrlLoaded(const std::string& url) override { startUrls.push_back(url); }
};

// What an application delegate asks of its listener.
class DelegateListener final : public AppDelegate::Listener {
 public:
  int quits = 0;
  int forgotten = 0;
  void quit() override { ++quits; }
  void forgetNotificationPermission() override { ++forgotten; }
};

class FakeWindow final : public platform::Window {
 public:
  bool visible = false;
  int presents = 0;
  int placements = 0;
  bool isVisible() const override { return visible; }
  void present() override {
    ++presents;
    visible = true;
  }
  void placeLights() override { ++placements; }
  std::vector<std::string> calls;  // the other requests, in order
  void minimize() override { calls.push_back("minimize"); }
  void close() override { calls.push_back("close"); }
  void hide() override {
    calls.push_back("hide");
    visible = false;
  }
  void saveFrame() override { calls.push_back("saveFrame"); }
  void answerPanels() override { calls.push_back("answerPanels"); }
  void toggleMaximize() override { calls.push_back("toggleMaximize"); }
  void toggleFullScreen() override { calls.push_back("toggleFullScreen"); }
  void showAbout() override { calls.push_back("showAbout"); }
  void popUpMenu() override { calls.push_back("popUpMenu"); }
  void showShortcuts() override { calls.push_back("showShortcuts"); }
  void print() override { calls.push_back("print"); }
  void find(platform::FindCommand c) override {
    calls.push_back(c == platform::FindCommand::Open   ? "find"
                    : c == platform::FindCommand::Next ? "findNext"
                                                       : "findPrevious");
  }
};

// The engine under the load tracker: its calls in order, its deferred steps
// held until the test runs them.
class FakeLoadEngine final : public LoadTracker::Engine {
 public:
  std::vector<std::string> calls;
  std::deque<std::function<void()>> deferred;
  bool hasHistoryItem = true;
  void loadUri(const std::string& url) override { calls.push_back("load " + url); }
  void loadPlaceholder(const std::string& url) override { calls.push_back("placeholder " + url); }
  bool goToCurrentHistoryItem() override {
    calls.push_back(hasHistoryItem ? "history" : "no history");
    return hasHistoryItem;
  }
  void stopLoading() override { calls.push_back("stop"); }
  void defer(std::function<void()> step) override { deferred.push_back(std::move(step)); }
  // Runs what was deferred so far, and what that defers, until none is left.
  void runDeferred() {
    while (!deferred.empty()) {
      auto next = std::move(deferred.front());
      deferred.pop_front();
      next();
    }
  }
};

// Attachments as the web process hands them over: each part's kind ('t' text,
// 'b' bytes) and contents in a memfd named "test-attachments"; `extra` bytes
// more claimed for the last part than the file holds.
inline Server::Attachments attach(const std::vector<std::pair<char, std::string>>& parts,
                                  uint64_t extra = 0) {
  const int fd = memfd_create("test-attachments", MFD_CLOEXEC);
  std::vector<uint64_t> sizes;
  std::string kinds;
  for (const auto& [kind, bytes] : parts) {
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return {};
    sizes.push_back(bytes.size());
    kinds += kind;
  }
  if (!sizes.empty()) sizes.back() += extra;
  return Server::Attachments(fd, sizes, kinds);
}

}  // namespace velmora::test
