// Real drags on an X server of the test's own: a GTK 3 window drags files onto real
// receiving programs (tests/support/drop-peer, GTK 3 or GTK 4), the pointer driven by xdotool.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#include "core/files.h"
#include "core/json.h"
#include "dragndrop-source/ark_extract.h"
#include "dragndrop-source/tests/support.h"
#include "tests/support/temp_dir.h"

namespace larkspool::dragndrop::testing {
namespace {
namespace fs = std::filesystem;

const fs::path peer_program = fs::path(LARKSPOOL_SOURCE_DIR) / "tests/support/drop-peer";

// Each test gets a window at the screen's left, a session bus and a receiving program at the
// right. A test presses the button, begins the drag, moves over the peer and releases, then reads
// the peer's JSON lines and the Outcome to see both sides of the same drop.
class Drag : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so the source goes before the bus and the X server
  // declared above it.
  Child xvfb;
  OwnBus bus;
  larkspool::testing::TempDir dir;
  GtkWidget* window = nullptr;
  Events events;
  std::shared_ptr<DragSource> source;
  std::vector<gulong> handlers;
  std::optional<Json> over;  // what the peer saw when the drag came over it

  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/dbus-daemon", X_OK) != 0)
      GTEST_SKIP() << "no Xvfb, xdotool or dbus-daemon here";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With -displayfd the server picks a free display and writes its number to the pipe, so the
    // write end has to be inherited by it.
    ASSERT_TRUE(xvfb.start(
        {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1000x500x24", "-nolisten", "tcp"}));
    // With our copy of the write end closed, a server that dies early gives an end of file here
    // instead of an endless read.
    close(fds[1]);
    std::string number = read_line(fds[0]);
    close(fds[0]);
    ASSERT_FALSE(number.empty());
    // The display and backend are set before gtk_init_check, which opens the display. A number of
    // "99" becomes ":99".
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // Points the data home into the test's folder, so the entries of the user running the tests
    // can't answer the name lookup.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // The test's entries first; the system's after them hold the MIME database GTK's icons need.
    setenv("XDG_DATA_DIRS", ((dir / "system").string() + ":/usr/local/share:/usr/share").c_str(), 1);
    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_widget_show_all(window);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window); }));
  }

  // Runs after a skipped or failed SetUp too, when the window may still be null. The handlers hold
  // a plain pointer to the source, so they are disconnected while it is still alive.
  void TearDown() override {
    for (gulong h : handlers) g_signal_handler_disconnect(window, h);
    if (window) gtk_widget_destroy(window);
  }

  // The program that takes the drop, at x 600; its lines are read as they come.
  struct Peer {
    Child child;
    int out = -1;
    // Lines read but not yet asked for; line() takes out the one it returns.
    std::vector<Json> lines;
    ~Peer() {
      if (out >= 0) close(out);
    }
  };
  std::unique_ptr<Peer> peer(std::vector<std::string> options) {
    auto p = std::make_unique<Peer>();
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> argv{peer_program.string(), "--at", "600,0"};
    argv.insert(argv.end(), options.begin(), options.end());
    EXPECT_TRUE(p->child.start(argv, fds[1]));
    close(fds[1]);
    p->out = fds[0];
    // line() reads from inside the main loop. A blocking read would stop the loop, and with it the
    // drag that the peer is waiting on.
    fcntl(p->out, F_SETFL, O_NONBLOCK);
    EXPECT_TRUE(line(*p, "ready")) << "the peer shows";
    return p;
  }
  // Waits (running the main loop) for the peer's next line holding `key`.
  std::optional<Json> line(Peer& p, const std::string& key, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::string partial;
    std::optional<Json> found;
    pump_until(
        [&] {
          // Lines kept from earlier reads are searched first, so one that came while another key
          // was awaited is still found. A line read below is matched on the next round.
          for (const Json& j : p.lines)
            if (j.contains(key)) return (found = j), true;
          char buf[4096];
          ssize_t n = ::read(p.out, buf, sizeof buf);
          // With nothing to read the call returns -1, and the next round tries again.
          if (n > 0) partial.append(buf, size_t(n));
          // One read may bring several lines or part of one: after {"a":1}, a line break and {"b"
          // the first is parsed and the rest waits in `partial`.
          for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
            p.lines.push_back(Json::parse(partial.substr(0, nl)));
            partial.erase(0, nl + 1);
          }
          return false;
        },
        limit);
    if (found) p.lines.erase(std::find(p.lines.begin(), p.lines.end(), *found));
    return found;
  }

  // Blocks this thread until xdotool exits, so GTK handles the resulting events only when the loop
  // runs again. The ASSERT leaves only this function; the calling test goes on with the failure
  // recorded.
  static void xdotool(const std::string& args) {
    std::string command = "/usr/bin/xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The drag source wired to the window as the program wires it, and the drag begun.
  GdkDragContext* begin(SharedFiles files, DragLimits limits = {}) {
    source = DragSource::create(std::move(files), events.callback(), limits);
    // The handlers below get this plain pointer; the `source` member keeps the object alive for
    // them.
    DragSource* s = source.get();
    handlers.push_back(g_signal_connect(
        window, "drag-data-get",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, GtkSelectionData* sel, guint info, guint, gpointer d) {
          static_cast<DragSource*>(d)->answer_drag_data_get(c, sel, info);
        }),
        s));
    handlers.push_back(g_signal_connect(
        window, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult r, gpointer d) -> gboolean {
          return static_cast<DragSource*>(d)->on_drag_failed(r);
        }),
        s));
    handlers.push_back(g_signal_connect(window, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gpointer d) {
                                          static_cast<DragSource*>(d)->on_drag_end(c, nullptr);
                                        }),
                                        s));
    // GTK emits drag-begin from within the call that starts the drag, so this is connected
    // beforehand. "drop-performed" belongs to the drag's context rather than to the window, and
    // this is where the context first becomes available.
    handlers.push_back(
        g_signal_connect(window, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gpointer d) {
                           // An icon of its own, as the program's drags have: GTK's default is a themed one.
                           cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
                           gtk_drag_set_icon_surface(c, icon);
                           // The context keeps its own reference to the surface, so this one is
                           // given up.
                           cairo_surface_destroy(icon);
                           g_signal_connect(c, "drop-performed", G_CALLBACK(+[](GdkDragContext* c, gint, gpointer d) {
                                              static_cast<DragSource*>(d)->on_drop_performed(c);
                                            }),
                                            d);
                         }),
                         s));
    GtkTargetList* targets = source->targets();
    // Button 1 is named by hand because no event is passed; with -1, -1 GTK takes the pointer's
    // current position as the start.
    GdkDragContext* context = gtk_drag_begin_with_coordinates(window, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
    // targets() hands over a new list and starting the drag doesn't take that reference, so it is
    // released here.
    gtk_target_list_unref(targets);
    source->watch_for_lost_release(context, gtk_widget_get_window(window));
    return context;
  }

  // Over the peer, once the peer has answered the drag's position (a release before that
  // would find no action to drop with).
  void over_peer(Peer& p, GdkDragContext* c) {
    // x 400 lies between the window, which ends at 300, and the peer, which starts at 600. The
    // drag thus leaves its own window before it enters the peer's.
    xdotool("mousemove --sync 400 100");
    pump_until([] { return false; }, std::chrono::seconds(0));
    xdotool("mousemove --sync 700 100");
    over = line(p, "over");
    EXPECT_TRUE(over);
    xdotool("mousemove --sync 710 110");
    EXPECT_TRUE(pump_until([&] { return gdk_drag_context_get_selected_action(c) != 0; }));
  }
  // Pressed on the window, dragged, and let go over the peer.
  GdkDragContext* drag_onto_peer(Peer& p, SharedFiles files) {
    // The press comes before begin(), inside the 300 by 300 window. A drag begun with the button
    // up would be cancelled as a lost release.
    xdotool("mousemove --sync 150 150 mousedown 1");
    GdkDragContext* c = begin(std::move(files));
    EXPECT_TRUE(c);
    if (!c) return c;
    over_peer(p, c);
    xdotool("mouseup 1");
    return c;
  }

  // A held request runs a nested main loop under the handler, so the test's own waits do
  // not come back until it ends: a timer inside the loop sees the hold and acts on it.
  struct WhileHeld {
    std::function<void()> act;
    bool seen = false;
  };
  // The timer keeps a plain pointer to `w`, which therefore has to outlive it. It removes itself
  // once it has seen a hold, so tests remove it by hand only when `seen` is still false; its id is
  // no longer valid after that.
  guint when_held(WhileHeld& w) {
    return g_timeout_add(
        20,
        [](gpointer d) -> gboolean {
          auto* w = static_cast<WhileHeld*>(d);
          if (!holding_any()) return G_SOURCE_CONTINUE;
          w->seen = true;
          if (w->act) w->act();
          return G_SOURCE_REMOVE;
        },
        &w);
  }

  fs::path made(const std::string& name) {
    fs::path p = dir / name;
    larkspool::write_file_atomic(p, "made");
    return p;
  }
  // Does no percent-encoding, so it suits only names that need none; a name with a space has its
  // URI written out in the test.
  static std::string uri(const fs::path& p) { return "file://" + p.string(); }
  // After a timeout the failure is recorded and a default Outcome is returned, so the test's later
  // checks still run.
  Outcome outcome() {
    EXPECT_TRUE(pump_until([&] { return events.ended().has_value(); }));
    return events.ended().value_or(Outcome{});
  }
};

