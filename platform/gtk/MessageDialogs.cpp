/*
 * Walks a dialog's widget tree depth first and gives each button that holds a plain label one
 * accessible name, the label's text.
 */
#include "platform/gtk/MessageDialogs.hpp"

namespace velmora::gtk {

void nameResponseButtons(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_BUTTON(child)) {
      GtkWidget* label = gtk_button_get_child(GTK_BUTTON(child));
      // Also false for null, so a button without a child keeps its name.
      if (GTK_IS_LABEL(label)) {
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       gtk_label_get_text(GTK_LABEL(label)), -1);
      }
    }
    nameResponseButtons(child);
  }
}

}  // namespace velmora::gtk
