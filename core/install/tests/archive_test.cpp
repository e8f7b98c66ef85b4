/*
 * Checks how one program is taken out of a downloaded zip or tar.xz and put in place.
 * `write_archive` builds a real archive with libarchive inside the fixture's temporary folder,
 * `unpack` runs `unpack_download` on it and returns the bytes that came out, and `failure` returns
 * the message of the error thrown instead. The rules for entry names are first tested alone in two
 * tables, then through whole archives with decoys placed ahead of the wanted entry. The last test
 * covers `install_file`, which moves an unpacked file over the old one.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/files.h"
#include "core/install/install.h"
#include "tests/support/errors.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct Entry {
  std::string name;
  // The file's contents, or the link target when `symlink` is set.
  std::string bytes;
  bool symlink = false;
};

// An archive written by libarchive itself: zip (stored or deflated) or tar with xz.
void write_archive(const fs::path& path, ArchiveKind kind, const std::vector<Entry>& entries, bool stored = false) {
  archive* a = archive_write_new();
  if (kind == ArchiveKind::zip) {
    archive_write_set_format_zip(a);
    if (stored) archive_write_set_options(a, "zip:compression=store");
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_xz(a);
  }
  // ASSERT macros need a function returning void, so this helper hands nothing back. A failure
  // here ends the helper, not the calling test.
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.name.c_str());
    if (e.symlink) {
      archive_entry_set_filetype(ae, AE_IFLNK);
      archive_entry_set_symlink(ae, e.bytes.c_str());
      archive_entry_set_perm(ae, 0777);
    } else {
      archive_entry_set_filetype(ae, AE_IFREG);
      archive_entry_set_perm(ae, 0755);
      // The size has to be known before the header is written, because a tar header records it
      // ahead of the data.
      archive_entry_set_size(ae, la_int64_t(e.bytes.size()));
    }
    ASSERT_EQ(archive_write_header(a, ae), ARCHIVE_OK);
    // A symlink has no data to write: its target was already given to the entry.
    if (!e.symlink) archive_write_data(a, e.bytes.data(), e.bytes.size());
    archive_entry_free(ae);
  }
  // Closing writes the end of the archive, such as the zip directory, without which the file could
  // not be read back.
  archive_write_close(a);
  archive_write_free(a);
}

// `dir` has to stay the first member: the two paths are built from it, and members are initialised
// in the order they are declared.
struct Unpack : ::testing::Test {
  TempDir dir;
  fs::path archive = dir / "download";
  fs::path out = dir / "ffmpeg.new";
  CancelFlag cancel = new_cancel_flag();

  std::string unpack(ArchiveKind kind, std::string_view member = "/bin/ffmpeg") {
    unpack_download("ffmpeg", member, kind, archive, out, cancel);
    return read_file(out);
  }
  std::string failure(ArchiveKind kind, std::string_view member = "/bin/ffmpeg") {
    return testing::thrown_by([&] { unpack(kind, member); }).message();
  }
};

// A member without a leading slash must equal the whole entry name, so "x/deno" is no match for
// "deno". With a leading slash it may sit at any depth, but must start at a folder boundary:
// "xbin/ffmpeg" fails. Backslashes count as slashes, while case and trailing spaces matter.
TEST(MemberMatches, Table) {
  struct Case {
    std::string_view entry, member;
    bool matches;
  } cases[] = {
      {"deno", "deno", true},
      {"x/deno", "deno", false},
      {"bin/ffmpeg", "/bin/ffmpeg", true},
      {"ffmpeg-9.0.1/bin/ffmpeg", "/bin/ffmpeg", true},
      {"ffmpeg-9.0.1/xbin/ffmpeg", "/bin/ffmpeg", false},
      {"xbin/ffmpeg", "/bin/ffmpeg", false},
      {"bin\\ffmpeg", "/bin/ffmpeg", true},
      {"pkg\\bin\\ffmpeg", "/bin/ffmpeg", true},
      {"bin/FFmpeg", "/bin/ffmpeg", false},
      {"bin/ffmpeg ", "/bin/ffmpeg", false},
      {"bin/ffmpeg/x", "/bin/ffmpeg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(member_matches(c.entry, c.member), c.matches) << c.entry;
}

TEST(SafeEntryName, Table) {
  EXPECT_TRUE(is_safe_entry_name("ffmpeg-9/bin/ffmpeg"));
  // Two dots are refused just as a whole path component, so "..b" and "c.." are ordinary names.
  EXPECT_TRUE(is_safe_entry_name("a/..b/c.."));
  EXPECT_FALSE(is_safe_entry_name("/bin/ffmpeg"));
  EXPECT_FALSE(is_safe_entry_name("\\bin\\ffmpeg"));
  EXPECT_FALSE(is_safe_entry_name("x/../bin/ffmpeg"));
  EXPECT_FALSE(is_safe_entry_name("x\\..\\bin\\ffmpeg"));
  EXPECT_FALSE(is_safe_entry_name(".."));
  // The explicit length keeps the NUL and the "x" after it. Built from the bare literal, the view
  // would stop at 10 characters and hold an acceptable name.
  EXPECT_FALSE(is_safe_entry_name(std::string_view("bin/ffmpeg\0x", 12)));
}

TEST_F(Unpack, TarXzFindsTheMemberUnderAVersionedFolder) {
  write_archive(archive, ArchiveKind::tar_xz,
                {{"ffmpeg-9.0.1/", ""},
                 {"ffmpeg-9.0.1/xbin/ffmpeg", "decoy"},
                 {"ffmpeg-9.0.1/bin/ffprobe", "probe"},
                 {"ffmpeg-9.0.1/bin/ffmpeg", "real"}});
  EXPECT_EQ(unpack(ArchiveKind::tar_xz), "real");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The entry was archived with mode 0755, so this also shows that the archive's mode is not
  // carried over.
  EXPECT_EQ(st.st_mode & 0111, 0u);  // install_file makes it executable
}

TEST_F(Unpack, ZipSkipsASymlinkBeforeTheRealFile) {
  // Both entries match by name, so the search has to go on past a match that is not a regular
  // file.
  write_archive(archive, ArchiveKind::zip, {{"bin/ffmpeg", "/usr/bin/evil", true}, {"bin/ffmpeg", "real"}});
  EXPECT_EQ(unpack(ArchiveKind::zip), "real");
}

TEST_F(Unpack, ZipNamesWithBackslashesMatch) {
  write_archive(archive, ArchiveKind::zip, {{"pkg\\bin\\ffmpeg", "real"}});
  EXPECT_EQ(unpack(ArchiveKind::zip), "real");
}

TEST_F(Unpack, ADeflatedZipMemberComesOutWhole) {
  std::string big;
  // Gives "0,919,838," and so on, 194,500 bytes in all, so output cut short or repeated would not
  // compare equal.
  for (int i = 0; i < 50000; ++i) big += std::to_string(i * 7919 % 1000) + ",";
  write_archive(archive, ArchiveKind::zip, {{"README", "x"}, {"deno", big}});
  EXPECT_EQ(unpack(ArchiveKind::zip, "deno"), big);
}

TEST_F(Unpack, EntriesWithUnsafeNamesArePassedOver) {
  for (ArchiveKind kind : {ArchiveKind::zip, ArchiveKind::tar_xz}) {
    write_archive(archive, kind, {{"x/../bin/ffmpeg", "evil"}, {"pkg/bin/ffmpeg", "real"}});
    EXPECT_EQ(unpack(kind), "real");
    // These names end in "/bin/ffmpeg" too, but with no good entry left the result is the plain
    // "not found" error, not one about unsafe names.
    write_archive(archive, kind, {{"/bin/ffmpeg", "evil"}, {"a/../../bin/ffmpeg", "evil"}});
    EXPECT_EQ(failure(kind), "ffmpeg wasn't where expected in its download");
  }
}

TEST_F(Unpack, AMissingMemberIsNamed) {
  write_archive(archive, ArchiveKind::zip, {{"bin/ffprobe", "probe"}, {"bin/ffmpeg/", ""}});
  EXPECT_EQ(failure(ArchiveKind::zip), "ffmpeg wasn't where expected in its download");
}

TEST_F(Unpack, DamagedBytesFailTheUnpack) {
  const std::string content = "the real ffmpeg bytes, stored as they are";
  // Stored, not deflated, so that the content can be found word for word in the archive and
  // changed there.
  write_archive(archive, ArchiveKind::zip, {{"bin/ffmpeg", content}}, /*stored=*/true);
  std::string bytes = read_file(archive);
  const size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] ^= 1;  // the CRC no longer matches
  write_file_atomic(archive, bytes);
  EXPECT_NE(failure(ArchiveKind::zip).find("CRC"), std::string::npos);

  write_archive(archive, ArchiveKind::tar_xz, {{"bin/ffmpeg", std::string(100000, 'f')}});
  bytes = read_file(archive);
  // Which check trips depends on what the middle byte belongs to, so the test asks for some
  // message and not for a certain one.
  bytes[bytes.size() / 2] ^= 0x55;
  write_file_atomic(archive, bytes);
  EXPECT_FALSE(failure(ArchiveKind::tar_xz).empty());
}

