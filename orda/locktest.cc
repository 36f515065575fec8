// locktest: whether region locks on a directory work. Alone it proves only
// that this machine's own locks exclude each other; that a share passes
// locks between machines takes two parties: a holder (--hold) on one
// machine and a probe (--probe) on another.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "orda/commands.h"
#include "orda/store_path.h"

namespace orda_tool {

namespace {

// The scratch file and the byte of it that is locked.
constexpr char kLockFile[] = "LOCKTEST.TMP";
constexpr uint32_t kStart = 0;
constexpr uint32_t kLength = 1;

// The constructor opens nothing. Every handle that open() returns belongs to this object, so
// callers never close one, and the handles stay open until cmd_locktest returns.
class LockFile {
 public:
  explicit LockFile(const std::string& dir) : dos_path_(dir + kLockFile) {
    // host_ serves only the messages, while opening and deleting go by dos_path_. A path with no
    // host form therefore still gets a printable name here, and the real error shows when open()
    // fails.
    std::string error;
    if (!host_path(dos_path_, &host_, &error)) host_ = shown_path(dos_path_);
  }
  ~LockFile() {
    // The handles go first, so that the file is no longer open here when it is deleted.
    for (int h : handles_) dos::close(h);
    if (made_) dos::unlink(dos_path_.c_str());
  }

  const std::string& host() const { return host_; }
  // The file's one open handle more: the file made when missing and
  // `make`. -1, with the DOS error left, when it cannot be opened.
  int open(bool make) {
    int h = dos::open(dos_path_.c_str(), dos::kOpenReadWrite | dos::kDenyNone);
    // Only a missing file leads to creation. Any other error, such as a refused open, goes back to
    // the caller with last_error intact.
    if (h < 0 && make && dos::last_error() == dos::kErrFileNotFound) {
      h = dos::create_new(dos_path_.c_str());
      // Set only when this object created the file, so a scratch file that was there before, such
      // as one left by hold(), survives the destructor.
      made_ = h >= 0;
      // Another program made it meanwhile.
      if (h < 0 && dos::last_error() == dos::kErrFileExists)
        h = dos::open(dos_path_.c_str(), dos::kOpenReadWrite | dos::kDenyNone);
    }
    if (h >= 0) handles_.push_back(h);
    return h;
  }
  // Leaves a file made here in place, for the probes that come after.
  void keep() { made_ = false; }

