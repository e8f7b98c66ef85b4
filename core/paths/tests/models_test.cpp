/*
 * Lays out model folders on disk and checks when they count as complete, what tidying removes and
 * how a replacement table of files is read. Most cases work in a temporary folder, with files
 * stretched to the size the table gives, since completeness is judged by names and sizes. The
 * cases for the environment variable run in child processes, because the table is chosen once per
 * process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/error.h"
#include "core/paths/models.h"
#include "tests/support/model_table.h"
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
    // Lengthening an empty file with truncate writes no data. The check is an EXPECT because an
    // ASSERT can't be used in a function that returns a value.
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
      // Each file is put back to its right size before the next is tried, so a failure is due to
      // that file alone. A listed size must be at least 1 here, as truncate takes no negative
      // length.
      ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size - 1)), 0);
      EXPECT_FALSE(model_files_complete(folder, *m)) << f.name << " one byte short";
      ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size + 1)), 0);
      EXPECT_FALSE(model_files_complete(folder, *m)) << f.name << " one byte long";
      ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size)), 0);
    }
    // With every size restored the model is complete again, which leaves the removal of tokens.txt
    // as the one cause of the next result.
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
  // The folder itself is real and only its files are links, so their sizes have to be read from
  // the targets.
  for (const auto& f : cpu_model.files) fs::create_symlink(real / f.name, folder / f.name);
  EXPECT_TRUE(model_files_complete(folder, cpu_model));
  fs::remove(real / "joiner.int8.onnx");  // a dangling link is a missing file
  EXPECT_FALSE(model_files_complete(folder, cpu_model));
}

TEST(ModelsFolder, TidyKeepsTheModelsAndRemovesOtherFolders) {
  TempDir t;
  fs::path models = t / "models";
  // "folder" says whether the entry is made as a folder or a plain file, "stays" whether it is
  // still there after tidying.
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
    // A folder gets a file inside it, so removing it takes a recursive delete; an empty folder
    // wouldn't show that.
    std::ofstream(e.folder ? models / e.name / "file" : models / e.name) << "x";
  }
  // The target lies outside the models folder, so that removing the link can be told apart from
  // emptying what it points to.
  fs::create_directories(t / "elsewhere");
  std::ofstream(t / "elsewhere" / "kept") << "x";
  fs::create_directory_symlink(t / "elsewhere", models / "linked");
  fs::create_symlink(t / "nowhere", models / "dangling");

  tidy_models_folder(models);
  // fs::exists follows links, which is why the two links are checked with is_symlink below: for
  // the dangling one, exists would be false whether it stayed or not.
  for (const auto& e : entries) EXPECT_EQ(fs::exists(models / e.name), e.stays) << e.name;
  EXPECT_TRUE(fs::exists(models / cpu_model.folder / "file"));
  EXPECT_FALSE(fs::is_symlink(models / "linked"));  // the link goes, not what it points to
  EXPECT_TRUE(fs::exists(t / "elsewhere" / "kept"));
  EXPECT_TRUE(fs::is_symlink(models / "dangling"));  // not a folder: stays

  tidy_models_folder(t / "no-such-folder");  // nothing to list: nothing happens
}

// The test build's seam: the tiny generated model, laid into the processor model's folder,
// counts as complete with the table of its own files, and not with the real table.
TEST(ModelFiles, TheTinyModelIsCompleteWithItsOwnTable) {
  TempDir t;
  fs::path folder = t / "models" / cpu_model.folder;
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(LARKSPOOL_TINY_MODEL_DIR))
    fs::copy_file(e.path(), folder / e.path().filename());
  ModelDescription tiny = model_table_from_text(larkspool::testing::model_table_of(folder));
  // The table's text holds only names and sizes; the folder's name is filled in from the processor
  // model.
  EXPECT_EQ(tiny.folder, cpu_model.folder);
  ASSERT_EQ(tiny.files.size(), 4u);
  EXPECT_TRUE(model_files_complete(folder, tiny));
  EXPECT_FALSE(model_files_complete(folder, cpu_model));
  fs::path joiner = folder / "joiner.int8.onnx";
  ASSERT_EQ(truncate(joiner.c_str(), off_t(fs::file_size(joiner) - 1)), 0);
  EXPECT_FALSE(model_files_complete(folder, tiny)) << "the table's sizes still count";
}

TEST(ModelFiles, TableTextIsReadStrictly) {
  // A size of 0 is accepted, and the order of the text is kept.
  ModelDescription m = model_table_from_text(R"([["a.onnx", 3], ["tokens.txt", 0]])");
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].name, "a.onnx");
  EXPECT_EQ(m.files[0].size, 3u);
  EXPECT_EQ(m.files[1].name, "tokens.txt");
  // In turn: an object in place of the list, an entry without a size, a negative size, a number as
  // a name, and two texts that aren't JSON.
  for (const char* bad : {R"({"a": 1})", R"([["a"]])", R"([["a", -1]])", R"([[1, 2]])", "[", ""})
    EXPECT_THROW(model_table_from_text(bad), Error) << bad;
}

// processor_model reads the environment once per process, so each case runs in a child.
TEST(ModelFilesDeathTest, ProcessorModelTakesTheTestTableFromTheEnvironment) {
  // The variable is set before the first call, which fixes the table for the process. Comparing
  // addresses shows that a second call gives the same object. The result leaves the child as its
  // exit code.
  EXPECT_EXIT(
      {
        setenv("LARKSPOOL_TEST_MODEL_TABLE", R"([["only.onnx", 7]])", 1);
        const ModelDescription& m = processor_model();
        bool ok =
            m.folder == cpu_model.folder && m.files.size() == 1 && m.files[0].size == 7 && &processor_model() == &m;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The variable is cleared first because the child inherits the environment of the test run.
  // Equal data pointers mean the real table itself is used and not a copy.
  EXPECT_EXIT(
      {
        unsetenv("LARKSPOOL_TEST_MODEL_TABLE");
        std::_Exit(processor_model().files.data() == cpu_model.files.data() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // A text that can't be read falls back to the real table with a message; the last argument is
  // matched against what the child writes to stderr.
  EXPECT_EXIT(
      {
        setenv("LARKSPOOL_TEST_MODEL_TABLE", "not json", 1);
        std::_Exit(processor_model().files.data() == cpu_model.files.data() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "LARKSPOOL_TEST_MODEL_TABLE: ");
}
