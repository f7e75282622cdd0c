// Any mailto: address a page can name: the filter never crashes, what it
// hands on is filtered already, and no field in it but a composing one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/Mailto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = "mailto:" + std::string(reinterpret_cast<const char*>(data), size);
  const std::string handed = velmora::Mailto::composingOnly(input);
  if (velmora::Mailto::composingOnly(handed) != handed) abort();
  if (handed.find('#') != std::string::npos) abort();
  const size_t question = handed.find('?');
  if (question == std::string::npos) return 0;
  std::string_view fields = std::string_view(handed).substr(question + 1);
  while (true) {
    const std::string_view field = fields.substr(0, fields.find('&'));
    const std::string_view name = field.substr(0, field.find('='));
    if (name != "to" && name != "cc" && name != "bcc" && name != "subject" && name != "body") abort();
    if (field.size() == fields.size()) break;
    fields = fields.substr(field.size() + 1);
  }
  return 0;
}
