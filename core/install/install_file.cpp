/*
 * Makes the downloaded file executable before renaming it, so the tool's path gets a file with its
 * mode already set; a failed chmod leaves the old tool alone.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/error.h"
#include "core/files.h"
#include "core/install/install.h"

namespace larkspool {

void install_file(const std::filesystem::path& downloaded, const std::filesystem::path& tool) {
  int rc;
  do rc = chmod(downloaded.c_str(), 0755);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) throw os_error(errno);
  if (std::rename(downloaded.c_str(), tool.c_str()) != 0) throw os_error(errno, "install " + display_path(tool));
}

}  // namespace larkspool
