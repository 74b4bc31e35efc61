#pragma once
// Watches a folder for the names created in it, to stop or kill a run of the
// binary at a chosen moment.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "e2e/program_runner.h"

namespace corvane::testing {

// Watches a folder for names created in it (and, with IN_MOVED_TO in `events`,
// for names renamed into it).
class CreationWatch {
 public:
  explicit CreationWatch(const std::filesystem::path& folder, std::uint32_t events = IN_CREATE)
      : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), events) < 0) {
      throw std::runtime_error("inotify failed");
    }
  }
  ~CreationWatch() { ::close(fd_); }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  // Waits until `count` created names have passed `counts`, or the process ends.
  bool wait_for(int count, pid_t pid, const std::function<bool(const std::string&)>& counts) {
    alignas(inotify_event) char buffer[4096];
    while (seen_ < count) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 5) == 0) {
        if (!still_running(pid)) return false;
        continue;
      }
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && counts(event->name)) ++seen_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return true;
  }

 private:
  int fd_;
  int seen_ = 0;
};

}  // namespace corvane::testing
