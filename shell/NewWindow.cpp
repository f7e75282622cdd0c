/*
 * Settles what becomes of one address loaded in a hidden view. probe() makes the object only for a
 * qualifying request; navigation() then answers for the load and each redirect, until it,
 * response() or failed() ends the matter. Every final answer goes through settle(), which sets
 * settled_, so an address is handed out at most once.
 */
#include "shell/NewWindow.hpp"

#include "bridge/Server.hpp"

namespace velmora {
namespace {

bool webScheme(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool ownPage(const Url& url, const platform::Defaults& settings) {
  return webScheme(url) && Server::isOurs(url, settings);
}

}  // namespace

std::optional<NewWindow> NewWindow::probe(std::optional<std::string_view> url, std::string_view method,
                                          const platform::Defaults& settings) {
  if (!url || method != "GET") return std::nullopt;
  const auto parsed = Url::parse(*url);
  if (!parsed || !ownPage(*parsed, settings)) return std::nullopt;
  if (parsed->path() == "/" || parsed->path() == "/privacy") return std::nullopt;
  return NewWindow(parsed->text());
}

NewWindow::Answer NewWindow::navigation(std::string_view url, const platform::Defaults& settings) {
  if (settled_) return {Step::Stop, std::nullopt};
  const auto parsed = Url::parse(url);
  if (!parsed) return settle(Step::Stop);
  // Load leaves settled_ false, so the next redirect, the response or a failure can still be
  // answered.
  if (ownPage(*parsed, settings)) return {Step::Load, std::nullopt};
  // A redirect out of the origin: where it leads is the browser's to ask for.
  return settle(Step::Stop, webScheme(*parsed) ? std::optional<std::string>(parsed->text()) : std::nullopt);
}

NewWindow::Answer NewWindow::response(bool attachment) {
  if (settled_) return {Step::Stop, std::nullopt};
  // url_ is the address probe() accepted, not where redirects led.
  return attachment ? settle(Step::Download) : settle(Step::Stop, url_);
}

NewWindow::Answer NewWindow::failed() {
  if (settled_) return {Step::Stop, std::nullopt};
  return settle(Step::Stop, url_);
}

NewWindow::Answer NewWindow::settle(Step step, std::optional<std::string> open) {
  settled_ = true;
  return {step, std::move(open)};
}

}  // namespace velmora
