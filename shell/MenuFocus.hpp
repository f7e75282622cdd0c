#pragma once
// Where the keyboard goes when the application's menu closes (Escape, a click
// elsewhere, an item chosen): back where it was when the menu opened, so that
// the page keeps its keys and a Space does not press a window button the
// user never went to. A command that moved the keyboard itself (into a bar of
// the window) keeps it there.
namespace velmora::MenuFocus {

enum class Where {
  Page,    // the web view or inside it
  Button,  // one of the window buttons
  Other,   // anything else of the window
  None,    // nothing of the window
};

enum class Give {
  Page,   // to the page
  Same,   // to what had it when the menu opened
  Leave,  // where it is now
};

// `opened`: where it was when the menu opened; `now`: where it is once the
// menu has gone; `stillThere`: whether what had it can still take it (a
// window button is hidden in full screen).
Give back(Where opened, Where now, bool stillThere);

}  // namespace velmora::MenuFocus
