#include "bridge/Inbox.hpp"

#include <glib.h>

namespace velmora::Server {

void Inbox::receive(const Sender& sender, std::string_view json, std::function<void(WireReply)> reply) {
  if (!trusts(sender, state_->context.settings)) {
    g_debug("Refused a bridge message from a document of %s", sender.origin.c_str());
    return reply(refusal());
  }
  state_->queue.push_back(std::make_shared<Message>(Message{sender, json, std::move(reply), {}}));
  next(state_);
}

void Inbox::next(const std::shared_ptr<State>& state) {
  while (!state->parsing && !state->queue.empty()) {
    std::shared_ptr<Message> m = state->queue.front();
    if (!m->body && m->json.size() >= largeAt) {
      state->parsing = true;
      // The job holds the message only; a closed inbox is simply not resumed.
      state->offload([m] { m->body = parse(m->json); },
                     [weak = std::weak_ptr<State>(state)] {
                       if (auto s = weak.lock()) {
                         s->parsing = false;
                         next(s);
                       }
                     });
      return;
    }
    state->queue.pop_front();
    if (!m->body) m->body = parse(m->json);
    respond(m->sender, *m->body, state->context, std::move(m->reply));
  }
}

}  // namespace velmora::Server
