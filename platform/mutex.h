// A mutex the thread-safety analysis knows (the standard library's is not
// annotated), its scoped lock, and waiting on a condition with it held.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace threads {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  // Gives the mutex up until cv is notified (or wakes spuriously) and holds
  // it again on return, as std::condition_variable::wait does.
  void wait(std::condition_variable& cv) REQUIRES(this) {
    std::unique_lock<std::mutex> held(m_, std::adopt_lock);
    cv.wait(held);
    held.release();
  }

 private:
  std::mutex m_;
};

// Holds the mutex for the rest of the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~MutexLock() RELEASE() { m_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

}  // namespace threads
