#pragma once
// Bridge messages, answered in the order they came. A large one (a reveal of
// big files) is read away from the main loop: its JSON text parsed and its
// long strings taken out of their file on another thread; a reveal then
// writes its files there too. The messages after it wait their turn, so
// what they do keeps the page's order. A flood of small ones is answered a
// few milliseconds at a time, letting the rest of the main loop run between.
#include <chrono>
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

  // Runs a job on the main loop once nothing else there is waiting.
  using Later = std::function<void(std::function<void()> job)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr size_t largeAt = 256 * 1024;
  // How long messages are answered on end before the main loop gets its turn.
  static constexpr std::chrono::microseconds budget{2000};

  // `context.reveal` carries out reveal messages, one at a time: the next
  // message waits until it is done. Without `later` every message is answered
  // as soon as its turn comes.
  Inbox(Offload offload, Context context, Later later = nullptr, Clock clock = std::chrono::steady_clock::now)
      : state_(std::make_shared<State>(std::move(offload), std::move(context), std::move(later),
                                       std::move(clock))) {}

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
    bool large = false;  // read away from the main loop, and freed away from it
  };
  struct State {
    State(Offload o, Context x, Later l, Clock c)
        : offload(std::move(o)), context(std::move(x)), later(std::move(l)), clock(std::move(c)) {}
    Offload offload;
    Context context;
    Later later;
    Clock clock;
    std::deque<std::shared_ptr<Message>> queue;
    bool busy = false;                            // a message is being read or revealed
    bool dispatching = false;                     // next() is running
    bool waiting = false;                         // for the main loop's turn
    std::chrono::steady_clock::duration spent{};  // answering since the main loop's last turn
  };
  static void next(const std::shared_ptr<State>& state);
  static void resume(const std::weak_ptr<State>& state);
  static void release(const std::shared_ptr<State>& state, Message& m);
  std::shared_ptr<State> state_;
};

}  // namespace velmora::Server
