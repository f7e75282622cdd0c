/*
 * Runs closures on a worker thread or later on the main loop. Each call moves its closures into
 * one heap allocation that the GLib task or idle source owns and frees through its destroy
 * callback, so callers need not keep them alive.
 */
#include "platform/gtk/MainLoop.hpp"

#include <gio/gio.h>

namespace velmora::gtk {
namespace {

struct Offloaded {
  std::function<void()> job, done;
};

}  // namespace

void offload(std::function<void()> job, std::function<void()> done) {
  auto* work = new Offloaded{std::move(job), std::move(done)};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* w = static_cast<Offloaded*>(g_task_get_task_data(G_TASK(result)));
        w->done();
      },
      nullptr);
  g_task_set_task_data(task, work, [](gpointer w) { delete static_cast<Offloaded*>(w); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer w, GCancellable*) {
    static_cast<Offloaded*>(w)->job();
    // Returned only after the job has run: this is what queues the callback that calls done.
    g_task_return_boolean(t, TRUE);
  });
  // The running task holds its own reference, so this drops only the creator's.
  g_object_unref(task);
}

void whenIdle(std::function<void()> job) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(job)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmora::gtk