 private:
  std::string dos_path_, host_;
  std::vector<int> handles_;
  bool made_ = false;
};

// 0 granted, else the DOS error (kErrLockViolation: held elsewhere).
uint16_t try_lock(int handle) { return dos::lock(handle, kStart, kLength, 0) == 0 ? 0 : dos::last_error(); }

std::string probe_hint(const std::string& dir) {
  return "run `orda locktest " + dir + " --hold 30` on one machine and `orda locktest " + dir +
         " --probe` on another while it holds";
}

// Plays both parties through two separate opens of one file: the first takes the lock, the second
// must be refused and must see it as held, and after the release the second must get it. The steps
// build on each other, so the first one that fails ends the test.
int this_machine(Invocation& call, LockFile& file) {
  const std::string& dir = call.args[0];
  const int first = file.open(true);
  // Skipped when the first open failed, so that last_error still describes that failure in the
  // message below.
  const int second = first < 0 ? -1 : file.open(false);
  if (first < 0 || second < 0) return call.failure("cannot open " + file.host() + ": " + dos::reason(dos::last_error()));
  if (uint16_t err = try_lock(first); err != 0) {
    // Nothing in this process holds the byte yet, so a violation here comes from outside and says
    // nothing about whether locks work.
    if (err == dos::kErrLockViolation)
      return call.failure(file.host() + " is locked by another program (is a holder running?)");
    return call.failure("cannot lock " + file.host() + ": " + dos::reason(err));
  }
  const uint16_t second_err = try_lock(second);
  if (second_err == 0)
    return call.failure("a second open file was granted the lock the first holds on " + file.host() +
                        ": region locks on " + dir + " do not work");
  // Only a lock violation proves exclusion; another error means the attempt itself failed.
  if (second_err != dos::kErrLockViolation)
    return call.failure("cannot lock " + file.host() + " a second time: " + dos::reason(second_err));
  if (dos::held_elsewhere(second, kStart, kLength) != 1)
    return call.failure("the lock held on " + file.host() + " is not seen through a second open file");
  // The last argument selects the action: 0 locks, as in try_lock, and 1 unlocks the same range.
  if (dos::lock(first, kStart, kLength, 1) != 0)
    return call.failure("cannot unlock " + file.host() + ": " + dos::reason(dos::last_error()));
  if (uint16_t err = try_lock(second); err != 0)
    return call.failure("the released lock on " + file.host() + " is still refused: " + dos::reason(err));
  dos::lock(second, kStart, kLength, 1);
  call.out << "Region locks on " << dir << " work on this machine: a lock held through one open file\n"
           << "refuses another's, is seen by it, and is granted once released.\n"
           << "That says nothing about other machines sharing " << dir << ": " << probe_hint(dir) << ".\n";
  return kExitOk;
}

// Takes the lock, sleeps with the handle open, then unlocks explicitly so that the closing message
// is true when it is printed.
int hold(Invocation& call, LockFile& file, uint32_t seconds) {
  const std::string& dir = call.args[0];
  const int h = file.open(true);
  if (h < 0) return call.failure("cannot open " + file.host() + ": " + dos::reason(dos::last_error()));
  // Comes before the lock attempt, so the file also stays when that attempt fails. probe() never
  // creates it and depends on finding it.
  file.keep();
  if (uint16_t err = try_lock(h); err != 0) {
    if (err == dos::kErrLockViolation) return call.failure(file.host() + " is locked by another program already");
    return call.failure("cannot lock " + file.host() + ": " + dos::reason(err));
  }
  call.out << "Holding the lock on " << file.host() << " for " << seconds << " seconds.\n"
           << "Run `orda locktest " << dir << " --probe` on another machine now: it must be refused.\n";
  // Without the flush the invitation to probe could sit in the output buffer until the lock is
  // already gone.
  call.out.flush();
  clk::sleep_s(seconds);
  dos::lock(h, kStart, kLength, 1);
  call.out << "Released the lock: a probe now must be granted.\n";
  return kExitOk;
}

// The exit code follows the purpose of the test: being refused is success, being granted is
// failure.
int probe(Invocation& call, LockFile& file) {
  const std::string& dir = call.args[0];
  // Creating the file here would hide that no holder has run on this directory, since a new file's
  // lock would simply be granted.
  const int h = file.open(false);
  if (h < 0) {
    if (dos::last_error() == dos::kErrFileNotFound)
      return call.failure(file.host() + " does not exist: start `orda locktest " + dir +
                          " --hold 30` on another machine first");
    return call.failure("cannot open " + file.host() + ": " + dos::reason(dos::last_error()));
  }
  const uint16_t err = try_lock(h);
  if (err == dos::kErrLockViolation) {
    call.out << "Refused: the lock held on " << file.host() << " elsewhere is honoured here.\n";
    return kExitOk;
  }
  if (err != 0) return call.failure("cannot lock " + file.host() + ": " + dos::reason(err));
  // Given back at once, so that this probe does not itself refuse a holder or another probe.
  dos::lock(h, kStart, kLength, 1);
  return call.failure("granted: nothing holds the lock on " + file.host() +
                      " that this machine can see. Either no holder runs now, or locks do not pass between "
                      "its machine and this one");
}

}  // namespace

int cmd_locktest(Invocation& call) {
  const std::string* hold_text = call.value("hold");
  uint32_t seconds = 0;
  // Arguments are checked before LockFile exists, so a usage error touches no file. Both "0" and
  // "86401" are refused.
  if (hold_text != nullptr && !parse_number(*hold_text, 1, 86400, &seconds))
    return call.usage_error("--hold must be a number of seconds from 1 to 86400");
  if (hold_text != nullptr && call.flag("probe")) return call.usage_error("--hold and --probe exclude each other");
  LockFile file(call.directory());
  if (hold_text != nullptr) return hold(call, file, seconds);
  if (call.flag("probe")) return probe(call, file);
  return this_machine(call, file);
}

}  // namespace orda_tool
