#pragma once
// Bridge messages, answered in the order they came. The JSON text of a large
// one (a reveal of big files) is parsed away from the main loop, which would
// otherwise stall for most of a second per 50 MB; the messages after it wait
// their turn, so what they do keeps the page's order.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/Server.hpp"

namespace velmora::Server {

class Inbox {
 public:
  // Runs `job` on another thread, then `done` on the main loop.
  using Offload = std::function<void(std::function<void()> job, std::function<void()> done)>;

  static constexpr size_t largeAt = 256 * 1024;

  Inbox(Offload offload, Context context) : state_(std::make_shared<State>(std::move(offload), std::move(context))) {}

  // Server::receive in arrival order. A sender that is not trusted is
  // refused at once, its text never read. `json` must stay valid until
  // `reply` has been called.
  void receive(const Sender& sender, std::string_view json, std::function<void(WireReply)> reply);

 private:
  struct Message {
    Sender sender;
    std::string_view json;
    std::function<void(WireReply)> reply;
    std::optional<nlohmann::json> body;
  };
  struct State {
    State(Offload o, Context c) : offload(std::move(o)), context(std::move(c)) {}
    Offload offload;
    Context context;
    std::deque<std::shared_ptr<Message>> queue;
    bool parsing = false;
  };
  static void next(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace velmora::Server
