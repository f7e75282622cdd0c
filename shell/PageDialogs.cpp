#include "shell/PageDialogs.hpp"

namespace velmora::PageDialogs {

bool answerAtOnce(Panels::Kind kind) { return kind == Panels::Kind::BeforeUnload; }

void Run::userInput(int64_t now) {
  ++inputs_;
  lastInput_ = now;
}

void Run::loaded() {
  lastAnswer_.reset();
  stopped_ = false;
}

Show Run::next(Panels::Kind kind) const {
  using Panels::Kind;
  if (kind == Kind::Prompt || stopped_) return Show::AnswerAtOnce;
  if (kind == Kind::BeforeUnload) return Show::Ask;
  if (closing_) return Show::AnswerAtOnce;
  return lastAnswer_ == inputs_ ? Show::AskOfferingStop : Show::Ask;
}

Run::Then Run::answered(Panels::Kind kind, bool confirmed, bool stop) {
  lastAnswer_ = inputs_;
  if (stop) stopped_ = true;
  // Said of every "stay", also of one to the page's own navigation, when there is no quit to call off.
  if (kind != Panels::Kind::BeforeUnload || confirmed) return Then::GoOn;
  closing_ = false;
  return Then::CallOffQuit;
}

bool Run::mayPrint(int64_t now) {
  if (stopped_ || inputs_ == 0 || lastPrint_ == inputs_ || now - lastInput_ > printWithinMicroseconds)
    return false;
  lastPrint_ = inputs_;
  return true;
}

}  // namespace velmora::PageDialogs
