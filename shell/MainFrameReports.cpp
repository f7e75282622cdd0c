#include "shell/MainFrameReports.hpp"

namespace velmora {
namespace {

std::string_view withoutFragment(std::string_view url) { return url.substr(0, url.find('#')); }

}  // namespace

bool MainFrameReports::isMainFrame(std::string_view url, bool isRedirect) {
  // A redirect asks again about a navigation already decided; it was never reported.
  if (isRedirect) return false;
  const auto report = std::move(pending_);
  pending_.reset();
  // The engine may keep or drop the fragment in either; it says nothing of the frame.
  return report && withoutFragment(*report) == withoutFragment(url);
}

}  // namespace velmora
