#pragma once
// Requests whose answers are recorded, for tests of whatever answers them: how many answers
// came, the last one, and the thread that gave it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/app.h"

namespace larkspool::shell::testing {

struct Recorded {
  std::mutex mutex;
  std::condition_variable changed;
  int answers = 0;
  int status = 0;
  std::string type, body;
  std::thread::id thread;

  // Until the first answer, or false after a generous limit.
  bool wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return answers > 0; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return answers;
  }
};

inline std::shared_ptr<Responder> recording_responder(std::string command, std::shared_ptr<Recorded> r) {
  return std::make_shared<Responder>(std::move(command), [r](int s, std::string t, std::string b) {
    std::lock_guard lock(r->mutex);
    ++r->answers;
    r->status = s;
    r->type = std::move(t);
    r->body = std::move(b);
    r->thread = std::this_thread::get_id();
    r->changed.notify_all();
  });
}

inline InvokeRequest recorded_request(std::string command, std::shared_ptr<Recorded> r, Json args = Json::object()) {
  InvokeRequest req;
  req.command = command;
  req.args = std::move(args);
  req.responder = recording_responder(std::move(command), std::move(r));
  return req;
}

}  // namespace larkspool::shell::testing
