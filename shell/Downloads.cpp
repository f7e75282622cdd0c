#include "shell/Downloads.hpp"

namespace velmora::Downloads {

std::string chosenName(std::string_view suggested) {
  while (!suggested.empty() && suggested.back() == '/') suggested.remove_suffix(1);
  const size_t slash = suggested.rfind('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // Names that would step out of the folder, or be the folder, are no name.
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::pair<std::string, std::string> splitName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string destination(const std::string& folder, std::string_view suggested,
                        const std::function<bool(const std::string&)>& taken) {
  const std::string name = chosenName(suggested);
  std::string candidate = folder + "/" + name;
  const auto [base, extension] = splitName(name);
  for (unsigned long long n = 2; taken(candidate); ++n)
    candidate = folder + "/" + base + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension);
  return candidate;
}

}  // namespace velmora::Downloads
