#pragma once
// The document a window object's handlers speak for, as their native sender functions hold it.
#include <webkit/webkit-web-process-extension.h>

#include <memory>
#include <string>

// One per installed pair of handlers; owned by their native sender functions, freed when both
// are collected.
struct Binding {
  guint64 id = 0;
  char* documentUrl = nullptr;  // as it was at install time
  std::string windowOrigin;     // of the window the handler was installed in
  bool mainFrame = false;       // the window is the main frame's
  GWeakRef page;

  Binding() { g_weak_ref_init(&page, nullptr); }
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
};
using Held = std::shared_ptr<Binding>;

// Provides the handlers in every frame of the page world, before any page script runs.
void installBridges();

// A string argument of a native function as UTF-8, or `otherwise` when it is none.
std::string takeString(JSCValue* value, const char* otherwise);
