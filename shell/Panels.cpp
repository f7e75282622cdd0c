/*
 * Builds the page's dialogs and the file chooser's filters as plain data; nothing here opens a
 * window. A question becomes a Dialog in dialogFor(), and offeringStop() may then put one more
 * button in front. When the dialog ends, buttonFor() turns its response id into an index and
 * confirmed() turns that index into the page's answer, so both need the same Dialog that was
 * shown. fileFilters() stands apart and turns a file input's accept list into named filters.
 */
#include "shell/Panels.hpp"

#include <glib.h>
#include <glib/gi18n.h>

#include <algorithm>

#include "bridge/Server.hpp"
#include "bridge/Url.hpp"

namespace velmora::Panels {

namespace {

// `format` must hold exactly one %s. The site is copied because a string_view need not end in a
// null, and the returned string is built before g_autofree frees the text.
std::string said(const char* format, std::string_view site) {
  g_autofree char* text = g_strdup_printf(format, std::string(site).c_str());
  return text;
}

}  // namespace

std::optional<Dialog> dialogFor(Kind kind, std::string_view message, std::string_view site) {
  const std::string text(message);
  // Translators: the heading of a page's alert or confirm, %s is the site's host, such as notes.example.com
  const std::string from = site.empty() ? "" : said(_("%s says"), site);
  switch (kind) {
    case Kind::Alert:
      // The only button is both default and cancel, so closing an alert answers the same as OK.
      return Dialog{from, text, {{"ok", _("OK"), true}}, 0, 0};
    case Kind::Confirm:
      return Dialog{from, text, {{"cancel", _("Cancel"), false}, {"ok", _("OK"), true}}, 1, 0};
    case Kind::BeforeUnload:
      // Staying is the default: leaving drops what the page has not saved.
      return Dialog{site.empty() ? _("Leave this page?")
                                 // Translators: %s is the site's host, such as notes.example.com
                                 : said(_("Leave this page of %s?"), site),
                    text,
                    {{"stay", _("Stay"), false}, {"leave", _("Leave"), true}},
                    0,
                    0};
    case Kind::Prompt:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return std::nullopt;
}

// Empty for a missing or unparsable address, one without a host, or one that is not the origin's.
// An origin with host ::1 and port 8080 gives "[::1]:8080".
std::string siteOf(std::optional<std::string_view> pageUrl, const platform::Defaults& settings) {
  if (!pageUrl) return {};
  const auto url = Url::parse(*pageUrl);
  if (!url || !url->host() || !Server::isOurs(*url, settings)) return {};
  const auto origin = Server::origin(settings);
  std::string host = *origin.host();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // an IPv6 address, as a URL writes it
  if (origin.port()) host += ":" + std::to_string(*origin.port());
  return host;
}

// The buttons move up by one, so both indexes must move with them: a confirm's default 1 and
// cancel 0 become 2 and 1. An index taken from the dialog before this call names the wrong button
// afterwards.
Dialog offeringStop(Dialog dialog) {
  dialog.buttons.insert(dialog.buttons.begin(),
                        {std::string(stopResponse), _("Stop Dialogs of This Page"), false});
  ++dialog.defaultButton;
  ++dialog.cancelButton;
  return dialog;
}

bool confirmed(const Dialog& dialog, std::optional<size_t> button) {
  // No index, or one past the end, counts as the cancel button, so cancelButton must itself be a
  // valid index.
  const size_t chosen = button && *button < dialog.buttons.size() ? *button : dialog.cancelButton;
  return dialog.buttons[chosen].confirms;
}

std::string spokenName(const Dialog& dialog) { return dialog.heading.empty() ? dialog.body : dialog.heading; }

// Compares the response ids, not the labels, so the result does not depend on the translation.
std::optional<size_t> buttonFor(const Dialog& dialog, std::string_view response) {
  for (size_t i = 0; i < dialog.buttons.size(); ++i)
    if (dialog.buttons[i].response == response) return i;
  return std::nullopt;
}

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 character stay as they
// are.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// The result points into the caller's text and is valid only as long as that is.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool token(std::string_view s) {
  // RFC 2045 token characters, which also keeps a GtkFileFilter from reading a pattern into it.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    // Bytes above 0x7f fail whether char is signed or not. "*" is refused here although the RFC
    // allows it, so fileFilters() has to let the wildcard subtype through itself.
    return c > ' ' && c < 0x7f && std::string_view("()<>@,;:\\\"/[]?=*").find(c) == std::string_view::npos;
  });
}

// The name a filter of one accept type goes by.
std::string nameOf(const std::string& type, bool suffix) {
  if (suffix) {
    // Translators: the name of a file type filter, "%s" is a file name ending such as "txt"
    g_autofree char* name = g_strdup_printf(_(".%s files"), type.c_str());
    return std::string(name);
  }
  // N_ only marks the names for translation; the lookup happens when one is returned.
  static constexpr std::pair<std::string_view, std::string_view> groups[] = {{"image/*", N_("Images")},
                                                                             {"audio/*", N_("Audio")},
                                                                             {"video/*", N_("Videos")},
                                                                             {"text/*", N_("Text files")}};
  // gettext may hand back the very pointer it was given; the temporary string lives until the
  // result has been copied from it.
  for (const auto& [group, name] : groups)
    if (type == group) return _(std::string(name).c_str());
  return type;
}

}  // namespace

std::vector<FileFilter> fileFilters(const std::vector<std::string>& accept) {
  std::vector<FileFilter> each;
  FileFilter all{_("Accepted files"), {}, {}, {}};
  for (const std::string& raw : accept) {
    const std::string type = lower(trimmed(raw));
    bool suffix = false;
    std::string value;
    // A lone "." is too short for a suffix and, having no slash, is skipped below.
    if (type.size() > 1 && type[0] == '.') {
      value = type.substr(1);
      // A suffix is one name ending: no folders, no patterns.
      if (!std::all_of(value.begin(), value.end(), [](char c) { return c == '.' || token({&c, 1}); }))
        continue;
      suffix = true;
    } else {
      const size_t slash = type.find('/');
      if (slash == std::string::npos) continue;
      const std::string_view major = std::string_view(type).substr(0, slash),
                             minor = std::string_view(type).substr(slash + 1);
      if (!token(major) || (minor != "*" && !token(minor))) continue;
      value = type;
    }
    // The combined filter's lists also serve as the record of what was seen, so a repeated type
    // adds neither an entry there nor a filter of its own.
    auto& list = suffix ? all.suffixes : all.mimeTypes;
    if (std::find(list.begin(), list.end(), value) != list.end()) continue;
    list.push_back(value);
    FileFilter one{nameOf(value, suffix), {}, {}, {}};
    (suffix ? one.suffixes : one.mimeTypes).push_back(value);
    each.push_back(std::move(one));
  }
  // Returns before "All files" is added, so a list without a usable type gives no filters at all.
  if (each.empty()) return {};
  std::vector<FileFilter> filters;
  // With a single type the combined filter would match the same files, so only the type's own,
  // better named one is kept.
  if (each.size() == 1) {
    filters.push_back(std::move(each.front()));
  } else {
    filters.push_back(std::move(all));
    std::move(each.begin(), each.end(), std::back_inserter(filters));
  }
  filters.push_back({_("All files"), {}, {}, {"*"}});
  return filters;
}

}  // namespace velmora::Panels
