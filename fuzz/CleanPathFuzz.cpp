// Every cleaned path has no empty, "." or ".." component, no ":", and no
// leading or trailing "/"; cleaning is idempotent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/LocalCopies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string out = velmora::LocalCopies::cleanPath(in);
  if (out.find(':') != std::string::npos) abort();
  if (!out.empty() && (out.front() == '/' || out.back() == '/')) abort();
  size_t start = 0;
  while (!out.empty() && start <= out.size()) {
    size_t slash = out.find('/', start);
    if (slash == std::string::npos) slash = out.size();
    const std::string c = out.substr(start, slash - start);
    if (c.empty() || c == "." || c == "..") abort();
    start = slash + 1;
  }
  if (velmora::LocalCopies::cleanPath(out) != out) abort();
  return 0;
}
