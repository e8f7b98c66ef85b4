#include "core/paths/models.h"

#include <sys/stat.h>

#include <system_error>

#include "core/text.h"

namespace larkspool {

bool model_files_complete(const fs::path& model_folder, const ModelDescription& model) {
  for (const auto& f : model.files) {
    struct stat st;
    if (::stat((model_folder / f.name).c_str(), &st) != 0 || uint64_t(st.st_size) != f.size)
      return false;
  }
  return true;
}

void tidy_models_folder(const fs::path& models_folder) {
  std::error_code ec;
  fs::directory_iterator it(models_folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = utf8_lossy(it->path().filename().native());
    if (name.starts_with('.') || name == cpu_model_folder_name || name == gpu_model_folder_name)
      continue;
    struct stat st;
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);  // a link goes itself; nothing behind it is followed
  }
}

}  // namespace larkspool
