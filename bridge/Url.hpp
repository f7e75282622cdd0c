#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// An absolute URL or relative reference, split by GLib's RFC 3986 parser.
// Parsing accepts what Foundation's URL-from-string accepts in spirit: any
// well-formed reference; the empty string and malformed text give nothing.
class Url {
 public:
  static std::optional<Url> parse(std::string_view text);

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  // The host as parsed (percent-decoded, IPv6 without brackets); absent when
  // the URL has none or an empty one (about:blank, data:, file:///).
  const std::optional<std::string>& host() const { return host_; }
  // Only a port the URL names; a scheme's default port is never filled in.
  std::optional<int> port() const { return port_; }
  // The port a connection uses: the one named, else the scheme's default
  // (http and ws 80, https and wss 443); absent for other schemes.
  std::optional<int> effectivePort() const;
  const std::string& path() const { return path_; }

  // The path with one more component, as Foundation's appendingPathComponent
  // does: "https://h" + "app" is "https://h/app", "http://h/base/" + "app" is
  // "http://h/base/app"; query and fragment are kept.
  Url appendingPathComponent(std::string_view component) const;

  // One way of writing the same place: scheme and host lower-cased (an
  // international host in its ASCII form, as the engine writes it), the
  // scheme's default port dropped; the rest as written.
  Url normalised() const;

  bool operator==(const Url& other) const { return text_ == other.text_; }

  // Whether both are of one tuple origin: scheme, host and effective port, each
  // normalised; never for a URL without a host (an opaque origin is no one's).
  bool sameOrigin(const Url& other) const;

 private:
  Url normalisedOnce() const;

  std::string text_;
  std::string scheme_;
  std::optional<std::string> host_;
  std::optional<int> port_;
  std::string path_;
};

}  // namespace velmora
