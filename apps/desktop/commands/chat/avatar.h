#pragma once
// LARKSPOOL_AVATAR_URL: where the interface finds streamers' pictures. It is read through
// one rule for both of its uses, the page's image policy and the avatar_base command.
#include <optional>
#include <string>

#include "apps/desktop/command.h"
#include "apps/desktop/context/csp.h"

namespace larkspool::desktop {

inline constexpr const char* kAvatarUrlVariable = "LARKSPOOL_AVATAR_URL";

// The policy's "img-src" gains the origin of the variable's base address (base_url_from_env,
// core/annotations/service.h), when it has one.
void add_avatar_origin_from_env(larkspool::SecurityConfig& security);

// The variable's base address read at every call, or null.
larkspool::Json cmd_avatar_base();

inline constexpr CommandRow avatar_commands[] = {
    command<cmd_avatar_base>("avatar_base", Mode::Inline),
};

}  // namespace larkspool::desktop
