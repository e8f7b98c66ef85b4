/*
 * Installs a progress handler on the connection that calls back into this object through its own
 * address, and clears that handler when destroyed.
 */
#include "core/db/interrupt.h"

#include <sqlite3.h>

namespace larkspool::db {

InterruptWhen::InterruptWhen(const Library& lib, int period, std::function<bool()> stop)
    : lib_(lib), stop_(std::move(stop)) {
  sqlite3_progress_handler(
      lib_.handle(), period, [](void* self) { return static_cast<InterruptWhen*>(self)->stop_() ? 1 : 0; }, this);
}

InterruptWhen::~InterruptWhen() { sqlite3_progress_handler(lib_.handle(), 0, nullptr, nullptr); }

}  // namespace larkspool::db