TEST_F(Drag, MadeFilesGoToAGtk3ReceiverNamedFromItsEntry) {
  fs::create_directories(dir / "system/applications");
  // The entry has no StartupWMClass, so the name is found through the file: "org.kde.dolphin" ends
  // with ".dolphin". The folder "system" comes first in XDG_DATA_DIRS.
  larkspool::write_file_atomic(dir / "system/applications/org.kde.dolphin.desktop", "[Desktop Entry]\nName=Dolphin\n");
  auto p = peer({"--gtk", "3", "--class", "dolphin"});
  fs::path a = made("a.mp4"), b = made("b b.mp4");
  drag_onto_peer(*p, files_of({std::make_shared<SetProvider>(Ready{a}), std::make_shared<SetProvider>(Ready{b})}));
  ASSERT_TRUE(over);
  auto offered = (*over)["targets"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "text/uri-list"), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), "application/x-kde-ark-dndextract-service"), offered.end());
  auto got = line(*p, "uris");
  ASSERT_TRUE(got);
  // Both the order of the files and the encoding of the space as %20 are checked.
  EXPECT_EQ((*got)["uris"], Json({uri(a), "file://" + (dir / "b%20b.mp4").string()}));
  Outcome o = outcome();
  EXPECT_EQ(o.ending, Ending::Elsewhere);
  EXPECT_TRUE(o.delivered);
  EXPECT_TRUE(o.made);
  EXPECT_FALSE(o.copied);
  EXPECT_EQ(o.receiver, "Dolphin");
  EXPECT_EQ(events.drops(), 1);
}

