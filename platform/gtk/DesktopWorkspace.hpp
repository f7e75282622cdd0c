#pragma once
// The desktop's folders and file manager.
#include <string>
#include <vector>

#include "platform/Workspace.hpp"

namespace velmora::gtk {

// The XDG Documents folder, and the file manager over
// org.freedesktop.FileManager1; where nothing answers on that name, the
// folder holding the first item opens with the default handler instead.
class DesktopWorkspace final : public platform::Workspace {
 public:
  std::string documentsDir() const override;
  void showItems(const std::vector<std::string>& paths) override;
  void open(const std::string& url) override;
};

}  // namespace velmora::gtk
