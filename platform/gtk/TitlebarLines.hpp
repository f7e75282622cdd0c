#pragma once
// The sockets the web process extension writes the title bar's reports on,
// one a page (a web process that ends takes its own along). Read when they
// have something, and once more just before a press is decided: a report the
// page made before the press is then always in.
#include <functional>
#include <memory>
#include <vector>

#include "shell/TitlebarWire.hpp"

namespace velmora::gtk {

class TitlebarLines {
 public:
  explicit TitlebarLines(std::function<void(const TitlebarWire::Report&)> report);
  ~TitlebarLines();
  TitlebarLines(const TitlebarLines&) = delete;
  TitlebarLines& operator=(const TitlebarLines&) = delete;

  // A new page's socket, taken over.
  void take(int fd);
  // Reads what has arrived, without waiting for more.
  void drain();

  struct Line;

 private:
  std::function<void(const TitlebarWire::Report&)> report_;
  std::vector<std::unique_ptr<Line>> lines_;
  // False once the line is done with (closed, or sending what is no report).
  bool read(Line& line);
  void drop(Line* line);
};

}  // namespace velmora::gtk
