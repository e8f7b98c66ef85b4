#pragma once
// Stopping a running statement from inside: while an InterruptWhen lives, SQLite asks
// `stop` every `period` virtual-machine instructions of the connection's statement and
// interrupts it (SQLITE_INTERRUPT) once `stop` answers true. One per connection at a time:
// it replaces any handler installed before and removes its own when dropped.
#include <functional>

#include "core/db/library.h"

namespace larkspool::db {

class InterruptWhen {
public:
  InterruptWhen(const Library& lib, int period, std::function<bool()> stop);
  InterruptWhen(const InterruptWhen&) = delete;
  InterruptWhen& operator=(const InterruptWhen&) = delete;
  ~InterruptWhen();

private:
  const Library& lib_;
  std::function<bool()> stop_;
};

}  // namespace larkspool::db
