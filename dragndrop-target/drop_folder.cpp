/*
 * Makes a drop's private folder, turns names given by other programs into creatable ones, lists
 * and opens what arrived beneath the folder, and looks for processes holding something in it open.
 * Listing and opening share open_folder_beneath, which steps from an open root descriptor through
 * one component at a time, so a link swapped in halfway makes the step fail instead of leading
 * elsewhere. DropFolder owns a directory through its path: an empty path means there is nothing to
 * remove, and moving or releasing relies on that.
 */
#include "dragndrop-target/drop_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/paths/components.h"
#include "core/text.h"
#include "dragndrop-target/messages.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

FetchError FetchError::io(int code) { return io(code, os_error(code).root()); }

std::string fetch_error_text(const FetchError& e) {
  switch (e.kind) {
    case FetchError::Kind::Canceled:
      return std::string(texts::canceled);
    case FetchError::Kind::Io:
      return fill_text(texts::not_written, {e.text});
    // Leaves the switch so that the return below also ends the function for the compiler's sake of
    // a value on every path.
    case FetchError::Kind::Message:
      break;
  }
  return fill_text(texts::not_given, {e.text});
}

bool FetchProgress::all_done() const {
  return std::all_of(items.begin(), items.end(), [](const Item& i) { return i.done.load(); });
}

DropFolder::DropFolder(fs::path path, std::vector<fs::path> files) : path_(std::move(path)), files_(std::move(files)) {}
DropFolder::DropFolder(DropFolder&& other) noexcept : path_(std::move(other.path_)), files_(std::move(other.files_)) {
  // A moved-from path has an unspecified value; cleared, it keeps the source's destructor from
  // removing the folder that now belongs here.
  other.path_.clear();
}
DropFolder& DropFolder::operator=(DropFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far goes first, because its path is about to be overwritten. Without the
    // self check above, assigning an object to itself would delete its own folder.
    if (!path_.empty()) remove_all_quietly(path_);
    path_ = std::move(other.path_);
    files_ = std::move(other.files_);
    other.path_.clear();
  }
  return *this;
}
DropFolder::~DropFolder() {
  if (!path_.empty()) remove_all_quietly(path_);
}

fs::path make_drop_folder(const fs::path& base) {
  static std::atomic<uint64_t> counter{0};
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) throw os_error(ec.value(), "make " + display_path(base));
  const std::string pid = std::to_string(::getpid());
  for (;;) {
    fs::path p = base / (".dragndrop-" + pid + "-" + std::to_string(counter.fetch_add(1)));
    // mkdir fails on an entry that already exists, so a returned folder is newly made. If
    // ".dragndrop-4242-0" is left from an earlier process with the same pid, EEXIST leads to
    // another round and ".dragndrop-4242-1".
    if (::mkdir(p.c_str(), 0777) == 0) return p;
    if (errno != EEXIST) throw os_error(errno, "make " + display_path(p));
  }
}

namespace {

// The code point of the valid UTF-8 sequence of `len` bytes at `s`.
char32_t code_point(std::string_view s, size_t len) {
  // The step through uint8_t matters where char is signed: a byte such as 0xE2 would otherwise be
  // sign-extended and spoil the masks and shifts.
  auto b = [&](size_t i) { return char32_t(uint8_t(s[i])); };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1f) << 6) | (b(1) & 0x3f);
    case 3:
      // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C, which is U+20AC.
      return ((b(0) & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3f) << 12) | ((b(2) & 0x3f) << 6) | (b(3) & 0x3f);
  }
}

