#include "bridge/Inbox.hpp"

#include <glib.h>

namespace velmora::Server {

void Inbox::receive(const Sender& sender, std::string_view json, Attachments attachments,
                    std::function<void(WireReply)> reply) {
  if (!trusts(sender, state_->context.settings)) {
    g_debug("Refused a bridge message from a document of %s", sender.origin.c_str());
    // Closed unread, but not here: freeing a large file's memory takes the kernel milliseconds.
    if (!attachments.empty())
      state_->offload(
          [closing = std::make_shared<Attachments>(std::move(attachments))]() mutable { closing.reset(); },
          [] {});
    return reply(refusal());
  }
  state_->queue.push_back(
      std::make_shared<Message>(Message{sender, json, std::move(reply), std::move(attachments), {}}));
  next(state_);
}

void Inbox::release(const std::shared_ptr<State>& state, Message& m) {
  if (!m.large || !m.body) return;
  // Freed on a worker: giving a hundred megabytes back takes the kernel milliseconds.
  state->offload([body = std::make_shared<nlohmann::json>(std::move(*m.body))]() mutable { body.reset(); },
                 [] {});
  m.body.reset();
}

void Inbox::resume(const std::weak_ptr<State>& weak) {
  auto s = weak.lock();
  if (!s) return;  // a closed inbox is simply not resumed
  s->busy = false;
  if (!s->dispatching) next(s);
}

void Inbox::next(const std::shared_ptr<State>& state) {
  state->dispatching = true;
  while (!state->busy && !state->waiting && !state->queue.empty()) {
    if (state->later && state->spent >= budget) {
      state->waiting = true;
      state->later([weak = std::weak_ptr<State>(state)] {
        auto s = weak.lock();
        if (!s) return;
        s->waiting = false;
        s->spent = {};
        if (!s->dispatching) next(s);
      });
      break;
    }
    const auto began = state->clock();
    std::shared_ptr<Message> m = state->queue.front();
    if (!m->body && (m->json.size() >= largeAt || !m->attachments.empty())) {
      state->busy = true;
      m->large = true;
      // The job holds the message only.
      state->offload([m] { m->body = parse(m->json, m->attachments); },
                     [weak = std::weak_ptr<State>(state)] { resume(weak); });
      break;
    }
    state->queue.pop_front();
    if (!m->body) m->body = parse(m->json);
    RevealFunction reveal;
    if (state->context.reveal)
      reveal = [weak = std::weak_ptr<State>(state), m](const nlohmann::json& body,
                                                       std::function<void(bool)> done) {
        auto s = weak.lock();
        if (!s) return;
        s->busy = true;
        // `m` holds the body until the reveal is done.
        s->context.reveal(body, [weak, m, done = std::move(done)](bool ok) {
          done(ok);
          if (auto s = weak.lock()) release(s, *m);
          resume(weak);
        });
      };
    respond(m->sender, *m->body, Context{state->context.settings, state->context.vault, std::move(reveal)},
            std::move(m->reply));
    if (!state->busy) release(state, *m);  // unless a reveal still reads it
    state->spent += state->clock() - began;
  }
  state->dispatching = false;
}

}  // namespace velmora::Server
