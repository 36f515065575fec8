// Reading directories ahead: while the main thread adds the files of one
// directory of the list, worker threads take the directory searches of the
// next few, which the directory cache then loads as they are. The adds,
// their order and all output stay exactly those of a run without workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"
#include "platform/mutex.h"
#include "tallydex/dirtable.h"

namespace tallydex {

// The workers a pass over the directory list may use: one fewer than the
// cores the process may use (none on one core), at most three.
size_t read_ahead_workers();

// One pass over the directory list. The main thread plans each search (a
// DOS service) and hands it to the workers, which read the directory from
// `host` alone and touch no state of the DOS services.
class ReadAhead {
 public:
  // Starts up to `workers` workers for the entries from `first` on
  // (CD-ROM entries left out in CD mode); none when the host cannot serve
  // several threads (the fault double of the tests) or no thread can be
  // started. The files the run writes lie in `db_dir` (a DOS directory
  // ending in a backslash), so that directory is searched in-line.
  ReadAhead(dos::host::Host& host, const FD_ENTRY* first, const char* db_dir, bool cd_mode,
            size_t workers);
  // Stops and joins the workers and drops what they read.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The directory search of the entry's directory, taken ahead, when there
  // is one for the path the entry names now; nullptr when the search is to
  // be made in-line. Called for entries in list order, from the thread that
  // made the object; it also hands the searches of the next directories to
  // the workers.
  std::unique_ptr<dos::SearchSnapshot> take(const FD_ENTRY* entry) EXCLUDES(mutex_);
  size_t workers() const { return workers_.size(); }

 private:
  // A planned search. Its fields are read and written with mutex_ held
  // only; a worker that takes it holds the snapshot alone meanwhile.
  struct Job {
    const FD_ENTRY* entry = nullptr;
    std::string pattern;
    bool in_line = false;  // the directory the databases are written to
    enum { PLANNED, TAKING, READY } state = PLANNED;
    std::unique_ptr<dos::SearchSnapshot> snap;
  };

  void work() EXCLUDES(mutex_);
  // Reads the job's directory with the mutex given up meanwhile; the job
  // is ready on return.
  void take_job(Job* job) REQUIRES(mutex_);
  // Plans searches until the window is full or the list ends.
  void top_up() EXCLUDES(mutex_);
  void stop() EXCLUDES(mutex_);

  dos::host::Host& host_;
  const bool cd_mode_;

  threads::Mutex mutex_;
  std::condition_variable work_;  // a job was planned, or the workers are to stop
  std::condition_variable done_;  // a job is ready
  std::deque<std::unique_ptr<Job>> jobs_ GUARDED_BY(mutex_);  // in list order
  size_t held_ GUARDED_BY(mutex_) = 0;  // records of ready jobs
  bool stopping_ GUARDED_BY(mutex_) = false;

  // The main thread's alone: the workers never see them.
  std::vector<std::thread> workers_;
  size_t window_ = 0;  // jobs planned ahead at most
  const FD_ENTRY* next_plan_ = nullptr;  // the first entry not planned yet
  bool db_dir_known_ = false;
  uint64_t db_dev_ = 0, db_ino_ = 0;
};

}  // namespace tallydex