bool unsafe(char32_t c) {
  // The range 0x80 to 0x9f is tested on code points, not bytes, since those byte values also occur
  // inside the encoding of ordinary letters.
  if (c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return true;
  return std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

// Compares without regard to case: "nul" and "com1" are reserved, "COM0" and "COM10" are not.
bool reserved_stem(std::string_view stem) {
  if (stem.size() == 3) {
    for (std::string_view r : {"CON", "PRN", "AUX", "NUL"})
      if (ascii_equal_nocase(stem, r)) return true;
    return false;
  }
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return ascii_equal_nocase(stem.substr(0, 3), "COM") || ascii_equal_nocase(stem.substr(0, 3), "LPT");
}

// The longest start of `s` of at most `n` bytes that ends between two characters.
std::string_view cut_at_char(std::string_view s, size_t n) {
  if (s.size() <= n) return s;
  // s[end] is the first byte left out, and it exists because s is longer than n. While it is a
  // continuation byte the cut lies inside a character and moves back: "aé" (3 bytes) cut at 2
  // becomes "a".
  size_t end = n;
  while (end > 0 && (uint8_t(s[end]) & 0xc0) == 0x80) --end;
  return s.substr(0, end);
}

constexpr size_t kMaxNameBytes = 255;  // what the file systems take for one component
constexpr size_t kMaxKeptExtension = 32;

}  // namespace

std::string sanitize_drop_name(std::string_view given) {
  const std::string text = utf8_lossy(given);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t len = utf8_sequence_length(text, i);
    if (len == 0) len = 1;  // not reached: the text is valid UTF-8
    if (unsafe(code_point(std::string_view(text).substr(i), len))) out += '_';
    else out.append(text, i, len);
    i += len;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  // Names made of dots and spaces alone, "." and ".." among them, end up here.
  if (out.empty()) return "file";
  // The stem ends at the first dot, not the last, so "nul.tar.gz" is caught and becomes
  // "_nul.tar.gz". Spaces before the dot are ignored too, which catches "con .txt".
  std::string_view stem = std::string_view(out).substr(0, out.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (reserved_stem(stem)) out.insert(out.begin(), '_');
  if (out.size() <= kMaxNameBytes) return out;
  // Too long for one file name: the stem is cut, a short extension kept whole.
  const size_t dot = out.rfind('.');
  // A leading dot starts no extension, so a long dot name is cut as a whole. The extension
  // includes its dot, also when it is measured against kMaxKeptExtension.
  std::string_view ext = dot == std::string::npos || dot == 0 ? std::string_view() : std::string_view(out).substr(dot);
  if (ext.size() > kMaxKeptExtension) ext = {};
  std::string_view head = std::string_view(out).substr(0, out.size() - ext.size());
  // With 300 letters and ".txt", the head is cut to 251 bytes and the result has 255. The cut can
  // expose a dot or space at the new end, hence the second trimming.
  std::string cut(cut_at_char(head, kMaxNameBytes - ext.size()));
  while (!cut.empty() && (cut.back() == '.' || cut.back() == ' ')) cut.pop_back();
  if (cut.empty()) cut = "file";
  return cut + std::string(ext);
}

namespace {

// Closes its descriptor on every way out of a function; copying is deleted so that no descriptor
// is closed twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// `relative`'s components, none of them "." or ".."; none when it has such a component or
// is not relative.
std::optional<std::vector<std::string>> plain_components(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  std::vector<std::string> out;
  for (const fs::path& c : relative) {
    std::string s = c.string();
    if (s.empty() || s == "." || s == "..") return std::nullopt;
    out.push_back(std::move(s));
  }
  return out;
}

// Opens the folder `parts` beneath the open folder `root`, one component at a time and none
// of them a link.
int open_folder_beneath(int root, const std::vector<std::string>& parts, size_t count) {
  // The walk closes each descriptor it steps from, so it starts on a duplicate and the caller
  // keeps root. With a count of 0 the duplicate itself is the answer.
  int fd = ::dup(root);
  if (fd < 0) return -1;
  for (size_t i = 0; i < count; ++i) {
    int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved because close may overwrite the errno of the failed openat.
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      errno = err;
      return -1;
    }
    fd = next;
  }
  return fd;
}

}  // namespace

int open_beneath(const fs::path& folder, const fs::path& file) {
  auto parts = plain_components(file.lexically_relative(folder));
  if (!parts) {
    errno = EXDEV;
    return -1;
  }
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) return -1;
  // A list that plain_components returns has at least one entry, so size() - 1 can't wrap. For a
  // file directly in the folder it is 0.
  Fd parent(open_folder_beneath(root.fd, *parts, parts->size() - 1));
  if (parent.fd < 0) return -1;
  // O_NONBLOCK keeps the open from waiting for a writer when the entry is a FIFO; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  return ::openat(parent.fd, parts->back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

std::vector<fs::path> list_files(const fs::path& folder) {
  std::vector<fs::path> files;
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) return files;
  // Folders still to read, by their place beneath the root.
  std::vector<std::vector<std::string>> stack{{}};
  while (!stack.empty()) {
    std::vector<std::string> at = std::move(stack.back());
    stack.pop_back();
    // Each folder is reopened from the root by its components. One that has vanished or turned
    // into a link since it was seen fails to open and is skipped.
    int fd = open_folder_beneath(root.fd, at, at.size());
    if (fd < 0) continue;
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      continue;
    }
    fs::path here = folder;
    for (const std::string& part : at) here /= part;
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(dir);
      if (!e) break;  // the end, or the first entry that can't be read
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = e->d_type;
      // Some file systems don't report the type in the entry. The lookup doesn't follow links, so
      // a link stays DT_UNKNOWN and is neither listed nor entered.
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
      }
      if (type == DT_REG) {
        files.push_back(here / std::string(name));
      } else if (type == DT_DIR) {
        std::vector<std::string> next = at;
        next.emplace_back(name);
        stack.push_back(std::move(next));
      }
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting gives the same files the same places in each listing.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<ListedFile> list_drop_folder(const fs::path& folder) {
  std::vector<ListedFile> out;
  for (fs::path& p : list_files(folder)) {
    ListedFile f{std::move(p), 0, std::nullopt};
    struct stat st {};
    // A file that vanished after the listing keeps size 0 and no time, yet stays in the result.
    if (::stat(f.path.c_str(), &st) == 0) {
      f.size = uint64_t(st.st_size);
      f.modified = std::make_pair(int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec));
    }
    out.push_back(std::move(f));
  }
  return out;
}

