/*
 * Passes the core's reports on to the desktop's parts held by the shared Application, and keeps
 * the start page's URL in a small file that a later run reads back.
 */
#include "platform/gtk/ShellReports.hpp"

#include <glib.h>

#include "platform/gtk/Application.hpp"
#include "platform/gtk/Locations.hpp"
#include "shell/ReplaceFile.hpp"

namespace velmora::gtk {
namespace {

std::string startUrlFile() { return stateDir() + "/start-url"; }

}  // namespace

void ShellReports::bandColourChanged(const std::optional<ButtonColours::Colour>& colour) {
  if (a_.buttonStyle) a_.buttonStyle->setBand(colour);
}

void ShellReports::startUrlLoaded(const std::string& url) {
  // The folder has to exist before the file can be written in it. A failed write only logs a
  // warning and the run goes on.
  g_mkdir_with_parents(stateDir().c_str(), 0700);
  if (!ReplaceFile::replace(startUrlFile(), url, ReplaceFile::Temporary::Unnamed, 0600))
    g_warning("Could not write %s", startUrlFile().c_str());
}

void ShellReports::quit() { a_.quit(); }

void ShellReports::forgetNotificationPermission() { gtk::forgetNotificationPermission(a_); }

std::optional<std::string> ShellReports::savedStartUrl() {
  g_autofree char* saved = nullptr;
  // An empty file counts as none, just as a missing or unreadable one does.
  if (g_file_get_contents(startUrlFile().c_str(), &saved, nullptr, nullptr) && *saved)
    return std::string(saved);
  return std::nullopt;
}

}  // namespace velmora::gtk
