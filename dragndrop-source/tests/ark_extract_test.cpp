// The archive manager's extraction: the copy into a named folder (free names, nothing
// replaced or followed, failures in the user's words) and the service on a session bus of
// the test's own, called the way a file manager calls it.
#include <sys/stat.h>

#include "core/files.h"
#include "dragndrop-source/ark_extract.h"
#include "dragndrop-source/tests/support.h"
#include "tests/support/temp_dir.h"

namespace larkspool::dragndrop::testing {
namespace {
namespace fs = std::filesystem;

class Extract : public ::testing::Test {
protected:
  larkspool::testing::TempDir dir;
  fs::path made(const std::string& name, const std::string& bytes) {
    fs::create_directories(dir / "renders");
    fs::path p = dir / "renders" / name;
    larkspool::write_file_atomic(p, bytes);
    return p;
  }
  fs::path into() {
    fs::create_directories(dir / "into");
    return dir / "into";
  }
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Extract, NamesTakenGetTheNextFreeNumberAndNothingThereIsReplacedOrFollowed) {
  fs::path to = into();
  larkspool::write_file_atomic(to / "clip.mp4", "theirs");
  larkspool::write_file_atomic(to / "a.b.mp4", "theirs");
  // A link planted at the second name and at the temporary: both stay as they are, and
  // the file they point at is not written through them.
  larkspool::write_file_atomic(dir / "target", "untouched");
  fs::create_symlink(dir / "target", to / "clip (2).mp4");
  fs::create_symlink(dir / "target", to / ".a.b.mp4.part");
  auto a = std::make_shared<SetProvider>(Ready{made("clip.mp4", "one")});
  auto b = std::make_shared<SetProvider>(Ready{dir / "renders" / "clip.mp4"});
  auto c = std::make_shared<SetProvider>(Ready{made("a.b.mp4", "three")});
  ExtractResult r = extract_to_folder(to, *files_of({a, b, c}));
  EXPECT_EQ(r.failure, std::nullopt);
  EXPECT_EQ(names(to), (std::vector<std::string>{".a.b.mp4.part", "a.b (2).mp4", "a.b.mp4", "clip (2).mp4",
                                                 "clip (3).mp4", "clip (4).mp4", "clip.mp4"}));
  EXPECT_EQ(larkspool::read_file(to / "clip.mp4"), "theirs");
  EXPECT_EQ(larkspool::read_file(to / "clip (3).mp4"), "one");
  EXPECT_EQ(larkspool::read_file(to / "clip (4).mp4"), "one");
  EXPECT_EQ(larkspool::read_file(to / "a.b (2).mp4"), "three");
  EXPECT_TRUE(fs::is_symlink(to / "clip (2).mp4"));
  EXPECT_TRUE(fs::is_symlink(to / ".a.b.mp4.part"));
  EXPECT_EQ(larkspool::read_file(dir / "target"), "untouched");
}

TEST_F(Extract, AFileBeingMadeIsWaitedForAndAFailureStopsTheCopyWithItsMessage) {
  fs::path to = into();
  auto first = std::make_shared<SetProvider>(Pending{});
  auto second = std::make_shared<SetProvider>(Failed{"Its file is gone."});
  std::thread ready([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first->set(Ready{made("first.mp4", "1")});
  });
  ExtractResult r = extract_to_folder(to, *files_of({first, second}));
  ready.join();
  EXPECT_EQ(r.failure, "Its file is gone.");
  EXPECT_EQ(names(to), (std::vector<std::string>{"first.mp4"}));  // what was copied stays
}

TEST_F(Extract, AFolderThatCannotBeWrittenIsSaidInPlainWords) {
  auto a = std::make_shared<SetProvider>(Ready{made("clip.mp4", "one")});
  ExtractResult r = extract_to_folder(dir / "missing", *files_of({a}));
  EXPECT_EQ(r.failure, "Couldn't put it in " + (dir / "missing").string() + ": No such file or directory");
}

// The service on a bus of the test's own; the file manager's call is made from another
// thread on a connection of its own while the main context runs here.
class ArkBus : public Extract {
protected:
  OwnBus bus;
  Events events;
  void SetUp() override {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon here";
    ASSERT_TRUE(bus.start());
  }
  // Calls extractSelectedFilesTo and answers the D-Bus error's text, or "" for a reply.
  std::string call(const ArkService& s, const fs::path& folder, std::chrono::milliseconds* took = nullptr) {
    std::string error = "not answered";
    std::atomic<bool> done{false};
    std::thread caller([&] {
      GDBusConnection* c =
          g_dbus_connection_new_for_address_sync(bus.address().c_str(),
                                                 GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                 nullptr, nullptr, nullptr);
      auto start = std::chrono::steady_clock::now();
      GError* e = nullptr;
      GVariant* reply = g_dbus_connection_call_sync(
          c, s.unique_name().c_str(), s.object_path().c_str(), "org.kde.ark.DndExtract", "extractSelectedFilesTo",
          g_variant_new("(s)", folder.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &e);
      if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (reply) {
        error = "";
        g_variant_unref(reply);
      } else {
        error = e->message;
        g_error_free(e);
      }
      g_object_unref(c);
      done = true;
    });
    pump_until([&] { return done.load(); });
    caller.join();
    return error;
  }
};

TEST_F(ArkBus, TheCallIsAnsweredAtOnceAndTheFileArrivesOnceItIsMade) {
  auto p = std::make_shared<SetProvider>(Pending{});
  SharedFiles files = files_of({p});
  auto service = register_ark_extract(files);
  ASSERT_TRUE(service);
  EXPECT_EQ(service->object_path().rfind("/DndExtract/", 0), 0u);
  service->allow_peer(uint32_t(getpid()));
  fs::path to = into();
  std::chrono::milliseconds took{};
  EXPECT_EQ(call(*service, to, &took), "");
  EXPECT_LT(took.count(), 5000) << "answered before the file was made";
  EXPECT_EQ(p->makings.load(), 1) << "the receiver now waits for it";
  EXPECT_TRUE(names(to).empty());
  // The drag ends while the copy still waits: its outcome comes when the copy ends.
  EXPECT_TRUE(service->finish_with(events.callback()));
  p->set(Ready{made("clip.mp4", "made")});
  ASSERT_TRUE(pump_until([&] { return events.ended().has_value(); }));
  Outcome o = *events.ended();
  EXPECT_EQ(o.ending, Ending::Elsewhere);
  EXPECT_TRUE(o.delivered);
  EXPECT_TRUE(o.copied);
  EXPECT_TRUE(o.made);
  EXPECT_EQ(o.failure.has_value(), false);
  EXPECT_EQ(names(to), (std::vector<std::string>{"clip.mp4"}));
  // Once both have ended the object is gone from the bus.
  EXPECT_NE(call(*service, to), "");
  EXPECT_EQ(names(to), (std::vector<std::string>{"clip.mp4"}));
}

TEST_F(ArkBus, OnlyTheDropsProgramMayAskAndOnlyItsFirstCallCopies) {
  auto p = std::make_shared<SetProvider>(Ready{made("clip.mp4", "made")});
  auto service = register_ark_extract(files_of({p}));
  ASSERT_TRUE(service);
  fs::path to = into();
  EXPECT_NE(call(*service, to).find("Only the program the files were dropped on may ask for them."), std::string::npos);
  service->allow_peer(uint32_t(getpid()) + 1);
  EXPECT_NE(call(*service, to), "");
  EXPECT_TRUE(names(to).empty());
  service->allow_peer(uint32_t(getpid()));
  EXPECT_EQ(call(*service, to), "");
  EXPECT_EQ(call(*service, to), "");  // answered, and otherwise ignored
  ASSERT_TRUE(pump_until([&] { return names(to) == std::vector<std::string>{"clip.mp4"}; }));
  EXPECT_TRUE(service->finish_with(events.callback()));
  ASSERT_TRUE(pump_until([&] { return events.ended().has_value(); }));
  EXPECT_EQ(names(to), (std::vector<std::string>{"clip.mp4"}));
}

TEST_F(ArkBus, ADragThatEndsWithoutACallUnregistersAndReportsItself) {
  auto service = register_ark_extract(files_of({}));
  ASSERT_TRUE(service);
  EXPECT_FALSE(service->finish_with(events.callback()));
  service->allow_peer(uint32_t(getpid()));
  EXPECT_NE(call(*service, into()), "");
  EXPECT_FALSE(events.ended().has_value());
}

}  // namespace
}  // namespace larkspool::dragndrop::testing
