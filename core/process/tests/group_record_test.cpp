/*
 * Checks the files that record running process groups: spawn adds one while recording is on,
 * reaping removes it, and kill_recorded_groups ends what the remaining ones still name. The file
 * name joins the group id and the leader's start time, because an id alone may be reused by
 * another process. The recording folder is a setting of the whole process, so each test turns it
 * off again.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "core/process/group_record.h"
#include "core/process/group_state.h"
#include "core/process/spawn.h"
#include "core/process/tests/child_test_util.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

// Group 4321 with start time 987 gives "4321-987".
std::string record_name(pid_t group, uint64_t start) { return std::to_string(group) + "-" + std::to_string(start); }

// An empty file is enough for a record, since the name carries both numbers.
void touch(const fs::path& file) { std::fclose(std::fopen(file.c_str(), "w")); }

// Turns recording off even when an ASSERT leaves the test early. Declared after the TempDir, it
// ends first, so recording stops before its folder goes.
struct Recording {
  explicit Recording(const fs::path& folder) { record_started_groups_in(folder); }
  ~Recording() { record_started_groups_in({}); }
};

}  // namespace

TEST(GroupRecord, AGroupIsRecordedFromSpawnUntilReaped) {
  TempDir dir;
  Recording on(dir.path());
  Child child = spawn(sh("sleep 60"));
  // Read while the child lives: after the reap there is no start time left to look up.
  auto stat = process_stat(child.pid());
  ASSERT_TRUE(stat);
  EXPECT_TRUE(fs::exists(dir / record_name(child.pid(), stat->start)));
  kill_child_group(child);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(GroupRecord, TheNextStartKillsWhatIsStillOursAndNothingElse) {
  TempDir dir;
  Recording on(dir.path());
  // A group left running by a program that was killed: its record is in place.
  Child left = spawn(sh("sleep 60"));
  // From here spawn adds no records, so those of the next two children are made by hand.
  record_started_groups_in({});
  // The same id with another start time is some other process now.
  Child other = spawn(sh("sleep 60"));
  auto other_stat = process_stat(other.pid());
  ASSERT_TRUE(other_stat);
  touch(dir / record_name(other.pid(), other_stat->start + 1));
  // A leader gone, its helper left in its group.
  fs::path started = dir.path().parent_path() / (dir.path().filename().native() + "-helper");
  // The helper's file lies beside the record folder, not in it, because that folder must end up
  // empty.
  Child leader = spawn(sh("sleep 60 & echo $! > '" + started.string() + "'"));
  auto leader_stat = process_stat(leader.pid());
  ASSERT_TRUE(leader_stat);
  pid_t leader_group = leader.pid();
  // Reaps the leader only. The group and its id live on as long as the helper does.
  leader.wait();
  touch(dir / record_name(leader_group, leader_stat->start));
  ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
  ASSERT_EQ(live_group_members(leader_group), 1);

  // Two groups are killed, those of left and leader. The record of other is removed without a
  // kill.
  EXPECT_EQ(kill_recorded_groups(dir.path()), 2);
  EXPECT_EQ(left.wait().signal, SIGKILL);
  EXPECT_FALSE(other.try_wait().has_value()) << "a process that only has a recorded id was killed";
  EXPECT_EQ(live_group_members(leader_group), 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  kill_child_group(other);
  fs::remove(started);
}
