#pragma once
// MainThread over the GLib default main context (the GTK main loop).

#include "base/main_thread.h"

namespace velto {

class GlibMainThread final : public MainThread {
 public:
  // Queues `job` as an idle source of default priority on the default main context; any thread.
  void post(std::function<void()> job) override;
  // True on the thread that owns the default main context (the one running the loop).
  bool is_current() const override;
};

}  // namespace velto
