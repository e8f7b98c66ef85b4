#pragma once
// Semantic versions (semver.org 2.0.0): the program's own version and the versions an update
// announces are read and ordered here only. Reading is strict (no leading zeros, no empty
// identifiers, no "v" prefix); ordering follows semver's precedence: the core numbers first,
// then a pre-release sorts before its release, its dot-separated identifiers compared in
// turn (numeric ones as numbers and below alphanumeric ones), and build metadata counts for
// nothing.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspool {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

// Throws Error "invalid version {text}" for a text that is not a semantic version.
SemVer parse_semver(std::string_view text);
std::string semver_text(const SemVer& v);

// Precedence; two versions differing only in build metadata are equivalent.
std::strong_ordering semver_order(const SemVer& a, const SemVer& b);

}  // namespace larkspool