TEST_F(Unpack, ACancelStopsATarXzUnpack) {
  write_archive(archive, ArchiveKind::tar_xz, {{"bin/ffmpeg", "real"}});
  // Raised before the unpack starts. The archive is good, so the cancel is the one reason to fail.
  raise_flag(cancel);
  EXPECT_TRUE(testing::thrown_by([&] { unpack(ArchiveKind::tar_xz); }).has<Canceled>());
}

TEST(InstallFile, ReplacesTheToolAndMakesItExecutable) {
  TempDir dir;
  write_file_atomic(dir / "ffmpeg", "old");
  write_file_atomic(dir / "ffmpeg.new", "new");
  // Starting from 0600 shows that the final 0755 is set by `install_file` and not inherited.
  chmod((dir / "ffmpeg.new").c_str(), 0600);
  install_file(dir / "ffmpeg.new", dir / "ffmpeg");
  EXPECT_EQ(read_file(dir / "ffmpeg"), "new");
  EXPECT_FALSE(fs::exists(dir / "ffmpeg.new"));
  struct stat st;
  ASSERT_EQ(stat((dir / "ffmpeg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  write_file_atomic(dir / "deno.new", "x");
  // The target's folder does not exist. The outermost message must name the destination, and the
  // system's error must still be found in the chain.
  Error e = testing::thrown_by([&] { install_file(dir / "deno.new", dir / "missing" / "deno"); });
  EXPECT_EQ(e.chain().front(), "install " + display_path(dir / "missing" / "deno"));
  EXPECT_TRUE(e.has<OsErrno>());
}

}  // namespace
}  // namespace larkspool
