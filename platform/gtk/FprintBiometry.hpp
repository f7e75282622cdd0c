#pragma once
// The fingerprint reader of a Linux desktop.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Biometry.hpp"

namespace velmora::gtk {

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
  void cancelAll() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::gtk
