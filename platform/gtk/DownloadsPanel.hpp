#pragma once
// A row in the window for each download that runs longer than a second: its
// name, how much has arrived, and a button that cancels it.
#include <webkit/webkit.h>

#include <list>
#include <memory>

#include "platform/Timers.hpp"

namespace velmora::gtk {

class DownloadsPanel {
 public:
  explicit DownloadsPanel(platform::Timers& timers);
  ~DownloadsPanel();
  DownloadsPanel(const DownloadsPanel&) = delete;
  DownloadsPanel& operator=(const DownloadsPanel&) = delete;

  GtkWidget* widget() const { return box_; }
  // A download the shell has let go on.
  void track(WebKitDownload* download);

  struct Row;

 private:
  void apply(Row& row, int step);
  void remove(Row* row);

  platform::Timers& timers_;
  GtkWidget* box_;
  std::list<std::unique_ptr<Row>> rows_;
  // Held by calls deferred to the main loop, which may run after this is gone.
  std::shared_ptr<DownloadsPanel*> self_ = std::make_shared<DownloadsPanel*>(this);
};

}  // namespace velmora::gtk
