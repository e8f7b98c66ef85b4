// The parts of a drop that need no window: safe names, drop folders and their listing, the
// fetch into sinks, the process scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>

#include "dragndrop-target/drop_folder.h"
#include "dragndrop-target/fetch.h"
#include "dragndrop-target/selection.h"
#include "tests/support/temp_dir.h"

namespace larkspool::dragndrop {
namespace {

using larkspool::testing::TempDir;

// The table pins the rules by example. A name that is only dots and spaces, or empty, becomes
// "file"; device names get a leading underscore, whatever their case or extension, but "com0",
// "COM10" and "console" don't count as such. The case with an embedded NUL passes its length, 8,
// since a plain literal would end at the NUL.
TEST(SanitizeDropName, HostileAndOrdinaryNames) {
  // Longer than the 255 byte limit, so it must be cut: with ".mp4" kept, 251 letters remain. In
  // "x." plus this stem the long tail isn't kept as an extension, and the cut falls in it.
  const std::string long_stem(300, 'a');
  struct Case {
    std::string given, want;
  } cases[] = {
      {"a<b>c.mp4", "a_b_c.mp4"},
      {"clip. . ..", "clip"},
      {"...", "file"},
      {"   ", "file"},
      {"", "file"},
      {"..", "file"},
      {"/", "_"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a/b\\c:d\"e|f?g*h.mp4", "a_b_c_d_e_f_g_h.mp4"},
      {std::string("nul\0.mp4", 8), "nul_.mp4"},
      {"nul.mp4", "_nul.mp4"},
      {"Lpt3 .x", "_Lpt3 .x"},
      {"com0.mp4", "com0.mp4"},
      {"COM10.mp4", "COM10.mp4"},
      {"console", "console"},
      {"a\tb\x1f\x7f.mp4", "a_b__.mp4"},
      {"a\xc2\x85z.mp4", "a_z.mp4"},  // U+0085, a C1 control character
      {"été.mp4", "été.mp4"},
      {"bad\xff.mp4", "bad\xef\xbf\xbd.mp4"},
      {long_stem + ".mp4", std::string(251, 'a') + ".mp4"},
      {long_stem, std::string(255, 'a')},
      {"x." + long_stem, "x." + std::string(253, 'a')},
  };
  for (const Case& c : cases) {
    std::string got = sanitize_drop_name(c.given);
    EXPECT_EQ(got, c.want) << c.given;
    EXPECT_LE(got.size(), 255u) << c.given;
  }
  // A cut never splits a character.
  std::string many;
  // Each "é" takes two bytes. Beside ".mp4" 251 bytes are free, which would end in half a
  // character, so 250 bytes or 125 characters stay and the name has 254.
  for (int i = 0; i < 200; ++i) many += "é";
  std::string cut = sanitize_drop_name(many + ".mp4");
  EXPECT_EQ(cut, std::string(many, 0, 250) + ".mp4");
}

TEST(DropFolder, TwoFoldersOfOneProcessDifferInTheirCounterAndAFolderGoesWithItsRecord) {
  TempDir t;
  fs::path a = make_drop_folder(t / "received");
  fs::path b = make_drop_folder(t / "received");
  EXPECT_NE(a, b);
  const std::string pid = std::to_string(::getpid());
  for (const fs::path& p : {a, b}) {
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(p.parent_path(), t / "received");
    EXPECT_TRUE(p.filename().string().starts_with(".dragndrop-" + pid + "-")) << p;
  }
  // With a file inside, the folder can only go if its removal is recursive.
  std::ofstream(a / "x") << "x";
  { DropFolder gone(a); }
  EXPECT_FALSE(fs::exists(a));
  // A name taken already is passed over.
  const uint64_t next = std::stoull(b.filename().string().substr(12 + pid.size())) + 1;
  // The 12 above is the 11 characters of ".dragndrop-" plus the dash after the process id, so the
  // number parsed is b's counter. One more is the name the next call would try, here under another
  // parent, which shows that the counter belongs to the process and not to the parent. No other
  // drop folder may be made in between, or the collision wouldn't happen.
  const fs::path taken = t / "other" / (".dragndrop-" + pid + "-" + std::to_string(next));
  fs::create_directories(taken);
  std::ofstream(taken / "theirs") << "x";
  fs::path c = make_drop_folder(t / "other");
  EXPECT_NE(c, taken);
  // Taking over the existing folder would show here, as it holds "theirs".
  EXPECT_TRUE(fs::is_empty(c));
}

TEST(ListFiles, RegularFilesAtAnyDepthSortedByComponentLinksIgnored) {
  TempDir t;
  fs::path f = t / "drop";
  fs::create_directories(f / "sub" / "deeper");
  fs::create_directories(f / "sub-b");
  // Each file holds its own name as content, which is where the size of 5 for "a.mp4" comes from
  // below.
  for (const char* n : {"b.mp4", "sub/a.mp4", "sub/deeper/z.mp4", "sub-b/c.mp4", "a.mp4"}) std::ofstream(f / n) << n;
  fs::create_symlink(f / "a.mp4", f / "link.mp4");
  fs::create_directories(t / "elsewhere");
  std::ofstream(t / "elsewhere" / "secret.mp4") << "secret";
  fs::create_directory_symlink(t / "elsewhere", f / "linked-folder");
  // Compared as plain strings, "sub-b/c.mp4" would come before "sub/a.mp4", since '-' sorts before
  // '/'. By components "sub" is shorter than "sub-b" and goes first.
  EXPECT_EQ(list_files(f), (std::vector<fs::path>{f / "a.mp4", f / "b.mp4", f / "sub" / "a.mp4",
                                                  f / "sub" / "deeper" / "z.mp4", f / "sub-b" / "c.mp4"}));
  auto listed = list_drop_folder(f);
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[0].size, 5u);
  EXPECT_TRUE(listed[0].modified.has_value());
  EXPECT_TRUE(list_files(t / "missing").empty());
}

// Whatever names the file, what is opened lies beneath the folder.
TEST(OpenBeneath, OpensOnlyFilesBeneathTheFolder) {
  TempDir t;
  fs::path f = t / "drop";
  fs::create_directories(f / "sub");
  std::ofstream(f / "sub" / "a.mp4") << "a";
  std::ofstream(t / "outside.mp4") << "outside";
  struct Case {
    fs::path file;
    bool opens;
  } cases[] = {
      {f / "sub" / "a.mp4", true},
      {f / ".." / "outside.mp4", false},
      {f / "sub" / ".." / ".." / "outside.mp4", false},
      {f / "sub" / "." / "a.mp4", false},
      {t / "outside.mp4", false},
      {f, false},
  };
  // The path with "." is refused although its file lies beneath the folder, so the components of
  // the name count and not just where they lead. The folder itself is refused too.
  for (const Case& c : cases) {
    int fd = open_beneath(f, c.file);
    EXPECT_EQ(fd >= 0, c.opens) << c.file;
    if (fd >= 0) {
      ::close(fd);
    } else if (!c.opens) {
      EXPECT_EQ(errno, EXDEV) << c.file;
    }
  }
}

// A sink that keeps what it is given.
struct Kept {
  std::mutex mutex;
  // Slot i of both vectors belongs to sink i. Fetch::items sizes them before the run, as the sinks
  // index without a check.
  std::vector<std::string> bytes;
  // An empty slot means finish was never called for that item.
  std::vector<std::optional<FetchOutcome>> outcomes;
};
// run_fetch destroys the sinks, so results go to the shared Kept, which outlives them. A sink told
// to fail still keeps the block it was handed before it returns the error.
class KeepingSink : public DataSink {
public:
  KeepingSink(std::shared_ptr<Kept> k, size_t i) : k_(std::move(k)), i_(i) {}
  std::optional<FetchError> write(std::string_view b) override {
    std::lock_guard held(k_->mutex);
    k_->bytes[i_].append(b);
    ++writes;
    return fail_with;
  }
  void finish(FetchOutcome o) override {
    std::lock_guard held(k_->mutex);
    k_->outcomes[i_] = std::move(o);
  }
  std::optional<FetchError> fail_with;
  int writes = 0;

private:
  std::shared_ptr<Kept> k_;
  size_t i_;
};

struct Fetch : ::testing::Test {
  TempDir t;
  // Built from t, so t must stay declared above it.
  fs::path folder = make_drop_folder(t / "received");
  std::shared_ptr<Kept> kept = std::make_shared<Kept>();
  FetchJob job;

