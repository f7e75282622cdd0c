#pragma once
#include <string>
#include <vector>

namespace velmora::platform {

// The desktop's folders and file manager.
class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::string documentsDir() const = 0;
  // Shows the file manager with these items selected.
  virtual void showItems(const std::vector<std::string>& paths) = 0;
  // Hands a URL (web page, folder, mail address) to the desktop's default
  // application for it.
  virtual void open(const std::string& url) = 0;
};

}  // namespace velmora::platform
