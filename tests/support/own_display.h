#pragma once
// An X server (Xvfb) and a session bus of the test's own, so tests that drive windows or
// talk D-Bus never meet another test's. Both go when the object does. A test that uses
// them sets DISPLAY and DBUS_SESSION_BUS_ADDRESS (`use`) before GTK or GDBus first look.
#include <sys/types.h>

#include <string>

namespace larkspool::testing {

class OwnDisplay {
public:
  OwnDisplay() = default;
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  ~OwnDisplay();
  // Starts the server with one screen of that size ("1280x800x24"); false when there is no
  // Xvfb here or it did not come up.
  bool start(const std::string& screen);
  const std::string& name() const { return name_; }  // ":N"
  void use() const;                                  // DISPLAY

private:
  pid_t pid_ = -1;
  std::string name_;
};

class OwnBus {
public:
  OwnBus() = default;
  OwnBus(const OwnBus&) = delete;
  OwnBus& operator=(const OwnBus&) = delete;
  ~OwnBus();
  bool start();  // false when there is no dbus-daemon here or it did not come up
  const std::string& address() const { return address_; }
  void use() const;  // DBUS_SESSION_BUS_ADDRESS

private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace larkspool::testing
