#pragma once
// A library opened as the program opens it, in a folder of its own that goes with it.
#include "core/db/open.h"
#include "tests/support/temp_dir.h"

namespace larkspool::testing {

struct OpenedLibrary {
  TempDir tmp;
  LibraryFolders folders{tmp.path(), tmp.path(), std::nullopt};
  Library lib = open_library(folders);
};

}  // namespace larkspool::testing
