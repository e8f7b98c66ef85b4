/*
 * Creates a uniquely named folder with mkdtemp, which fills in the template's X's in place, and
 * later removes it without throwing.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace larkspool::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "larkspool-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace larkspool::testing
