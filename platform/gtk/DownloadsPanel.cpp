/*
 * Shows downloads under way as rows in a box, redrawn at the pace a DownloadProgress::Tracker
 * sets. The start timer, the download's signals and a put-off timeout each feed the tracker, and
 * the step it returns goes to apply, which builds, refreshes or hides the row. When a download
 * finishes, its row is hidden at once but destroyed later from an idle call.
 */
#include "platform/gtk/DownloadsPanel.hpp"

#include <glib/gi18n.h>

#include <algorithm>
#include <string>

#include "platform/gtk/Signals.hpp"
#include "shell/DownloadProgress.hpp"

namespace velmora::gtk {

using DownloadProgress::Step;

// One tracked download. Callbacks hold its raw address, so the list owns it through a unique_ptr
// and it never moves. The destructor drops the handlers and the put-off timeout, but cannot reach
// the panel's timers: whoever destroys a row must cancel `timer` first.
struct DownloadsPanel::Row {
  DownloadsPanel* panel = nullptr;
  WebKitDownload* download = nullptr;
  DownloadProgress::Tracker tracker;
  // Null until the Show step and again after Hide; the panel's box owns it in between.
  GtkWidget* widget = nullptr;
  GtkWidget* name = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* said = nullptr;
  platform::Timers::Id timer = 0;
  guint later = 0;  // the put-off refresh
  Connections signals;
  ~Row() {
    signals.disconnectAll();
    if (later) g_source_remove(later);
    g_object_unref(download);
  }
};

DownloadsPanel::DownloadsPanel(platform::Timers& timers) : timers_(timers) {
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_visible(box_, FALSE);
}

// The start timers capture the panel and a raw row, so they must be cancelled before rows_ is
// destroyed. Idle calls still pending find self_ expired and do nothing.
DownloadsPanel::~DownloadsPanel() {
  for (auto& row : rows_)
    if (row->timer) timers_.cancel(row->timer);
}

namespace {

std::string nameOf(WebKitDownload* download) {
  const char* path = webkit_download_get_destination(download);
  // No destination has been chosen yet, so the name is empty; a later refresh fills it in.
  if (!path) return {};
  g_autofree char* base = g_path_get_basename(path);
  return base;
}

// Zero stands for an unknown length: no response yet, or one that gave no usable length.
uint64_t totalOf(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

}  // namespace

void DownloadsPanel::track(WebKitDownload* download) {
  auto owned = std::make_unique<Row>();
  Row* row = owned.get();
  row->panel = this;
  row->download = WEBKIT_DOWNLOAD(g_object_ref(download));
  rows_.push_back(std::move(owned));
  row->timer = timers_.start(DownloadProgress::showAfterSeconds, [this, row] {
    // The timer has fired, so its id is cleared to keep "finished" from cancelling a spent one.
    row->timer = 0;
    apply(*row, int(row->tracker.due(g_get_monotonic_time())));
  });
  row->signals.connect<void(WebKitDownload*, guint64)>(
      download, "received-data", [this, row](WebKitDownload* d, guint64) {
        apply(*row, int(row->tracker.received(g_get_monotonic_time(),
                                              webkit_download_get_received_data_length(d), totalOf(d))));
      });
  row->signals.connect<void(WebKitDownload*)>(download, "finished", [this, row](WebKitDownload*) {
    apply(*row, int(row->tracker.ended()));
    // Not from inside the download's own signal: the row holds its handler.
    if (row->timer) timers_.cancel(row->timer);
    row->timer = 0;
    // The row pointer may dangle by the time the idle call runs. It is used only once the weak
    // pointer shows that the panel, and so its list, still exists.
    struct Ended {
      std::weak_ptr<DownloadsPanel*> panel;
      Row* row;
    };
    g_idle_add_once(
        [](gpointer data) {
          std::unique_ptr<Ended> e(static_cast<Ended*>(data));
          if (const auto panel = e->panel.lock()) (*panel)->remove(e->row);
        },
        new Ended{self_, row});
  });
}

void DownloadsPanel::remove(Row* row) {
  rows_.remove_if([row](const std::unique_ptr<Row>& r) { return r.get() == row; });
}

void DownloadsPanel::apply(Row& row, int s) {
  switch (Step(s)) {
    case Step::None:
      return;
    // Builds the row, then falls through to Refresh so that it starts with a current bar and text.
    case Step::Show: {
      row.widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
      gtk_widget_add_css_class(row.widget, "toolbar");
      row.name = gtk_label_new(nameOf(row.download).c_str());
      gtk_label_set_ellipsize(GTK_LABEL(row.name), PANGO_ELLIPSIZE_MIDDLE);
      gtk_label_set_max_width_chars(GTK_LABEL(row.name), 40);
      row.bar = gtk_progress_bar_new();
      gtk_widget_set_hexpand(row.bar, TRUE);
      gtk_widget_set_valign(row.bar, GTK_ALIGN_CENTER);
      row.said = gtk_label_new("");
      gtk_widget_add_css_class(row.said, "dim-label");
      gtk_widget_add_css_class(row.said, "numeric");
      // Translators: the button that stops a download under way
      const char* cancel = _("Cancel Download");
      GtkWidget* button = gtk_button_new_from_icon_name("process-stop-symbolic");
      gtk_widget_add_css_class(button, "flat");
      gtk_widget_set_tooltip_text(button, cancel);
      gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, cancel, -1);
      WebKitDownload* download = row.download;
      row.signals.connect<void(GtkButton*)>(button, "clicked",
                                            [download](GtkButton*) { webkit_download_cancel(download); });
      for (GtkWidget* w : {row.name, row.bar, row.said, button}) gtk_box_append(GTK_BOX(row.widget), w);
      gtk_box_append(GTK_BOX(box_), row.widget);
      gtk_widget_set_visible(box_, TRUE);
      [[fallthrough]];
    }
    case Step::Refresh: {
      const double fraction = row.tracker.fraction();
      // A negative fraction means there is no share to draw, so the bar only pulses.
      if (fraction < 0)
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row.bar));
      else
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.bar), fraction);
      const std::string text = DownloadProgress::text(row.tracker.bytes(), row.tracker.total());
      gtk_label_set_text(GTK_LABEL(row.said), text.c_str());
      // Read with the name: the name may have been chosen after the row was made.
      gtk_label_set_text(GTK_LABEL(row.name), nameOf(row.download).c_str());
      return;
    }
    case Step::Later: {
      // One pending timeout is enough: data arriving before it fires is covered by the same flush.
      if (row.later) return;
      // The wait is in microseconds and the timeout in milliseconds. Adding 1 makes up for the
      // division rounding down: 250400 gives 251, and an overdue refresh gives 1.
      const int64_t wait = row.tracker.refreshIn(g_get_monotonic_time());
      row.later = g_timeout_add_once(
          guint(std::max<int64_t>(wait, 0) / 1000 + 1),
          [](gpointer data) {
            auto* r = static_cast<Row*>(data);
            // A one-shot source is gone after this call, so the row's destructor must not try to
            // remove it.
            r->later = 0;
            r->panel->apply(*r, int(r->tracker.flush(g_get_monotonic_time())));
          },
          &row);
      return;
    }
    case Step::Hide:
      // A download that ended before its row was due has no widget to remove.
      if (row.widget) gtk_box_remove(GTK_BOX(box_), row.widget);
      row.widget = nullptr;
      if (!gtk_widget_get_first_child(box_)) gtk_widget_set_visible(box_, FALSE);
      return;
  }
}

}  // namespace velmora::gtk
