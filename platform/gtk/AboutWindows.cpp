// The about window and the keyboard shortcuts window.
#include <adwaita.h>
#include <glib/gi18n.h>

#include "app/About.hpp"
#include "app/Identity.hpp"
#include "app/Menus.hpp"
#include "platform/gtk/MainWindowImpl.hpp"

namespace velmora::gtk {

void MainWindow::showAbout() {
  GtkWidget* about = adw_about_window_new();
  AdwAboutWindow* w = ADW_ABOUT_WINDOW(about);
  adw_about_window_set_application_name(w, About::name);
  adw_about_window_set_application_icon(w, Identity::applicationId);
  adw_about_window_set_version(w, Identity::version);
  adw_about_window_set_comments(w, _(About::comments));
  adw_about_window_set_copyright(w, About::copyright);
  adw_about_window_set_license_type(w, GTK_LICENSE_MIT_X11);
  // Translators: your names, one a line, shown in the about window's credits
  const char* credits = _("translator-credits");
  if (g_strcmp0(credits, "translator-credits") != 0) adw_about_window_set_translator_credits(w, credits);
  if (const auto site = About::website(impl_->shell.services().settings))
    adw_about_window_set_website(w, site->c_str());
  // Said by the title bar and the window list; the about window itself shows none.
  gtk_window_set_title(GTK_WINDOW(about), _(About::title));
  gtk_window_set_transient_for(GTK_WINDOW(about), impl_->window);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_window_present(GTK_WINDOW(about));
}

void MainWindow::showShortcuts() {
  const std::string ui = Menus::shortcutsWindow(platform::linuxValues);
  g_autoptr(GtkBuilder) builder = gtk_builder_new_from_string(ui.c_str(), -1);
  GtkWindow* shortcuts = GTK_WINDOW(gtk_builder_get_object(builder, "shortcuts"));
  gtk_window_set_transient_for(shortcuts, impl_->window);
  gtk_window_present(shortcuts);
}

}  // namespace velmora::gtk
