#pragma once
// Events for the page: core code reports progress through a plain callable, so it needs
// nothing of the window shell. The program connects the sink to the shell's emit; tests
// record what was sent. A sink may be called from any thread and must not throw.
#include <functional>
#include <string_view>

#include "core/json.h"

namespace larkspool {

using EventSink = std::function<void(std::string_view name, const Json& payload)>;

}  // namespace larkspool
