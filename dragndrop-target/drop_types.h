#pragma once
// What receiving a drop is made of, independent of the web view: the operations the program
// offers (DropHandler), what one drop offers and how it ended, the sinks that take a dropped
// file's bytes, the drop's private folder and the fetch that copies its files.
//
// What holds throughout this folder:
//   - Everything but the fetch runs on the GTK main thread; the fetch runs on a thread of its
//     own and shares only its FetchProgress (atomics) with the drop target.
//   - The files a fetch copies always lie in the drop's private folder, which goes with
//     everything in it when the fetch ends or the drop fails; no symbolic link inside it is
//     followed, even one swapped in after the folder was listed.
//   - Names other programs give are made safe before a file is created.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larkspool::dragndrop {

namespace fs = std::filesystem;

// What the pointer does, with positions in the web view's coordinates.
struct DragEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Enter;
  std::vector<std::string> paths;  // local files the drag offers (Enter, Drop)
  std::vector<std::string> names;  // items that will arrive as data (Enter, Drop)
  double x = 0, y = 0;             // Enter, Over, Drop
  bool operator==(const DragEvent&) const = default;
};

// Why a fetch did not deliver.
struct FetchError {
  enum class Kind { Canceled, Message, Io };
  Kind kind = Kind::Message;
  std::string text;  // the message, or the file-system error's text
  int code = 0;      // Io: the errno
  static FetchError canceled() { return {Kind::Canceled, "canceled", 0}; }
  static FetchError message(std::string text) { return {Kind::Message, std::move(text), 0}; }
  static FetchError io(int code, std::string text) { return {Kind::Io, std::move(text), code}; }
  static FetchError io(int code);  // with the system's description of the code
};
// "canceled", "it couldn't be written: {error}", "the app it came from didn't give it: {message}".
std::string fetch_error_text(const FetchError& e);

// One dropped file offered to the handler.
struct Offer {
  std::optional<uint64_t> size;  // the bytes expected, when known
  std::string name;              // the name it is received under
  size_t index = 0;              // its place in the drop folder's file list
};

// How a fetch ended for one file: the bytes delivered, or why not.
using FetchOutcome = std::variant<uint64_t, FetchError>;

// Takes the bytes of one file, on the fetch thread: write for each block, then finish once.
// A sink released without finish cleans up after itself.
class DataSink {
public:
  virtual ~DataSink() = default;
  // None, or the file-system error (kind Io) that stops this file.
  virtual std::optional<FetchError> write(std::string_view block) = 0;
  // The last call: the sink may hand its file on from here.
  virtual void finish(FetchOutcome outcome) = 0;
};

// The handler's answer for one offer it takes on.
struct Receipt {
  Offer offer;
  std::unique_ptr<DataSink> sink;
};

// Shared between the drop target and one fetch.
struct FetchProgress {
  struct Item {
    explicit Item(std::optional<uint64_t> s) : size(s) {}
    std::optional<uint64_t> size;
    std::atomic<uint64_t> bytes{0};
    std::atomic<bool> done{false};
  };
  std::deque<Item> items;              // in receipt order
  std::atomic<bool> cancelled{false};  // set when the drop target goes
  bool all_done() const;               // also when there are no items
};

// The private folder of one drop and the files in it the drop delivers. Releasing it removes
// the folder with everything in it (failures ignored); `release` hands that duty off.
class DropFolder {
public:
  DropFolder(fs::path path, std::vector<fs::path> files = {});
  DropFolder(DropFolder&& other) noexcept;
  DropFolder& operator=(DropFolder&& other) noexcept;
  DropFolder(const DropFolder&) = delete;
  DropFolder& operator=(const DropFolder&) = delete;
  ~DropFolder();
  const fs::path& path() const { return path_; }
  const std::vector<fs::path>& files() const { return files_; }
  void release() { path_.clear(); }

private:
  fs::path path_;
  std::vector<fs::path> files_;
};

// How a drop ended, handed to the drop target's delivery step.
struct DropOutcome {
  std::vector<std::string> paths;  // received through the portal
  std::vector<Offer> offers;
  std::optional<DropFolder> folder;
  std::optional<FetchError> failure;
};

// The work of one fetch, taken exactly once by whoever runs it first.
struct FetchItem {
  std::optional<uint64_t> size;
  std::string name;
  size_t index = 0;
  std::unique_ptr<DataSink> sink;
  size_t number = 0;  // its place among the items, from 0
};
struct FetchWork {
  std::optional<DropFolder> folder;  // none: nothing to copy from, nothing to remove
  std::shared_ptr<FetchProgress> progress;
  std::vector<FetchItem> items;
};
struct FetchJob {
  std::mutex mutex;
  std::optional<FetchWork> work;
};

// What the program offers the drop target. Called on the GTK main thread only.
class DropHandler {
public:
  virtual ~DropHandler() = default;
  virtual void on_drag_event(const DragEvent& event) = 0;
  // Whether a dropped file of this name is wanted.
  virtual bool accepts_name(const std::string& name) = 0;
  // One receipt for each offer it takes on; it reports the others itself.
  virtual std::vector<Receipt> receive_data(std::vector<Offer> offers) = 0;
  // Where drop folders are made; none while the program can't take drops.
  virtual std::optional<fs::path> receive_folder() = 0;
  // A drop that failed as a whole.
  virtual void on_receive_failed(const FetchError& failure) = 0;
};

}  // namespace larkspool::dragndrop
