/*
 * Runs jobs on the GLib default main context as one-shot idle sources, each std::function boxed on
 * the heap so GLib can call it and later free it.
 */
#include "platform/glib_main_thread.h"

#include <glib.h>

#include <memory>

namespace velto {

namespace {

// Calls the boxed job once; returning G_SOURCE_REMOVE ends the source, after which GLib frees the
// box through delete_job.
gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void GlibMainThread::post(std::function<void()> job) {
  auto boxed = std::make_unique<std::function<void()>>(std::move(job));
  // release() hands the box to GLib, and delete_job is its destroy function.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, boxed.release(), delete_job);
}

bool GlibMainThread::is_current() const { return g_main_context_is_owner(g_main_context_default()) != 0; }

}  // namespace velto
