#pragma once
// The numbered schema migrations of library.sqlite. Migration n brings a file from format
// n-1 to n; only the opening code runs them, inside its upgrade transaction.
#include <string>
#include <string_view>

#include "core/db/library.h"

namespace larkspool::db {

constexpr int migration_count = 44;

// The text of migration n (1 to migration_count), with FLICKS still in it.
std::string_view migration_text(int n);

// Migrations from+1 to `to` joined by line feeds, FLICKS replaced by the flicks per second.
std::string migrations_between(int from, int to);

// A struck list in seconds ([[start, end], ...]) as compact flicks pairs; "[]" for any text
// that is not such a list.
std::string struck_seconds_to_flicks(std::string_view text);

// Rewrites every struck text of `items` from seconds to flicks (files older than 22 copied
// them over unconverted). Runs inside the caller's transaction.
void convert_struck_to_flicks(const Library& lib);

// Builds a file as the program at `version` left it: migrations 1 to version in one
// transaction, user_version set, without the later struck conversion. For tests and tools.
void apply_migrations_up_to(Library& lib, int version);

// Called inside the upgrade transaction just before it commits. Tests use it to stop the
// process at that point; null (the default) does nothing.
using UpgradeHook = void (*)(sqlite3* db);
void set_upgrade_hook(UpgradeHook hook);
UpgradeHook upgrade_hook();

}  // namespace larkspool::db
