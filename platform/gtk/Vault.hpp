#pragma once
// The secret store and the fingerprint reader of a Linux desktop.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/Platform.hpp"

namespace velmora::gtk {

// Secret Service items (libsecret) of the schema "app.velmora.unlock", with
// the string attributes "service" and "account" and the secret as UTF-8
// text. Every operation is asynchronous and answers on the main context.
class SecretServiceStore final : public platform::SecretStore {
 public:
  SecretServiceStore();
  ~SecretServiceStore() override;
  void add(const Key& key, const std::string& label, const std::string& secret,
           std::function<void(bool stored)> done) override;
  void contains(const Key& key, std::function<void(bool present)> done) override;
  void read(const Key& key, std::function<void(std::optional<std::string> secret)> done) override;
  void remove(const Key& key, std::function<void()> done) override;
};

// fprintd (net.reactivated.Fprint) on the system bus. The reader has no
// interface of its own, so each check shows the shell's modal dialog with
// the reason and a cancel button.
class FprintBiometry final : public platform::Biometry {
 public:
  // `bus`: the connection to use (tests hand over a private bus); null means
  // the system bus. `parent`: the window the dialog is modal for (may return null).
  explicit FprintBiometry(GDBusConnection* bus = nullptr, std::function<GtkWindow*()> parent = {});
  ~FprintBiometry() override;
  std::optional<std::string> kind() const override;
  void askKind(std::function<void(std::optional<std::string>)> done) const override;
  // Starts reading kind() without waiting on the bus; the first kind() after
  // its answer returns that answer. whenPrimed runs `then` once it is in.
  void prime();
  void whenPrimed(std::function<void()> then);
  void evaluate(const std::string& reason, const std::string& cancelTitle,
                std::function<void(bool success)> reply) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::gtk

namespace velmora::gtk {

// The XDG Documents folder, and the file manager over
// org.freedesktop.FileManager1; where nothing answers on that name, the
// folder holding the first item opens with the default handler instead.
class DesktopWorkspace final : public platform::Workspace {
 public:
  std::string documentsDir() const override;
  void showItems(const std::vector<std::string>& paths) override;
  void open(const std::string& url) override;
};

}  // namespace velmora::gtk
