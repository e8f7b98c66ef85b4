#pragma once
// What the shell asks of the program's permission lists before any command runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/permission_match.h"

namespace larkspool::shell {

// The shared glob, origin and the texts for refused and unknown commands.
using larkspool::glob_match;
using larkspool::not_allowed_text;
using larkspool::not_found_text;
using larkspool::url_origin;

// An admitted invoke, with the scope entries of the permission that allowed it.
struct Admission {
  std::vector<Json> allow_scopes;
  std::vector<Json> deny_scopes;
};

class Authority {
public:
  virtual ~Authority() = default;
  // May the page at `page_url` in window `label` invoke `command`? Nothing when not.
  virtual std::optional<Admission> admit(std::string_view label, std::string_view page_url,
                                         std::string_view command) const = 0;
  // Adds a capability document (a JSON object); errors when it does not resolve.
  virtual void add_capability(const Json& doc) = 0;
};

}  // namespace larkspool::shell
