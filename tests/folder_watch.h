// Waiting for a step of a running program that shows in a folder: the file
// system's own notices of every change there (inotify) wake the wait, so
// that no clock decides when the step has come.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace tobrevin {

// Notices of the changes in one folder, from its making on: files made,
// opened, written, closed, renamed or removed there.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Waits until `reached()` holds: it is asked now and after each change.
  // False when `missed()` holds first (such as: the program it waits on
  // has ended without reaching it), asked at the same moments and whenever
  // wake() is called, or when the folder has not changed for a minute,
  // which stands for a program that hangs.
  bool wait_until(const std::function<bool()>& reached, const std::function<bool()>& missed);

  // Makes a wait ask again; for the thread that runs the program.
  void wake();

  // Whether `name`, in the folder, was opened by anyone since the watch
  // began, as far as the notices read by a wait tell.
  bool opened(const std::string& name) const { return opened_.count(name) > 0; }

 private:
  int notices_ = -1;  // the inotify descriptor
  int wakes_ = -1;    // an eventfd written by wake()
  std::set<std::string> opened_;
};

// Whether some process holds a lock on the file at `path` by flock.
bool flock_held(const std::string& path);

}  // namespace tobrevin
