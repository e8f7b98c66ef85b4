#pragma once
// The storage audit run at every start: files that older versions recorded by absolute
// path are moved to the place the library keeps them now, and their rows say so.
#include <filesystem>
#include <functional>

#include "core/db/library.h"

namespace larkspool {

struct AuditHooks {
  // Renames a file; answers 0 or the errno value. Tests put a failing one here.
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  // Makes a file or a folder durable (fsync); answers 0 or the errno value. Tests watch or
  // fail it here.
  std::function<int(const std::filesystem::path& path)> sync;
};

// The rows are written in one transaction (joined when one is open), so a library of
// thousands of rows to fix opens in one commit and a failure leaves none of them half
// written; a moved file whose row rolled back is found at its new place next time.
// What can't be done for one row is printed on standard error and left for the next start;
// the error then counts those rows.
void audit_library_files(Library& lib, const AuditHooks& hooks = {});

}  // namespace larkspool
