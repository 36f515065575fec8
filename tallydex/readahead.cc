#include "tallydex/readahead.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "store/orda.h"

namespace {

// Directories planned ahead of the one being added, and the records that
// searches taken but not yet used may hold before workers wait: the bound
// on what reading ahead costs in memory.
constexpr size_t kMaxWorkers = 3;
constexpr size_t kRecordBudget = 32768;

struct Job {
  const FD_ENTRY* entry = nullptr;
  std::string pattern;
  bool in_line = false;  // the directory the databases are written to
  enum { PLANNED, TAKING, READY } state = PLANNED;
  std::unique_ptr<dos::SearchSnapshot> snap;
};

std::mutex g_mutex;
std::condition_variable g_work;  // a job was planned, or the workers are to stop
std::condition_variable g_done;  // a job is ready
std::deque<std::unique_ptr<Job>> g_jobs;  // in list order
std::vector<std::thread> g_workers;
bool g_stopping = false;
size_t g_held = 0;  // records of ready jobs
size_t g_window = 0;
bool g_cd_mode = false;
const FD_ENTRY* g_next_plan = nullptr;  // the first entry not planned yet
bool g_db_dir_known = false;
uint64_t g_db_dev = 0, g_db_ino = 0;

std::string pattern_of(const char* dir) { return std::string(dir) + "*.*"; }

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// Reads the job's directory outside the lock; the lock is held again on
// return and the job is ready.
void take(Job* job, std::unique_lock<std::mutex>& lock) {
  job->state = Job::TAKING;
  lock.unlock();
  dos::take_snapshot(job->snap.get());
  lock.lock();
  job->state = Job::READY;
  g_held += job->snap->found.size();
  g_done.notify_all();
}

void work() {
  std::unique_lock<std::mutex> lock(g_mutex);
  while (!g_stopping) {
    Job* job = nullptr;
    for (size_t i = 0; i < g_jobs.size(); ++i) {
      Job* j = g_jobs[i].get();
      if (j->state != Job::PLANNED || j->in_line) continue;
      // Past the record budget only the job the main thread waits for next
      // is taken.
      if (i == 0 || g_held < kRecordBudget) job = j;
      break;
    }
    if (job == nullptr) {
      g_work.wait(lock);
      continue;
    }
    take(job, lock);
  }
}

// Plans the searches of the entries from g_next_plan on until the window
// holds g_window jobs. Planning resolves paths through the DOS services, so
// it runs here, on the main thread, outside the lock: the workers see a job
// only once it is queued.
void top_up() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_jobs.size() >= g_window) return;
    }
    while (g_next_plan != nullptr && g_cd_mode && g_next_plan->CDROM) g_next_plan = g_next_plan->NEXT;
    if (g_next_plan == nullptr) return;
    auto job = std::make_unique<Job>();
    job->entry = g_next_plan;
    job->pattern = pattern_of(g_next_plan->DIR_PATH);
    job->snap = std::make_unique<dos::SearchSnapshot>();
    dos::plan_snapshot(job->pattern.c_str(), 0, job->snap.get());
    job->in_line = g_db_dir_known && job->snap->resolved && job->snap->dev == g_db_dev &&
                   job->snap->ino == g_db_ino;
    g_next_plan = g_next_plan->NEXT;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_jobs.push_back(std::move(job));
    g_work.notify_one();
  }
}

}  // namespace

int READ_AHEAD_WORKERS() { return static_cast<int>(g_workers.size()); }

void START_READ_AHEAD(bool cd_mode) {
  STOP_READ_AHEAD();
  const int n = cores() - 1;
  if (n <= 0 || !dos::snapshots_thread_safe()) return;
  g_cd_mode = cd_mode;
  g_next_plan = FIRST_FD;
  // The files the run writes while it adds lie in the databases'
  // directory: that one is searched in-line, when its turn comes.
  dos::SearchSnapshot db_dir;
  dos::plan_snapshot(pattern_of(LAN_PATH).c_str(), 0, &db_dir);
  g_db_dir_known = db_dir.resolved;
  g_db_dev = db_dir.dev;
  g_db_ino = db_dir.ino;
  g_stopping = false;
  g_held = 0;
  const size_t workers = std::min(static_cast<size_t>(n), kMaxWorkers);
  for (size_t i = 0; i < workers; ++i) {
    try {
      g_workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  g_window = 4 + 4 * g_workers.size();
}

void STOP_READ_AHEAD() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopping = true;
  }
  g_work.notify_all();
  for (std::thread& t : g_workers) t.join();
  g_workers.clear();
  g_jobs.clear();
  g_held = 0;
  g_window = 0;
  g_next_plan = nullptr;
}

std::unique_ptr<dos::SearchSnapshot> READ_AHEAD_TAKE(const FD_ENTRY* entry) {
  if (g_workers.empty()) return nullptr;
  top_up();
  std::unique_lock<std::mutex> lock(g_mutex);
  while (!g_jobs.empty() && g_jobs.front()->entry != entry) {
    if (g_jobs.front()->state == Job::TAKING) {
      g_done.wait(lock);
      continue;
    }
    if (g_jobs.front()->state == Job::READY) g_held -= g_jobs.front()->snap->found.size();
    g_jobs.pop_front();
  }
  if (g_jobs.empty()) return nullptr;
  Job* job = g_jobs.front().get();
  if (job->state == Job::PLANNED && !job->in_line) {
    // No worker has come to it: the main thread takes it itself.
    take(job, lock);
  }
  while (job->state == Job::TAKING) g_done.wait(lock);
  std::unique_ptr<Job> taken = std::move(g_jobs.front());
  g_jobs.pop_front();
  if (taken->state == Job::READY) g_held -= taken->snap->found.size();
  lock.unlock();
  g_work.notify_all();
  if (taken->in_line || taken->pattern != pattern_of(entry->DIR_PATH)) return nullptr;
  return std::move(taken->snap);
}