TEST_F(Drag, AFileBeingMadeIsHeldForAGtk4ReceiverAndGoesOnceMade) {
  auto p = peer({"--gtk", "4"});
  auto file = std::make_shared<SetProvider>(Pending{});
  fs::path a = made("late.mp4");
  // The file becomes ready only from inside the hold, so a list with its URI shows that the held
  // request itself was answered after the change.
  WhileHeld held{[&] { file->set(Ready{a}); }};
  guint timer = when_held(held);
  drag_onto_peer(*p, files_of({file}));
  auto got = line(*p, "uris");
  if (!held.seen) g_source_remove(timer);
  EXPECT_TRUE(held.seen) << "the receiver's request was held";
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["uris"], Json({uri(a)}));
  Outcome o = outcome();
  EXPECT_TRUE(o.delivered);
  EXPECT_FALSE(holding_any());
}

TEST_F(Drag, AQtReceiverIsAnsweredAtOnceWithNoFiles) {
  auto p = peer({"--gtk", "3", "--qt"});
  auto file = std::make_shared<SetProvider>(Pending{});
  drag_onto_peer(*p, files_of({file}));
  auto got = line(*p, "uris");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["uris"], Json::array());
  EXPECT_LT((*got)["after"].get<double>(), 25.0) << "not held until the receiver gave up";
  Outcome o = outcome();
  // The ending tells where the drop went, not whether files arrived: it is Elsewhere although
  // `delivered` is false.
  EXPECT_EQ(o.ending, Ending::Elsewhere);
  EXPECT_FALSE(o.delivered);
  EXPECT_FALSE(o.made);
  // No receiver waits here, so the provider must not be told that one does.
  EXPECT_EQ(file->makings.load(), 0);
}

TEST_F(Drag, AReceiverTheCheckRefusesGetsAnEmptyList) {
  auto p = peer({"--gtk", "3", "--class", "resolve"});
  // Filled by the check through a reference, so the drag has to end within this test; outcome()
  // waits for that at the end.
  std::optional<ReceiverInfo> asked;
  fs::path a = made("a.mp4");
  xdotool("mousemove --sync 150 150 mousedown 1");
  source = nullptr;
  SharedFiles files = files_of({std::make_shared<SetProvider>(Ready{a})});
  // begin() makes the source; the check goes in before the pointer reaches the peer.
  GdkDragContext* c = begin(files);
  source->set_receiver_check([&](const ReceiverInfo& info) {
    asked = info;
    // An absent class compares unequal to the text, so such a receiver would not be refused.
    return info.window_class == "resolve";
  });
  ASSERT_TRUE(c);
  over_peer(*p, c);
  xdotool("mouseup 1");
  auto got = line(*p, "uris");
  ASSERT_TRUE(got);
  // The file is ready, so the empty list comes from the refusal and not from a file still being
  // made.
  EXPECT_EQ((*got)["uris"], Json::array());
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->executable.has_value()) << "the peer's process, from its window";
  Outcome o = outcome();
  EXPECT_FALSE(o.delivered);
}

