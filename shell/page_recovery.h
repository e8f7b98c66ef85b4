#pragma once
// A web view whose page process dies (a driver fault, the engine's memory limit) would stay
// blank until the program restarts. The view loads its page again instead: the page asks the
// program for everything it shows, so nothing saved is lost. A page that dies again soon
// after it came back is left as it is, so one that cannot live does not reload for ever.
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/clock.h"

namespace larkspool::shell {

// A page back this recently that dies again is not reloaded.
inline constexpr std::chrono::seconds kPageRecoveryQuiet{30};

// Whether a page whose process ended at `now` is loaded again; `last_reload` is when it was
// last reloaded after such an end, if ever.
bool reload_dead_page(std::optional<Clock::Mono> last_reload, Clock::Mono now);

// Reloads `view`'s page when its process crashes or is killed for memory, as above.
void recover_dead_pages(WebKitWebView* view, std::shared_ptr<const Clock> clock);

}  // namespace larkspool::shell
