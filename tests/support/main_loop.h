#pragma once
// Runs the default GLib main context until a condition holds, for tests that drive windows:
// a timer keeps the loop waking, so a condition that no event announces is still seen.
#include <glib.h>

#include <chrono>
#include <functional>

namespace larkspool::testing {

// Answers whether `done` held within `limit`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = false;
  while (!(ok = done()) && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return ok;
}

}  // namespace larkspool::testing
