#pragma once
// New windows the page asks for, whose own page may be a file to save: each
// asked for in a hidden view, kept until its answer is in or the shell goes.
#include <memory>
#include <optional>
#include <string_view>

#include "shell/Gestures.hpp"

namespace velmora::gtk {

struct Application;

class NewWindowProbes {
 public:
  NewWindowProbes();
  NewWindowProbes(const NewWindowProbes&) = delete;
  NewWindowProbes& operator=(const NewWindowProbes&) = delete;

  // A new window asked for an own page by GET: asked for in a hidden view on
  // the page's session, saved when it is an attachment, else handed to the
  // browser, for `gesture`'s one address. False for any other request, which
  // takes the new-window rule.
  bool ask(Application& a, std::optional<std::string_view> url, std::string_view method,
           std::optional<GestureBudget::Gesture> gesture);
  // Lets go of the hidden views still under way.
  void release();

  struct State;

 private:
  // Held weakly by the deferred calls that let a view go.
  std::shared_ptr<State> state_;
};

}  // namespace velmora::gtk
