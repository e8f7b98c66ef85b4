#pragma once
// LARKSPOOL_AVATAR_URL: where the interface finds streamers' pictures. It is read through
// one rule for both of its uses, the page's image policy and the avatar_base command.
#include <optional>
#include <string>

#include "apps/desktop/command.h"
#include "apps/desktop/context/csp.h"

namespace larkspool_lib {

// The value when set, valid UTF-8 and not empty once trimmed of white space and of every
// trailing "/"; nothing otherwise.
std::optional<std::string> base_url_from(const char* value);
std::optional<std::string> base_url_from_env();

// The policy's "img-src" gains the origin of base_url_from_env, when it has one.
void add_avatar_origin_from_env(larkspool::SecurityConfig& security);

// base_url_from_env at every call, or null.
larkspool::Json cmd_avatar_base();

inline constexpr CommandRow avatar_commands[] = {
    command<cmd_avatar_base>("avatar_base", Mode::Inline),
};

}  // namespace larkspool_lib
