/*
 * Reads the base address from the environment anew for each use, so the image policy and the
 * page's command follow the same rule.
 */
#include "apps/desktop/commands/chat/avatar.h"

#include "core/annotations/service.h"

namespace larkspool::desktop {

namespace {
std::optional<std::string> base_url_from_env() { return larkspool::base_url_from_env(kAvatarUrlVariable); }
}  // namespace

void add_avatar_origin_from_env(larkspool::SecurityConfig& security) {
  // The view handed on points into base, which must outlive the call.
  auto base = base_url_from_env();
  larkspool::add_avatar_origin(security, base ? std::optional<std::string_view>(*base) : std::nullopt);
}

larkspool::Json cmd_avatar_base() {
  auto base = base_url_from_env();
  return base ? larkspool::Json(*base) : larkspool::Json(nullptr);
}

}  // namespace larkspool::desktop
