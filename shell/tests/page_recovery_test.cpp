/*
 * Checks page recovery twice: the timing rule by itself with made-up times, then the whole path
 * with a real web view on a private X display. The second test loads a page, kills its web
 * processes and waits for the view to bring it back. The processes are found through /proc, by
 * name and by descent from this test, so page processes of other programs on the machine are
 * neither counted nor killed.
 */
#include "shell/page_recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/main_loop.h"
#include "tests/support/own_display.h"
#include "tests/support/temp_dir.h"

namespace larkspool::shell {
namespace {

using larkspool::testing::pump_until;
using std::chrono::seconds;

TEST(PageRecovery, ReloadsUnlessThePageCameBackMomentsAgo) {
  const Clock::Mono t0 = system_clock()->now();
  EXPECT_TRUE(reload_dead_page(std::nullopt, t0));
  // With a quiet time of 30 s these are gaps of 0, 29, 30 and 3600 s; the first two are refused,
  // and the change comes exactly at 30.
  EXPECT_FALSE(reload_dead_page(t0, t0));
  EXPECT_FALSE(reload_dead_page(t0, t0 + kPageRecoveryQuiet - seconds(1)));
  EXPECT_TRUE(reload_dead_page(t0, t0 + kPageRecoveryQuiet));
  EXPECT_TRUE(reload_dead_page(t0, t0 + seconds(3600)));
}

// The page processes started by this test process, at any depth (the engine's sandbox sits
// between).
std::vector<pid_t> own_page_processes() {
  std::map<pid_t, pid_t> parent;
  std::vector<pid_t> pages;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and the read; its file then gives no line and it is
    // passed over.
    if (!std::getline(in, line)) continue;
    // The line reads like "42 (name) S 7 ...". The name may itself hold spaces or brackets, so it
    // runs from the first "(" to the last ")"; the state and the parent's id follow two characters
    // on.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    const pid_t pid = std::stoi(name);
    parent[pid] = ppid;
    // Linux cuts this name to 15 characters, hence the missing last "s". Zombies are left out, as
    // a killed process stays listed until its parent collects it.
    if (line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces") && state != 'Z') pages.push_back(pid);
  }
  std::vector<pid_t> own;
  for (pid_t page : pages)
    for (pid_t p = page; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == getpid()) {
        own.push_back(page);
        break;
      }
  return own;
}

TEST(PageRecovery, ACrashedPageIsLoadedAgain) {
  larkspool::testing::OwnDisplay xvfb;
  if (!xvfb.start("800x600x24")) GTEST_SKIP() << "no Xvfb here";
  xvfb.use();
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GTK_A11Y", "none", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  // Connected before the load, so no death of the page goes unnoticed.
  recover_dead_pages(WEBKIT_WEB_VIEW(view), system_clock());
  int finished = 0;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer n) {
                     if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(n);
                   }),
                   &finished);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // The program's page comes from an address, as this one does.
  larkspool::testing::TempDir dir;
  std::ofstream(dir / "page.html") << "<title>Still here</title><p>text</p>";
  const std::string address = "file://" + (dir / "page.html").string();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  ASSERT_TRUE(pump_until([&] { return finished == 1 && !own_page_processes().empty(); }, seconds(90)));

  const std::vector<pid_t> first = own_page_processes();
  for (pid_t pid : first) kill(pid, SIGKILL);
  // Its title comes with the page again: on a busy machine a load may finish before it does.
  auto title = [&] {
    const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    return std::string(t ? t : "");
  };
  ASSERT_TRUE(pump_until(
      [&] {
        const std::vector<pid_t> now = own_page_processes();
        // A finished load alone proves little; the set of processes must also differ from the
        // killed one. No waiting for the quiet time is needed, as the first death has no earlier
        // reload.
        return finished >= 2 && !now.empty() && now != first && title() == "Still here";
      },
      seconds(90)))
      << "the page comes back in a new process; its title: \"" << title() << "\", loads finished: " << finished;

  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace larkspool::shell
