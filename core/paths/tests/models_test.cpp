#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/paths/models.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using larkspool::testing::TempDir;

namespace {

// Every file of the model at its size, sparse so no disk is used.
fs::path lay_out(const fs::path& models, const ModelDescription& m) {
  fs::path folder = models / m.folder;
  fs::create_directories(folder);
  for (const auto& f : m.files) {
    std::ofstream(folder / f.name).close();
    EXPECT_EQ(truncate((folder / f.name).c_str(), off_t(f.size)), 0);
  }
  return folder;
}

}  // namespace

TEST(ModelFiles, CompleteOnlyWithEveryFileAtItsSize) {
  for (const ModelDescription* m : {&cpu_model, &gpu_model}) {
    TempDir t;
    fs::path folder = lay_out(t.path(), *m);
    EXPECT_TRUE(model_files_complete(folder, *m)) << m->folder;
    for (const auto& f : m->files) {
      ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size - 1)), 0);
      EXPECT_FALSE(model_files_complete(folder, *m)) << f.name << " one byte short";
      ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size + 1)), 0);
      EXPECT_FALSE(model_files_complete(folder, *m)) << f.name << " one byte long";
      ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size)), 0);
    }
    EXPECT_TRUE(model_files_complete(folder, *m));
    fs::remove(folder / "tokens.txt");
    EXPECT_FALSE(model_files_complete(folder, *m)) << "no tokens.txt";
  }
}

TEST(ModelFiles, LinksAreFollowed) {
  TempDir t;
  fs::path real = lay_out(t / "real", cpu_model);
  fs::path folder = t / "models" / cpu_model.folder;
  fs::create_directories(folder);
  for (const auto& f : cpu_model.files) fs::create_symlink(real / f.name, folder / f.name);
  EXPECT_TRUE(model_files_complete(folder, cpu_model));
  fs::remove(real / "joiner.int8.onnx");  // a dangling link is a missing file
  EXPECT_FALSE(model_files_complete(folder, cpu_model));
}

TEST(ModelsFolder, TidyKeepsTheModelsAndRemovesOtherFolders) {
  TempDir t;
  fs::path models = t / "models";
  struct Entry {
    const char* name;
    bool folder;
    bool stays;
  };
  const Entry entries[] = {
      {"parakeet-tdt-0.6b-v3-int8wo", true, true},
      {"parakeet-tdt-0.6b-v3-fp16", true, true},
      {".cache", true, true},
      {"notes.txt", false, true},
      {"old-model", true, false},
      {"parakeet-tdt-0.6b-v3-int8", true, false},  // the processor model's name cut short
  };
  for (const auto& e : entries) {
    fs::create_directories(e.folder ? models / e.name : models);
    std::ofstream(e.folder ? models / e.name / "file" : models / e.name) << "x";
  }
  fs::create_directories(t / "elsewhere");
  std::ofstream(t / "elsewhere" / "kept") << "x";
  fs::create_directory_symlink(t / "elsewhere", models / "linked");
  fs::create_symlink(t / "nowhere", models / "dangling");

  tidy_models_folder(models);
  for (const auto& e : entries) EXPECT_EQ(fs::exists(models / e.name), e.stays) << e.name;
  EXPECT_TRUE(fs::exists(models / cpu_model.folder / "file"));
  EXPECT_FALSE(fs::is_symlink(models / "linked"));  // the link goes, not what it points to
  EXPECT_TRUE(fs::exists(t / "elsewhere" / "kept"));
  EXPECT_TRUE(fs::is_symlink(models / "dangling"));  // not a folder: stays

  tidy_models_folder(t / "no-such-folder");  // nothing to list: nothing happens
}
