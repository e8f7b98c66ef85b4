/*
 * Checks how programs are found, how yt-dlp commands are put together, and how error text and
 * picture types are read. The lookups run on small scripts written to a temp folder, with PATH,
 * HOME and the current folder changed for the length of a scope. Those three belong to the whole
 * process, so these tests must not run side by side in threads.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/error.h"
#include "core/process/tools.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using larkspool::testing::ScopedEnv;
namespace fs = std::filesystem;

namespace {

// Sets the mode outright, so the result does not depend on the umask. 0644 gives a file that
// exists but may not be run.
void write_program(const fs::path& p, bool executable = true) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\nexit 0\n";
  fs::permissions(p, executable ? fs::perms(0755) : fs::perms(0644));
}

// Declare it after the TempDir it points into: it is then destroyed first, and the old folder is
// current again before the temp one is removed.
class ScopedCwd {
public:
  explicit ScopedCwd(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
  ~ScopedCwd() { fs::current_path(old_); }

private:
  fs::path old_;
};

}  // namespace

TEST(FindOnPath, NeverRunsAProgramPlantedInTheCurrentFolder) {
  larkspool::testing::TempDir dir;
  write_program(dir / "work" / "ffmpeg");  // the planted one
  write_program(dir / "work" / "bin" / "ffmpeg");
  write_program(dir / "tools-real" / "ffmpeg");  // the one that should be found
  ScopedCwd cwd(dir / "work");
  {
    // This splits into two empty entries, ".", "bin" and one absolute folder. A shell reads an
    // empty entry as the current folder, so the first four all lead to the copies under work; only
    // the absolute one may count.
    ScopedEnv path("PATH", "::.:bin:" + (dir / "tools-real").string());
    EXPECT_EQ(find_on_path("ffmpeg"), dir / "tools-real" / "ffmpeg");
  }
  {
    // With no absolute entry the answer is empty, although two runnable copies are within reach.
    ScopedEnv path("PATH", ":.:bin:");
    EXPECT_EQ(find_on_path("ffmpeg"), std::nullopt);
  }
  // An unset PATH finds nothing; no default list of folders takes its place.
  ScopedEnv no_path("PATH", std::nullopt);
  EXPECT_EQ(find_on_path("ffmpeg"), std::nullopt);
}

TEST(FindOnPath, ExpandsHomeAndSkipsFilesThatCannotRun) {
  larkspool::testing::TempDir dir;
  write_program(dir / "home" / "bin" / "ffmpeg");
  write_program(dir / "usr" / "ffmpeg");
  ScopedEnv home("HOME", (dir / "home").string());
  // The tilde is literal here, since no shell expands it, so the lookup itself must replace it
  // with HOME.
  ScopedEnv path("PATH", "~/bin:" + (dir / "usr").string());
  EXPECT_EQ(find_on_path("ffmpeg"), dir / "home" / "bin" / "ffmpeg");
  // A match that may not be run does not end the search: the next entry of PATH is tried.
  fs::permissions(dir / "home" / "bin" / "ffmpeg", fs::perms(0644));
  EXPECT_EQ(find_on_path("ffmpeg"), dir / "usr" / "ffmpeg");
  fs::create_directories(dir / "usr" / "folder");
  EXPECT_EQ(find_on_path("folder"), std::nullopt);  // a folder is no program
}

// Joined to the PATH entry, the relative name would match the copy under onpath, so the empty
// answer after the remove shows that PATH was not asked. An absolute name is taken as it stands.
TEST(FindOnPath, ANameWithAFolderLooksOnlyInTheCurrentFolder) {
  larkspool::testing::TempDir dir;
  write_program(dir / "cwd" / "tools" / "ffmpeg");
  write_program(dir / "onpath" / "tools" / "ffmpeg");
  ScopedCwd cwd(dir / "cwd");
  ScopedEnv path("PATH", (dir / "onpath").string());
  EXPECT_EQ(find_on_path("./tools/ffmpeg"), fs::current_path() / "tools" / "ffmpeg");
  fs::remove(dir / "cwd" / "tools" / "ffmpeg");
  EXPECT_EQ(find_on_path("./tools/ffmpeg"), std::nullopt);
  EXPECT_EQ(find_on_path((dir / "onpath" / "tools" / "ffmpeg").string()), dir / "onpath" / "tools" / "ffmpeg");
}

TEST(ToolLookup, ToolFolderWinsAndRuntimesGoInOrder) {
  larkspool::testing::TempDir dir;
  fs::path tools = dir / "bin", path_dir = dir / "path";
  write_program(path_dir / "ffmpeg");
  write_program(path_dir / "node");
  write_program(tools / "bun");
  fs::create_directories(tools);
  ScopedEnv path("PATH", path_dir.string());
  // The tool folder has no ffmpeg yet, so PATH answers.
  EXPECT_EQ(find_ffmpeg(tools), path_dir / "ffmpeg");
  // The tool folder's copy is taken even before it may run: installs fix that.
  write_program(tools / "ffmpeg", false);
  EXPECT_EQ(find_ffmpeg(tools), tools / "ffmpeg");

  // The tool folder holds bun, and node is only on PATH, yet node wins: the order of the runtimes
  // counts before the folder. Once deno is there, it comes before node in turn.
  auto rt = find_js_runtime(tools);
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->name, "node");
  EXPECT_EQ(rt->path, path_dir / "node");

  // Without yt-dlp there is no answer at all, even though a runtime was found.
  EXPECT_EQ(find_ytdlp(tools), std::nullopt);
  write_program(tools / "yt-dlp");
  write_program(tools / "deno");
  auto yt = find_ytdlp(tools);
  ASSERT_TRUE(yt);
  EXPECT_EQ(yt->path, tools / "yt-dlp");
  ASSERT_TRUE(yt->js_runtime);
  EXPECT_EQ(yt->js_runtime->name, "deno");
  EXPECT_EQ(yt->js_runtime->path, tools / "deno");
}

TEST(YtDlpArgs, CommonAndSiteForms) {
  larkspool::testing::TempDir dir;
  YtDlpTool plain{dir / "yt-dlp", std::nullopt};
  Command c = ytdlp_common_args(plain);
  EXPECT_EQ(c.program, dir / "yt-dlp");
  // The command starts in the program's own folder, not in whatever folder is current.
  EXPECT_EQ(c.cwd, dir.path());
  EXPECT_EQ(c.args, (std::vector<std::string>{"--ignore-config", "--no-plugin-dirs"}));
  using Env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(c.env, (Env{{"PYTHONIOENCODING", "utf-8"}, {"PYTHONUTF8", "1"}}));

  // The runtime is passed as name and path joined by a colon, so yt-dlp need not search for it.
  YtDlpTool with_deno{dir / "yt-dlp", JsRuntime{"deno", dir / "deno"}};
  Command s = ytdlp_site_args(with_deno);
  EXPECT_EQ(s.args,
            (std::vector<std::string>{"--ignore-config", "--no-plugin-dirs", "--js-runtimes",
                                      "deno:" + (dir / "deno").string(), "--use-extractors", "default,-generic"}));

  YtDlpTool nowhere{"/nonexistent-folder/yt-dlp", std::nullopt};
  // The folder does not exist, so none is set; a child cannot start in a missing folder.
  EXPECT_EQ(ytdlp_common_args(nowhere).cwd, std::nullopt);
}

TEST(SiblingProgram, NamesTheMissingFileWithHomeAsTilde) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  // HOME becomes the folder two levels above this test program. For /b/t/x it is /b, and the
  // message must begin with "~/t/".
  ScopedEnv home("HOME", exe.parent_path().parent_path().string());
  try {
    sibling_program("larkspool-worker-cuda");
    FAIL() << "found a program that is not there";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "~/" + exe.parent_path().filename().string() + "/larkspool-worker-cuda is missing");
  }
  // The test program is itself a file in that folder, which gives the found case without making
  // one.
  EXPECT_EQ(sibling_program(exe.filename().string()), exe);
}

// Blank lines go before the count: of "a\n\nb\n  \nc\n" the last two are b and c. Carriage returns
// are dropped and the home folder is shown as a tilde.
TEST(ToolErrorTail, KeepsTheLastNonBlankLines) {
  ScopedEnv home("HOME", "/home/al");
  std::string text = "a\n\nb\n  \nc\n";
  EXPECT_EQ(tool_error_tail(text, 2), "b\nc");
  EXPECT_EQ(tool_error_tail(text, 3), "a\nb\nc");
  EXPECT_EQ(tool_error_tail("one\r\ntwo\r\n", 3), "one\ntwo");
  EXPECT_EQ(tool_error_tail(" \n\n", 3), "");
  EXPECT_EQ(tool_error_tail("x\nERROR: /home/al/v.mp4: no\n", 1), "ERROR: ~/v.mp4: no");
}

// A slash at the end of HOME is ignored, and every occurrence in the text is replaced. A HOME of
// "/" must change nothing, or each slash would turn into a tilde.
TEST(HideHomeFolder, ReplacesTheHomeFolderText) {
  struct Case {
    const char* home;
    const char* text;
    const char* shown;
  } cases[] = {
      {"/home/al/", "/home/al/x", "~/x"},
      {"/home/al", "/home/alice/x", "~ice/x"},
      {"/", "/home/al/x", "/home/al/x"},
      {"/home/al", "in /home/al and /home/al/y", "in ~ and ~/y"},
  };
  for (auto& c : cases) {
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(hide_home_folder(c.text), c.shown) << c.home << " " << c.text;
  }
}

TEST(ImageType, ByFirstBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes: from a plain literal, the RIFF cases would end after five
  // bytes. RIFF alone is not enough, as other formats share it: "WEBP" must follow at byte 8, so
  // the 11 bytes ending in "WEB" are one too few.
  struct Case {
    std::string bytes;
    std::optional<std::string> type;
  } cases[] = {
      {"\xFF\xD8\xFF"s, "jpg"},
      {"\xFF\xD8"s, std::nullopt},
      {"\x89PNG\r\n"s, "png"},
      {"GIF89a"s, "gif"},
      {"GIF7"s, std::nullopt},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
      {"RIFF\x10\0\0\0WEB"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(image_type(c.bytes), c.type) << c.bytes;
}
