/*
 * Passes the arguments to the GTK application and returns its exit status.
 */
#include "platform/gtk/Application.hpp"

int main(int argc, char** argv) { return velmora::gtk::run(argc, argv); }
