#pragma once
// What the shell asks of the one web view.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class CachePolicy {
  UseProtocol = 0,              // every ordinary load
  ReturnCacheDataDontLoad = 3,  // the start page from the web cache only
};

struct LoadRequest {
  std::string url;
  CachePolicy policy = CachePolicy::UseProtocol;
  int timeoutSeconds = 60;
  bool operator==(const LoadRequest&) const = default;
};

namespace platform {

class WebView {
 public:
  virtual ~WebView() = default;
  virtual std::optional<std::string> url() const = 0;  // the current page, if any
  virtual void load(const LoadRequest& request) = 0;
  virtual void reload() = 0;                                  // the current page again
  virtual void loadHtml(const std::string& html) = 0;         // no base URL: the page belongs to no origin
  virtual void evaluate(std::string_view script) = 0;         // result ignored
  virtual void executeEditing(std::string_view command) = 0;  // the engine's "Undo", "Paste", ...
  // Asks the page whether it may go (its "leave this page?" check, which
  // the user may answer); the adapter reports the answer to whoever asked.
  virtual void tryClose() = 0;
  virtual double zoom() const = 0;
  virtual void setZoom(double zoom) = 0;
};

}  // namespace platform
}  // namespace velmora
