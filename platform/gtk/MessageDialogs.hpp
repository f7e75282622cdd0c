#pragma once
#include <gtk/gtk.h>

namespace velmora::gtk {

// Each response button of a message dialog (it has a row and a column of them) is called what it
// says, and nothing more: GTK 4.8 reads a button's label property and then the label it is
// labelled by, so "OK" came out "OK OK".
void nameResponseButtons(GtkWidget* dialog);

}  // namespace velmora::gtk
