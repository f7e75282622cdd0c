#include "shell/Find.hpp"

#include <glib.h>
#include <glib/gi18n.h>

namespace velmora::Find {

std::vector<Effect> Bar::open() {
  if (open_) return {Effect::FocusEntry};
  open_ = true;
  // The text kept from the last time is searched again at once.
  if (text_.empty()) return {Effect::ShowBar, Effect::FocusEntry};
  return {Effect::ShowBar, Effect::FocusEntry, Effect::Search};
}

std::vector<Effect> Bar::step(bool forward) {
  if (text_.empty()) return open();
  if (!open_) {
    // The bar comes back on the last search, at its first match; the keyboard stays with the page.
    open_ = true;
    return {Effect::ShowBar, Effect::Search};
  }
  return {forward ? Effect::Next : Effect::Previous};
}

std::vector<Effect> Bar::changed(std::string text) {
  if (text == text_) return {};
  text_ = std::move(text);
  if (!open_) return {};  // the entry emptied as the bar went
  return {text_.empty() ? Effect::Finish : Effect::Search};
}

std::vector<Effect> Bar::close() {
  if (!open_) return {};
  open_ = false;
  return {Effect::Finish, Effect::HideBar, Effect::FocusPage};
}

std::vector<Effect> Bar::loaded() {
  if (!open_ || text_.empty()) return {};
  return {Effect::Search};
}

std::string summary(std::optional<unsigned> matches, bool searching) {
  if (!searching) return {};
  if (!matches || *matches == 0) return _("No matches");
  g_autofree char* text = nullptr;
  if (*matches >= maxMatches)
    // Translators: the search bar's count when the page has more matches than are counted
    text = g_strdup_printf(_("More than %u matches"), maxMatches - 1);
  else
    text = g_strdup_printf(ngettext("%u match", "%u matches", *matches), *matches);
  return text;
}

}  // namespace velmora::Find
