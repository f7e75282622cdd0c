/*
 * Reads the command line with GLib's option parser and sorts it into what this run overrides, what
 * GApplication must still see, and why the line may be unusable. entries() only describes the
 * options for the help text, while parse() has its own table bound to local variables, so an
 * option meant for users has to be in both. Nothing is printed or ended here: the caller acts on
 * the returned Parsed.
 */
#include "app/CommandLine.hpp"

#include <glib/gi18n.h>

#include "app/Identity.hpp"

namespace velmora::CommandLine {

// The table is static because the caller gets a pointer into it; the last, all-null entry ends it.
const GOptionEntry* entries() {
  // GApplication translates them in the default text domain.
  static const GOptionEntry list[] = {
      {"origin", 0, 0, G_OPTION_ARG_STRING, nullptr,
       N_("Show the notes of another origin, for this run only"), N_("URL")},
      {"inspectable", 0, 0, G_OPTION_ARG_NONE, nullptr, N_("Allow the Web Inspector, for this run only"),
       nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, N_("Show the version and quit"), nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  return list;
}

std::string strayLine(const std::string& argument) {
  g_autofree char* line =
      g_strdup_printf(_("velmora: Velmora opens no files (\"%s\"); see 'velmora --help'"), argument.c_str());
  return line;
}

std::string versionLine() { return std::string("velmora ") + Identity::version; }

Parsed parse(const std::vector<std::string>& args) {
  Parsed parsed;
  g_autofree char* origin = nullptr;
  g_autofree char* appId = nullptr;
  gboolean inspectable = FALSE, version = FALSE, service = FALSE, help = FALSE, helpAll = FALSE,
           helpApp = FALSE;
  // GApplication's own options pass through to it; --help is its too.
  const GOptionEntry ours[] = {
      {"origin", 0, 0, G_OPTION_ARG_STRING, &origin, nullptr, nullptr},
      {"inspectable", 0, 0, G_OPTION_ARG_NONE, &inspectable, nullptr, nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, nullptr, nullptr},
      {"gapplication-service", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &service, nullptr, nullptr},
      {"gapplication-app-id", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_STRING, &appId, nullptr, nullptr},
      {"help", 'h', G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &help, nullptr, nullptr},
      {"help-all", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &helpAll, nullptr, nullptr},
      {"help-gapplication", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &helpApp, nullptr, nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  g_autoptr(GOptionContext) context = g_option_context_new(nullptr);
  // With GLib's help on, --help would print and exit inside the parse; off, it is an ordinary flag
  // that is handed on below.
  g_option_context_set_help_enabled(context, FALSE);
  g_option_context_add_main_entries(context, ours, nullptr);
  std::vector<char*> argv;
  // The parser wants writable char pointers, so argv points into these copies, which must not
  // change after this. An empty list gets a program name, since the first element is copied to
  // rest below.
  std::vector<std::string> copies = args.empty() ? std::vector<std::string>{"velmora"} : args;
  for (std::string& a : copies) argv.push_back(a.data());
  int argc = int(argv.size());
  char** data = argv.data();
  g_autoptr(GError) error = nullptr;
  // On success the options it took are removed and argc shrinks with them; on failure argv stays
  // whole, so the search for a stray argument is skipped.
  if (!g_option_context_parse(context, &argc, &data, &error)) parsed.error = error->message;
  if (origin) parsed.overrides.origin = origin;
  parsed.overrides.inspectable = inspectable;
  parsed.version = version;
  parsed.rest.assign(copies.begin(), copies.begin() + 1);
  if (service) parsed.rest.push_back("--gapplication-service");
  if (appId) parsed.rest.push_back(std::string("--gapplication-app-id=") + appId);
  if (help) parsed.rest.push_back("--help");
  if (helpAll) parsed.rest.push_back("--help-all");
  if (helpApp) parsed.rest.push_back("--help-gapplication");
  // What is left are file arguments, which GApplication would only answer
  // with a critical warning.
  for (int i = 1; i < argc && !parsed.error && !parsed.stray; ++i)
    if (std::string_view(data[i]) != "--") parsed.stray = data[i];
  return parsed;
}

}  // namespace velmora::CommandLine