bool folder_in_use(const fs::path& folder, const fs::path& proc) {
  // The links name resolved paths.
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  const std::vector<std::string> inside = path_components((ec ? folder : real).string());
  auto within = [&](std::string_view target) {
    if (target.empty() || target[0] != '/') return false;
    std::vector<std::string> t = path_components(target);
    // Whole components are compared, so a folder /a/b does not match /a/bc/file. The folder itself
    // being open counts as well.
    return t.size() >= inside.size() && std::equal(inside.begin(), inside.end(), t.begin());
  };
  DIR* all = ::opendir(proc.c_str());
  if (!all) return false;
  bool busy = false;
  while (!busy) {
    dirent* p = ::readdir(all);
    if (!p) break;
    std::string_view pid = p->d_name;
    // Process folders have names of digits alone; the other entries are passed over.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const fs::path fds = proc / std::string(pid) / "fd";
    DIR* dir = ::opendir(fds.c_str());
    // The process may have ended, or its fd folder may not be readable for this user; either way
    // it doesn't count as a user of the folder.
    if (!dir) continue;
    while (dirent* e = ::readdir(dir)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      char target[4096];
      ssize_t len = ::readlinkat(::dirfd(dir), e->d_name, target, sizeof target);
      // readlinkat adds no terminating zero, and a result that fills the buffer may be truncated,
      // so such a target is not judged.
      if (len <= 0 || size_t(len) >= sizeof target) continue;
      if (within(std::string_view(target, size_t(len)))) {
        busy = true;
        break;
      }
    }
    ::closedir(dir);
  }
  ::closedir(all);
  return busy;
}

DropOutcome failed_outcome(const fs::path& folder, std::string message) {
  // The outcome's folder stays unset, as there is nothing left to own or remove.
  remove_all_quietly(folder);
  DropOutcome out;
  out.failure = FetchError::message(std::move(message));
  return out;
}

}  // namespace larkspool::dragndrop
