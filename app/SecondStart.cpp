/*
 * Compares what a new start asks for with what the running instance uses and words the difference
 * as one line, or gives nothing. Only the options that the running window does not take are
 * collected, and that text then serves as the advice on how to start again.
 */
#include "app/SecondStart.hpp"

#include <glib.h>
#include <glib/gi18n.h>

#include "bridge/Server.hpp"

namespace velmora::SecondStart {

std::optional<std::string> message(const platform::Defaults& running, const platform::Overrides& asked,
                                   const platform::Defaults& stored) {
  // Laid over the stored settings, not the running ones: the origin this start would have had by
  // itself.
  const platform::OverriddenDefaults wanted(asked, stored);
  const std::string origin = Server::origin(running).text();
  std::string options;
  // An unusable origin is named too: the running window does not fall back to
  // the built-in one because of it.
  if (asked.origin && (Server::origin(wanted).text() != origin || Server::originProblem(wanted)))
    options = "--origin=" + *asked.origin;
  // The option can only ask for the inspector, so a start without it is no difference.
  const bool inspector = asked.inspectable && !running.boolean("inspectable");
  if (inspector) options += std::string(options.empty() ? "" : " ") + "--inspectable";
  if (options.empty()) return std::nullopt;
  g_autofree char* line =
      inspector
          ? g_strdup_printf(_("velmora: the running window keeps its origin %s and the Web Inspector off; to "
                              "start with %s, quit Velmora first (Ctrl+Q)"),
                            origin.c_str(), options.c_str())
          : g_strdup_printf(
                _("velmora: the running window keeps its origin %s; to start with %s, quit Velmora "
                  "first (Ctrl+Q)"),
                origin.c_str(), options.c_str());
  return std::string(line);
}

}  // namespace velmora::SecondStart
