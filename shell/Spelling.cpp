/*
 * Reduces locale names to dictionary names in one pass that keeps their order. Each name is cut,
 * checked, and compared with those already found; if none survives, the fallback language is
 * returned, so the result is never empty.
 */
#include "shell/Spelling.hpp"

#include <algorithm>

namespace velmora::Spelling {
namespace {

bool letters(const std::string& s, size_t min, size_t max, bool upper) {
  return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), [upper](char c) {
           return upper ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z');
         });
}

}  // namespace

std::vector<std::string> languages(const std::vector<std::string>& localeNames) {
  std::vector<std::string> found;
  for (const std::string& name : localeNames) {
    // language[_territory][.codeset][@modifier]
    std::string n = name.substr(0, name.find_first_of(".@"));
    const size_t sep = n.find('_');
    std::string language = n.substr(0, sep), territory = sep == std::string::npos ? "" : n.substr(sep + 1);
    // ISO 639 codes only: this drops C, POSIX and anything malformed.
    if (!letters(language, 2, 3, false)) continue;
    // The test on sep rather than on territory also drops "en_", where a separator is followed by
    // nothing.
    if (sep != std::string::npos && !letters(territory, 2, 2, true)) continue;
    const std::string dictionary = territory.empty() ? language : language + "_" + territory;
    if (std::find(found.begin(), found.end(), dictionary) != found.end()) continue;
    // "de_DE.UTF-8", "de_DE", "de", "C" give just "de_DE", while a "de" that comes first stays.
    // Comparing with the "_" included keeps a two-letter code from matching a three-letter one
    // that begins the same.
    if (territory.empty() && std::any_of(found.begin(), found.end(), [&](const std::string& f) {
          return f.compare(0, language.size() + 1, language + "_") == 0;
        }))
      continue;
    found.push_back(dictionary);
  }
  if (found.empty()) found.emplace_back(fallbackLanguage);
  return found;
}

}  // namespace velmora::Spelling