  // One item per (name, index), over the folder's listing.
  void items(const std::vector<std::pair<std::string, size_t>>& wanted, bool cancelled = false) {
    FetchWork w;
    // The listing is taken now: a test writes its files before calling items, and what it changes
    // afterwards meets the old listing.
    w.folder.emplace(folder, list_files(folder));
    w.progress = std::make_shared<FetchProgress>();
    w.progress->cancelled = cancelled;
    kept->bytes.resize(wanted.size());
    kept->outcomes.resize(wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
      w.progress->items.emplace_back(std::nullopt);
      // The last value, i, is the item's number in the progress list, while wanted[i].second is
      // its index in the folder's listing; the two may differ.
      w.items.push_back({std::nullopt, wanted[i].first, wanted[i].second, std::make_unique<KeepingSink>(kept, i), i});
    }
    progress = w.progress;
    job.work = std::move(w);
  }
  std::string outcome(size_t i) {
    const auto& o = kept->outcomes[i];
    if (!o) return "none";
    if (auto* n = std::get_if<uint64_t>(&*o)) return std::to_string(*n) + " bytes";
    return fetch_error_text(std::get<FetchError>(*o));
  }
  std::shared_ptr<FetchProgress> progress;
};

TEST_F(Fetch, EachItemGetsItsFileOrWhyNotAndTheFolderGoes) {
  // Ten bytes more than the buffer holds, so the copy needs more than one read and the blocks must
  // be joined in order.
  const std::string big(fetch_block_bytes + 10, 'x');
  std::ofstream(folder / "a.mp4") << big;
  std::ofstream(folder / "b.mp4");  // empty
  std::ofstream(folder / "c.mp4") << "c";
  // The listing is a, b, c. Index 2 exists but is "c.mp4" and not "other.mp4", and index 9 lies
  // past the end; both get the same answer.
  items({{"a.mp4", 0}, {"b.mp4", 1}, {"other.mp4", 2}, {"d.mp4", 9}});
  run_fetch(job);
  EXPECT_EQ(outcome(0), std::to_string(big.size()) + " bytes");
  EXPECT_EQ(kept->bytes[0], big);
  EXPECT_EQ(outcome(1), "0 bytes");
  EXPECT_EQ(outcome(2), "the app it came from didn't give it: not one of this drop's files");
  EXPECT_EQ(outcome(3), "the app it came from didn't give it: not one of this drop's files");
  EXPECT_EQ(progress->items[0].bytes.load(), big.size());
  EXPECT_TRUE(progress->all_done());
  // The folder belongs to the work, which run_fetch moved into a local variable, so it is gone by
  // the time the call returns.
  EXPECT_FALSE(fs::exists(folder));
  run_fetch(job);  // taken already: nothing happens
}

TEST_F(Fetch, ACancelledFetchOpensNoFile) {
  std::ofstream(folder / "a.mp4") << "a";
  // The second item has a valid index and the wrong name. The match is tested before the cancel
  // flag, so it hears of the mismatch and not of the cancel.
  items({{"a.mp4", 0}, {"x.mp4", 0}}, true);
  run_fetch(job);
  EXPECT_EQ(outcome(0), "canceled");
  EXPECT_EQ(outcome(1), "the app it came from didn't give it: not one of this drop's files");
}

TEST_F(Fetch, ALinkSwappedInAfterTheListingIsNotFollowed) {
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "a.mp4") << "a";
  std::ofstream(folder / "sub" / "b.mp4") << "b";
  // Must come before the swap below, so that the listing still names the regular files.
  items({{"a.mp4", 0}, {"b.mp4", 1}});
  fs::create_directories(t / "private");
  std::ofstream(t / "private" / "a.mp4") << "private";
  std::ofstream(t / "private" / "b.mp4") << "private";
  fs::remove(folder / "a.mp4");
  fs::create_symlink(t / "private" / "a.mp4", folder / "a.mp4");
  fs::remove_all(folder / "sub");
  fs::create_directory_symlink(t / "private", folder / "sub");
  run_fetch(job);
  // Two kinds of swap, two errors: a link as the last component gives ELOOP, a link in place of a
  // parent folder gives ENOTDIR.
  EXPECT_EQ(outcome(0),
            "the app it came from didn't give it: what it saved can't be read: Too many levels of symbolic links");
  EXPECT_EQ(outcome(1), "the app it came from didn't give it: what it saved can't be read: Not a directory");
  EXPECT_EQ(kept->bytes, (std::vector<std::string>{"", ""}));
  // Removing the drop folder deletes the links in it, not what they point to.
  EXPECT_TRUE(fs::exists(t / "private" / "a.mp4"));
}

