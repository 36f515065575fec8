#include "tallydex/readahead.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace tallydex {

namespace {

// Directories planned ahead of the one being added, and the records that
// searches taken but not yet used may hold before workers wait: the bound
// on what reading ahead costs in memory.
constexpr size_t kMaxWorkers = 3;
constexpr size_t kRecordBudget = 32768;

std::string pattern_of(const char* dir) { return std::string(dir) + "*.*"; }

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

}  // namespace

size_t read_ahead_workers() {
  const int n = cores() - 1;
  return n <= 0 ? 0 : std::min(static_cast<size_t>(n), kMaxWorkers);
}

ReadAhead::ReadAhead(dos::host::Host& host, const FD_ENTRY* first, const char* db_dir,
                     bool cd_mode, size_t workers)
    : host_(host), cd_mode_(cd_mode), next_plan_(first) {
  if (workers == 0 || !host_.thread_safe()) return;
  dos::SearchSnapshot db;
  dos::plan_snapshot(pattern_of(db_dir).c_str(), 0, &db);
  db_dir_known_ = db.resolved;
  db_dev_ = db.dev;
  db_ino_ = db.ino;
  for (size_t i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back(&ReadAhead::work, this);
    } catch (const std::system_error&) {
      break;
    }
  }
  window_ = 4 + 4 * workers_.size();
}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop() {
  {
    threads::MutexLock lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void ReadAhead::take_job(Job* job) {
  job->state = Job::TAKING;
  std::unique_ptr<dos::SearchSnapshot> snap = std::move(job->snap);
  mutex_.unlock();
  dos::take_snapshot(host_, snap.get());
  mutex_.lock();
  held_ += snap->found.size();
  job->snap = std::move(snap);
  job->state = Job::READY;
  done_.notify_all();
}

void ReadAhead::work() {
  threads::MutexLock lock(mutex_);
  while (!stopping_) {
    Job* job = nullptr;
    for (size_t i = 0; i < jobs_.size(); ++i) {
      Job* j = jobs_[i].get();
      if (j->state != Job::PLANNED || j->in_line) continue;
      // Past the record budget only the job the main thread waits for next
      // is taken.
      if (i == 0 || held_ < kRecordBudget) job = j;
      break;
    }
    if (job == nullptr) {
      mutex_.wait(work_);
      continue;
    }
    take_job(job);
  }
}

// Planning resolves paths through the DOS services, so it runs here, on the
// main thread, outside the lock: the workers see a job only once it is
// queued.
void ReadAhead::top_up() {
  for (;;) {
    {
      threads::MutexLock lock(mutex_);
      if (jobs_.size() >= window_) return;
    }
    while (next_plan_ != nullptr && cd_mode_ && next_plan_->CDROM) next_plan_ = next_plan_->NEXT;
    if (next_plan_ == nullptr) return;
    auto job = std::make_unique<Job>();
    job->entry = next_plan_;
    job->pattern = pattern_of(next_plan_->DIR_PATH);
    job->snap = std::make_unique<dos::SearchSnapshot>();
    dos::plan_snapshot(job->pattern.c_str(), 0, job->snap.get());
    job->in_line = db_dir_known_ && job->snap->resolved && job->snap->dev == db_dev_ &&
                   job->snap->ino == db_ino_;
    next_plan_ = next_plan_->NEXT;
    threads::MutexLock lock(mutex_);
    jobs_.push_back(std::move(job));
    work_.notify_one();
  }
}

std::unique_ptr<dos::SearchSnapshot> ReadAhead::take(const FD_ENTRY* entry) {
  if (workers_.empty()) return nullptr;
  top_up();
  std::unique_ptr<Job> taken;
  {
    threads::MutexLock lock(mutex_);
    while (!jobs_.empty() && jobs_.front()->entry != entry) {
      if (jobs_.front()->state == Job::TAKING) {
        mutex_.wait(done_);
        continue;
      }
      if (jobs_.front()->state == Job::READY) held_ -= jobs_.front()->snap->found.size();
      jobs_.pop_front();
    }
    if (jobs_.empty()) return nullptr;
    Job* job = jobs_.front().get();
    // No worker has come to it: the main thread takes it itself.
    if (job->state == Job::PLANNED && !job->in_line) take_job(job);
    while (job->state == Job::TAKING) mutex_.wait(done_);
    taken = std::move(jobs_.front());
    jobs_.pop_front();
    if (taken->state == Job::READY) held_ -= taken->snap->found.size();
  }
  work_.notify_all();
  // Out of the queue, the job is no worker's any more.
  if (taken->in_line || taken->pattern != pattern_of(entry->DIR_PATH)) return nullptr;
  return std::move(taken->snap);
}

}  // namespace tallydex
