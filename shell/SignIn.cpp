/*
 * Decides whether a server's request for a credential gets a dialog, and words that dialog.
 * decide() compares the challenge with the main frame's running load and falls back to no
 * credential at the first doubt; textsFor() is for the challenges it answers with Ask.
 */
#include "shell/SignIn.hpp"

#include <glib.h>
#include <glib/gi18n.h>

#include "bridge/Server.hpp"
#include "bridge/Url.hpp"

namespace velmora::SignIn {
namespace {

// A scheme without a known port gives nothing, and decide() then refuses a challenge that names no
// port.
std::optional<int> defaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// The host as a URL writes it: an IPv6 address in brackets.
std::string hostPart(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

Answer decide(const Challenge& challenge, const std::optional<std::string>& mainFrameLoad,
              const platform::Defaults& settings) {
  if (challenge.forProxy || !mainFrameLoad) return Answer::WithoutCredential;
  const auto load = Url::parse(*mainFrameLoad);
  if (!load || !load->host() || !Server::isOurs(*load, settings)) return Answer::WithoutCredential;
  const std::optional<int> port =
      challenge.port ? std::optional<int>(challenge.port) : defaultPort(challenge.scheme);
  const bool sameSpace = load->scheme() == challenge.scheme && *load->host() == challenge.host && port &&
                         load->effectivePort() == port;
  return sameSpace ? Answer::Ask : Answer::WithoutCredential;
}

Texts textsFor(const Challenge& challenge) {
  std::string host = hostPart(challenge.host);
  // The port is shown only when it is not the scheme's own: 443 is left out for https, 8443 is
  // kept.
  if (challenge.port && challenge.port != defaultPort(challenge.scheme))
    host += ":" + std::to_string(challenge.port);
  // Translators: %s is a host name, such as notes.example.com
  g_autofree char* heading = g_strdup_printf(_("Sign in to %s"), host.c_str());
  return {heading,        _("The server asks for a user name and password."),
          _("User name"), _("Password"),
          _("Cancel"),    _("Sign In")};
}

}  // namespace velmora::SignIn
