#pragma once
// Bridge messages, answered in the order they came. A large one (a reveal of
// big files) is read away from the main loop: its JSON text parsed and its
// long strings taken out of their file on another thread; a reveal then
// writes its files there too. The messages after it wait their turn, so
// what they do keeps the page's order.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/Server.hpp"
#include "platform/Offload.hpp"

namespace velmora::Server {

class Inbox {
 public:
  using Offload = platform::Offload;

  static constexpr size_t largeAt = 256 * 1024;

  // `reveal` carries out reveal messages, one at a time: the next message
  // waits until it is done.
  Inbox(Offload offload, RevealFunction reveal) : state_(std::make_shared<State>(std::move(offload), std::move(reveal))) {}

  // Server::receive in arrival order. A sender that is not trusted is
  // refused at once, its text never read and its attachments closed unread.
  // `json` must stay valid until `reply` has been called.
  void receive(const Sender& sender, std::string_view json, std::function<void(WireReply)> reply) {
    receive(sender, json, Attachments(), std::move(reply));
  }
  void receive(const Sender& sender, std::string_view json, Attachments attachments,
               std::function<void(WireReply)> reply);

 private:
  struct Message {
    Sender sender;
    std::string_view json;
    std::function<void(WireReply)> reply;
    Attachments attachments;
    std::optional<nlohmann::json> body;
  };
  struct State {
    State(Offload o, RevealFunction r) : offload(std::move(o)), reveal(std::move(r)) {}
    Offload offload;
    RevealFunction reveal;
    std::deque<std::shared_ptr<Message>> queue;
    bool busy = false;         // a message is being read or revealed
    bool dispatching = false;  // next() is running
  };
  static void next(const std::shared_ptr<State>& state);
  static void resume(const std::weak_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace velmora::Server
