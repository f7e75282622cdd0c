#pragma once
// The languages the engine checks spelling in, from the user's locale.
#include <string>
#include <vector>

namespace velmora::Spelling {

// When the locale names no language (C, POSIX), text is checked as this.
inline constexpr char fallbackLanguage[] = "en_US";

// Dictionary names ("en_US", "pt_BR", "de") for the locale's language names
// in order of preference (as g_get_language_names() gives them: "de_DE.UTF-8",
// "de_DE", "de.UTF-8", "de", "C"): without codeset or modifier, each once,
// and a bare language only when no regional form of it comes before.
std::vector<std::string> languages(const std::vector<std::string>& localeNames);

}  // namespace velmora::Spelling
