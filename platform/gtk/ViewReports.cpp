/*
 * Hands the web view's reports to the parts of the shared Application and keeps no state of its
 * own. Most are passed straight on; a finished load and a coming close each take several steps.
 */
#include "platform/gtk/ViewReports.hpp"

#include "platform/gtk/Application.hpp"
#include "platform/gtk/FreedMemory.hpp"

namespace velmora::gtk {

void ViewReports::titlebarMessage(const TitlebarChannel::Message& message) {
  a_.shell->titlebarMessage(message);
}

void ViewReports::bridgeMessage(const Server::Sender& sender, std::string_view json,
                                Server::Attachments attachments,
                                std::function<void(bool ok, const std::string& text)> reply) {
  // The inbox answers with one WireReply, which is unpacked into the two arguments the view's
  // callback takes; the callback moves into the lambda, so it lives until the answer.
  a_.inbox->receive(sender, json, std::move(attachments),
                    [reply = std::move(reply)](Server::WireReply r) { reply(r.ok, r.text); });
}

void ViewReports::finished(const std::string& url) {
  GtkWindow* window = a_.window->widget();
  // Full screen is read from the window at the moment the load finishes.
  a_.shell->didFinishNavigation(gtk_window_is_fullscreen(window), url);
  // Each finished load may come from a new web process, with a new page root.
  a_.accessibility->pageChanged();
  releaseStartMemory(window);
}

void ViewReports::failed(LoadError error) { a_.shell->failed(error); }

void ViewReports::terminated() { a_.shell->webContentProcessDidTerminate(); }

bool ViewReports::pageLoadFailed(const std::string& url) { return handOutFailedLoad(a_, url); }

void ViewReports::mainFrameNavigation(const std::string& url) { a_.mainFrameReports.reported(url); }

void ViewReports::closed() { a_.delegate->pageClosed(); }

void ViewReports::beforeTryClose() {
  a_.pageDialogs.closing(true);
  a_.panels.answerAll();
}

}  // namespace velmora::gtk
