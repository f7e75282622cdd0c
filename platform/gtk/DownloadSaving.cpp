// Downloads: where each is saved (a unique name in Downloads), and what
// follows when it ends.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gtk/Application.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/Downloads.hpp"
#include "shell/Navigation.hpp"
#include "shell/Reveals.hpp"

namespace velmora::gtk {
namespace {

bool lexists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string downloadsDir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

// The reservation a download's destination was created as, kept on the download.
constexpr char reservationKey[] = "velmora-reservation";

Downloads::FileState stateOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          static_cast<unsigned long long>(st.st_size), S_ISREG(st.st_mode)};
}

std::optional<Downloads::FileState> stateOf(const char* path) {
  struct stat st;
  if (!path || lstat(path, &st) != 0) return std::nullopt;
  return stateOf(st);
}

gboolean onDecideDestination(WebKitDownload* download, const char* suggested) {
  const std::string folder = downloadsDir();
  g_mkdir_with_parents(folder.c_str(), 0755);
  Downloads::FileState made;
  const auto path = Downloads::reserve(
      folder, suggested ? suggested : "", Downloads::usableNameMax(pathconf(folder.c_str(), _PC_NAME_MAX)),
      [&made](const std::string& candidate) {
        int fd;
        do fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
          if (errno == EEXIST) return Downloads::Created::Exists;
          return errno == ENAMETOOLONG ? Downloads::Created::NameTooLong : Downloads::Created::Failed;
        }
        struct stat st;
        if (fstat(fd, &st) == 0) made = stateOf(st);  // else nothing ever matches it: the file stays
        close(fd);
        return Downloads::Created::Created;
      },
      lexists);
  if (!path) {
    g_warning("Could not make a file for a download in %s", folder.c_str());
    // The engine could not write there either; failing now says so at once.
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), reservationKey, new Downloads::FileState(made),
                         [](gpointer p) { delete static_cast<Downloads::FileState*>(p); });
  // The engine refuses a destination that exists, and this one does: it is ours.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

constexpr char failedKey[] = "velmora-failed";

void onDownloadFinished(WebKitDownload* download, Application& a) {
  const char* path = webkit_download_get_destination(download);
  const auto* made =
      static_cast<const Downloads::FileState*>(g_object_get_data(G_OBJECT(download), reservationKey));
  const auto ending =
      Downloads::ended(g_object_get_data(G_OBJECT(download), failedKey) != nullptr,
                       made ? std::optional<Downloads::FileState>(*made) : std::nullopt, stateOf(path));
  // The engine removes its partial file and the destination itself; this is
  // for a failure before it took over.
  if (ending.removeReservation) g_unlink(path);
  if (!ending.show) return;
  g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
  if (uri) gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
  if (a.reveals) a.reveals->finished(path);  // none once the shell is released
}

void onDownloadStarted(WebKitDownload* download, Application& a) {
  // The engine tells no frame nor gesture here: the press of the navigation (or
  // of the context menu) that asked for the address is the one that counts.
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::string url = uri ? uri : "";
  if (!Navigation::ownDownload(url, a.services->settings) &&
      !a.gestures.spend(a.gestures.actionGesture(url))) {
    webkit_download_cancel(download);
    return;
  }
  Connections::attach<gboolean(WebKitDownload*, char*)>(download, "decide-destination", onDecideDestination);
  Connections::attach<void(WebKitDownload*, GError*)>(download, "failed", [](WebKitDownload* d, GError*) {
    g_object_set_data(G_OBJECT(d), failedKey, GINT_TO_POINTER(1));  // "finished" follows
  });
  Connections::attach<void(WebKitDownload*)>(download, "finished",
                                             [&a](WebKitDownload* d) { onDownloadFinished(d, a); });
  a.window->trackDownload(download);
}

}  // namespace

void connectDownloads(Application& a) {
  a.shellSignals.connect<void(WebKitNetworkSession*, WebKitDownload*)>(
      a.view->session(), "download-started",
      [&a](WebKitNetworkSession*, WebKitDownload* d) { onDownloadStarted(d, a); });
}

}  // namespace velmora::gtk