TEST_F(Drag, EscapeCallsTheDragOff) {
  auto p = peer({"--gtk", "3"});
  xdotool("mousemove --sync 150 150 mousedown 1");
  GdkDragContext* c = begin(files_of({std::make_shared<SetProvider>(Ready{made("a.mp4")})}));
  ASSERT_TRUE(c);
  over_peer(*p, c);
  xdotool("key Escape");
  Outcome o = outcome();
  // The button is let go only after the outcome is in; a release before Escape would have been a
  // drop on the peer.
  xdotool("mouseup 1");
  EXPECT_EQ(o.ending, Ending::CalledOff);
  EXPECT_FALSE(o.delivered);
  EXPECT_EQ(o.receiver, std::nullopt);
}

TEST_F(Drag, ADragWhoseButtonWasAlreadyUpIsEndedAfterItsTimeOut) {
  DragLimits limits;
  limits.lost_release = std::chrono::milliseconds(500);
  // No press is made, so the button is up from the drag's first moment. The shortened limit of 500
  // ms replaces the default of two seconds.
  xdotool("mousemove --sync 150 150");
  ASSERT_TRUE(begin(files_of({std::make_shared<SetProvider>(Ready{made("a.mp4")})}), limits));
  Outcome o = outcome();
  // The cancelling done by the time-out counts as Nowhere; CalledOff is kept for the user's own,
  // as with Escape.
  EXPECT_EQ(o.ending, Ending::Nowhere);
  EXPECT_FALSE(o.delivered);
}

TEST_F(Drag, AHeldRequestIsGivenUpAtTheHoldLimit) {
  auto p = peer({"--gtk", "4"});
  auto file = std::make_shared<SetProvider>(Pending{});
  DragLimits limits;
  limits.hold_limit = std::chrono::seconds(1);
  xdotool("mousemove --sync 150 150 mousedown 1");
  // Has no action, so the file stays pending and only the limit of one second can end the hold.
  WhileHeld held;
  // Set before the drag starts, because a GTK 4 receiver's request may be held even before the
  // drop.
  guint timer = when_held(held);
  GdkDragContext* c = begin(files_of({file}), limits);
  ASSERT_TRUE(c);
  over_peer(*p, c);
  xdotool("mouseup 1");
  // The hold gives up after its second: the drag then ends with nothing handed over.
  Outcome o = outcome();
  if (!held.seen) g_source_remove(timer);
  EXPECT_TRUE(held.seen);
  EXPECT_FALSE(holding_any());
  EXPECT_FALSE(o.delivered);
}

// The targets offered change with the session: GTK adds the document portal's two when the
// portal is on the bus.
TEST_F(Drag, TheTargetsAreTheUriListsAndTheArchiveManagersWithOrWithoutThePortal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child portal;
  // The environment variable chooses which of the two sessions this run checks.
  const bool with_portal = std::getenv("LARKSPOOL_TEST_PORTAL") != nullptr;
  if (with_portal) {
    ASSERT_TRUE(portal.start({"/usr/bin/python3", "-c",
                              "from gi.repository import Gio, GLib\n"
                              "Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Documents', 0, None, "
                              "lambda *a: print('owned', flush=True), None)\nGLib.MainLoop().run()\n"},
                             fds[1]));
    close(fds[1]);
    // Waits until the stand-alone script owns the portal's name on the bus, since GTK looks for
    // that name when the URI targets are added.
    ASSERT_EQ(read_line(fds[0]), "owned");
  } else {
    close(fds[1]);
  }
  close(fds[0]);
  auto s = DragSource::create(files_of({}), events.callback());
  ASSERT_TRUE(s->has_extraction_service());
  GtkTargetList* list = s->targets();
  gint n = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &n);
  std::vector<std::pair<std::string, guint>> got;
  // The names are copied into strings, so they outlast the table freed below.
  for (gint i = 0; i < n; ++i) got.emplace_back(entries[i].target, entries[i].info);
  gtk_target_table_free(entries, n);
  gtk_target_list_unref(list);
  std::vector<std::pair<std::string, guint>> want{{"text/uri-list", 0}};
  if (with_portal) {
    want.emplace_back("application/vnd.portal.filetransfer", 0);
    want.emplace_back("application/vnd.portal.files", 0);
  }
  want.emplace_back("application/x-kde-ark-dndextract-service", 1);
  want.emplace_back("application/x-kde-ark-dndextract-path", 2);
  // Compares the order as well as the names and info numbers: the URI targets come before the
  // archive manager's.
  EXPECT_EQ(got, want);
  // This source was never dragged, so no drag-end will let go of its extraction service.
  s->release();
}

}  // namespace
}  // namespace larkspool::dragndrop::testing