TEST_F(Fetch, ASinkThatCannotWriteEndsItsItemOnly) {
  std::ofstream(folder / "a.mp4") << "a";
  std::ofstream(folder / "b.mp4") << "b";
  items({{"a.mp4", 0}, {"b.mp4", 1}});
  // Set after items has built the sinks and before run_fetch takes the work out of the job. The
  // cast holds because items creates nothing but KeepingSink.
  static_cast<KeepingSink*>(job.work->items[0].sink.get())->fail_with = FetchError::io(ENOSPC);
  run_fetch(job);
  EXPECT_EQ(outcome(0), "it couldn't be written: No space left on device");
  EXPECT_EQ(outcome(1), "1 bytes");
}

TEST(FolderInUse, AFileHeldOpenInsideTheFolderCountsNotOneBesideIt) {
  TempDir t;
  fs::create_directories(t / "drop" / "sub");
  // Its path begins with the same characters as "drop", so comparing bare string prefixes would
  // wrongly count a file open in it.
  fs::create_directories(t / "drop-other");
  EXPECT_FALSE(folder_in_use(t / "drop"));
  int beside = ::open((t / "drop-other" / "x").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  EXPECT_FALSE(folder_in_use(t / "drop"));
  int inside = ::open((t / "drop" / "sub" / "x").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  EXPECT_TRUE(folder_in_use(t / "drop"));
  ::close(inside);
  EXPECT_FALSE(folder_in_use(t / "drop"));
  ::close(beside);
  EXPECT_FALSE(folder_in_use(t / "drop", t / "no-proc"));  // no /proc to read: nobody is busy
}

TEST(RetrieveFilesArgs, TheKeyThenAnEmptyDictionary) {
  // The arguments come as a floating reference; sinking it makes it ours, to be dropped by the
  // unref at the end.
  GVariant* v = g_variant_ref_sink(retrieve_files_args("key-1"));
  EXPECT_STREQ(g_variant_get_type_string(v), "(sa{sv})");
  gchar* text = g_variant_print(v, FALSE);
  EXPECT_STREQ(text, "('key-1', {})");
  g_free(text);
  g_variant_unref(v);
}

}  // namespace
}  // namespace larkspool::dragndrop
