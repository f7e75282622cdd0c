#pragma once
// Whether a page may put a dialog (alert, confirm, its "leave this page?"
// check, print) in front of the user now, so that no page, and no frame in
// it, can hold the window with one dialog after another.
#include <cstdint>
#include <optional>

#include "shell/Panels.hpp"

namespace velmora::PageDialogs {

enum class Show {
  Ask,              // the dialog as it is
  AskOfferingStop,  // with a choice to stop this page's further dialogs
  AnswerAtOnce,     // no dialog: the page gets answerAtOnce()
};

// What a dialog answered without asking gives the page: cancelled, except
// that a page whose dialogs are stopped may be left.
bool answerAtOnce(Panels::Kind kind);

// One page's dialogs from its load on. Times are monotonic microseconds.
class Run {
 public:
  // A key or button pressed on the page.
  void userInput(int64_t now);
  // A new document in the main frame: its dialogs start afresh.
  void loaded();
  // A quit is under way: every dialog but "leave this page?" is answered
  // at once, so that the page can be asked and let go.
  void closing(bool on) { closing_ = on; }
  // A dialog the page asks for. A dialog in a row (no input on the page
  // since the last one was answered) offers to stop the rest.
  Show next(Panels::Kind kind) const;
  // The user answered a dialog of `kind`, `confirmed` as the page is told; `stop`: and chose to
  // stop the rest. Staying on the page calls a quit under way off: its dialogs are asked again.
  enum class Then { GoOn, CallOffQuit };
  [[nodiscard]] Then answered(Panels::Kind kind, bool confirmed, bool stop);
  // Whether the page may open the print dialog: once per key or button
  // press, within a moment of it.
  bool mayPrint(int64_t now);

  static constexpr int64_t printWithinMicroseconds = 1'000'000;

 private:
  uint64_t inputs_ = 0;
  int64_t lastInput_ = 0;
  std::optional<uint64_t> lastAnswer_;  // inputs_ when the last dialog was answered
  std::optional<uint64_t> lastPrint_;   // inputs_ when the page last printed
  bool stopped_ = false;
  bool closing_ = false;
};

}  // namespace velmora::PageDialogs
