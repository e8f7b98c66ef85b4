#pragma once
// The program's event sink: events that core code and background threads send reach the
// page through the window shell, from any thread.
// Made once at start-up; everything after sends through AppState::events.
#include <string>

#include "core/events.h"
#include "shell/app.h"

namespace larkspool::desktop {

inline larkspool::EventSink app_events(larkspool::shell::AppHandle app) {
  return [app](std::string_view name, const larkspool::Json& payload) { app.emit(std::string(name), payload); };
}

}  // namespace larkspool::desktop
