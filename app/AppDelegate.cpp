/*
 * Turns launch, window and menu events into calls on the window, the web view and the desktop's
 * services; most of them forward at once and keep nothing. Quitting is the exception and spans
 * several calls: terminate() marks the quit, starts a timer and asks the page to close, then
 * pageClosed(), pageStayed() or pageAsked() reports what the page did. They share quitting and
 * answerWait, where 0 means that no timer runs.
 */
#include "app/AppDelegate.hpp"

#include <glib.h>

#include <algorithm>

#include "bridge/Server.hpp"
#include "shell/Scripts.hpp"

namespace velmora {

void AppDelegate::willFinishLaunching(WebShell& shell) { shell.loadStart(CachePolicy::UseProtocol); }

void AppDelegate::didFinishLaunching() { window.present(); }

bool AppDelegate::shouldHandleReopen() {
  // Hidden, minimised or behind other windows: the user asked for it, so it
  // comes to the front as it is.
  window.present();
  return true;
}

void AppDelegate::windowWillEnterFullScreen() { shell.webView().evaluate(Scripts::enterFullScreen); }

void AppDelegate::windowDidExitFullScreen() {
  shell.webView().evaluate(Scripts::leaveFullScreen);
  window.placeLights();
}

namespace Zoom {
static double limited(double z) { return std::min(std::max(z, lowest), highest); }
double in(double zoom) { return limited(zoom + step); }
// From 1.0 the fourth step leaves a rounding remainder just above 0.6, so a fifth is still taken:
// it would give about 0.5 and is raised to 0.6.
double out(double zoom) { return limited(zoom - step); }
}  // namespace Zoom

void AppDelegate::about() { window.showAbout(); }
void AppDelegate::lock() { shell.webView().evaluate(lockScript); }
// No desktop here hides one application's windows; out of the way is minimised.
bool AppDelegate::windowShouldClose() {
  // Saved while the window still shows, as Frame::toSave stores nothing for a hidden one.
  window.saveFrame();
  window.answerPanels();
  window.hide();
  return false;
}

void AppDelegate::hide() { window.minimize(); }
void AppDelegate::closeWindow() { window.close(); }
void AppDelegate::minimize() { window.minimize(); }
void AppDelegate::zoom() { window.toggleMaximize(); }
void AppDelegate::toggleFullScreen() { window.toggleFullScreen(); }
void AppDelegate::showMenu() { window.popUpMenu(); }
void AppDelegate::showShortcuts() { window.showShortcuts(); }
void AppDelegate::print() { window.print(); }
void AppDelegate::find() { window.find(platform::FindCommand::Open); }
void AppDelegate::findNext() { window.find(platform::FindCommand::Next); }
void AppDelegate::findPrevious() { window.find(platform::FindCommand::Previous); }
void AppDelegate::editing(std::string_view command) { shell.webView().executeEditing(command); }
void AppDelegate::reload() { shell.reload(); }
void AppDelegate::zoomIn() { shell.webView().setZoom(Zoom::in(shell.webView().zoom())); }
void AppDelegate::zoomOut() { shell.webView().setZoom(Zoom::out(shell.webView().zoom())); }
void AppDelegate::zoomReset() { shell.webView().setZoom(Zoom::reset); }
void AppDelegate::showWindow() { window.present(); }
void AppDelegate::openWebsite() {
  shell.services().workspace.open(Server::origin(shell.services().settings).text());
}

void AppDelegate::forgetNotifications() {
  if (listener_) listener_->forgetNotificationPermission();
}

void AppDelegate::openFolder() {
  const std::string documents = shell.services().workspace.documentsDir();
  if (documents.empty()) return;
  const std::string folder = documents + "/Velmora";
  g_mkdir_with_parents(folder.c_str(), 0777);
  // Null for a path that is not absolute, and then nothing is opened. Special characters are
  // escaped: a space becomes %20.
  g_autofree char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (uri) shell.services().workspace.open(uri);
}

void AppDelegate::terminate() {
  quitting = true;
  // A second quit during the wait keeps the first deadline instead of pushing it back.
  if (!answerWait)
    answerWait = shell.services().timers.start(pageAnswerSeconds, [this] {
      // The timer has fired, so its id is cleared before pageClosed() could cancel it.
      answerWait = 0;
      pageClosed();
    });
  shell.webView().tryClose();
}

void AppDelegate::stopWaiting() {
  if (answerWait) shell.services().timers.cancel(answerWait);
  answerWait = 0;
}

void AppDelegate::pageClosed() {
  stopWaiting();
  // A page may also close itself (window.close()); only a quit ends the process.
  if (!quitting) return;
  // Cleared first, so that a repeated report does not quit twice.
  quitting = false;
  if (listener_) listener_->quit();
}

void AppDelegate::pageStayed() {
  stopWaiting();
  quitting = false;
}

// The quit stays marked, so a page that closes after its question still ends the process.
void AppDelegate::pageAsked() { stopWaiting(); }

}  // namespace velmora
