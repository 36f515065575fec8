// batch: one command a line on one open store, one status line each: the
// store's code, and after a refusal that was not for a missing or duplicate
// key a blank and a word saying why ("-1 disk-full"), which standard error
// explains once per word; such a refusal makes the run exit 3.
//
// The lines run in groups. On an unshared store a group's writes are held in
// memory (defer_writes); a shared store's go to the files at once, for
// the other programs to see. Either way a group's status lines are printed
// only once commit_store has written its changes and put them on the disk,
// so a printed status means the change outlives a power cut, and the
// group shares the cost of that. A group ends when
// the input holds no further complete line without waiting, or after
// kGroupOps lines, and its lines then leave the process: a program that
// writes a command and waits for the reply gets it.
#include <algorithm>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hex.h"
#include "orda/commands.h"
#include "catalogue/cp437.h"
#include "orda/session.h"
#include "orda/store_path.h"

using namespace orda;
using namespace catalogue;

namespace orda_tool {

namespace {

// The most lines in one group: enough to spread each flush's costs thin,
// few enough that a group's held data stays small.
constexpr unsigned kGroupOps = 1000;

// The input's lines, and whether the next one can be had without waiting.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in.rdbuf()) {}

  // The next line without its newline; false at the end of the input.
  bool next(std::string* line) {
    while (!ready()) {
      // Waits for one character; ready() then takes what else has come.
      const auto c = in_->sbumpc();
      if (std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())) {
        at_end_ = true;
      } else {
        text_ += std::istream::traits_type::to_char_type(c);
      }
    }
    size_t end = text_.find('\n', scanned_);
    if (end == std::string::npos) {
      // The last line, without a newline, or none.
      if (pos_ == text_.size()) return false;
      end = text_.size();
    }
    line->assign(text_, pos_, end - pos_);
    pos_ = scanned_ = end < text_.size() ? end + 1 : end;
    return true;
  }

  // True when next() returns without waiting for input.
  bool ready() {
    while (!at_end_ && text_.find('\n', scanned_) == std::string::npos) {
      scanned_ = text_.size();
      if (!take_waiting()) return false;
    }
    return true;
  }

 private:
  // Takes one block of what the input holds without waiting; false when it
  // holds nothing now.
  bool take_waiting() {
    const std::streamsize waiting = in_->in_avail();
    if (waiting < 0) at_end_ = true;
    if (waiting <= 0) return false;
    // Lines already returned are dropped once they are most of the text.
    if (pos_ > text_.size() / 2) {
      text_.erase(0, pos_);
      scanned_ -= pos_;
      pos_ = 0;
    }
    const size_t had = text_.size();
    const std::streamsize block = waiting < kBlock ? waiting : kBlock;
    text_.resize(had + static_cast<size_t>(block));
    const std::streamsize got = in_->sgetn(&text_[had], block);
    text_.resize(had + static_cast<size_t>(got > 0 ? got : 0));
    if (got <= 0) at_end_ = true;
    return got > 0;
  }

  static constexpr std::streamsize kBlock = 1 << 16;
  std::streambuf* in_;
  std::string text_;     // read, and not yet all returned
  size_t pos_ = 0;       // the next line's start in text_
  size_t scanned_ = 0;   // no newline between pos_ and this
  bool at_end_ = false;
};

// Takes the next word (up to white space, as a stream reads it) off the
// front of text; empty when there is none.
std::string_view next_word(std::string_view* text) {
  static constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t start = text->find_first_not_of(kSpace);
  if (start == std::string_view::npos) {
    *text = {};
    return {};
  }
  const size_t end = std::min(text->find_first_of(kSpace, start), text->size());
  const std::string_view word = text->substr(start, end - start);
  text->remove_prefix(end);
  return word;
}

// The refusals of a run that were not for a missing or duplicate key: each
// kind (reason word) is explained once on standard error, at its first
// line, and any of them makes the run fail.
class Failures {
 public:
  explicit Failures(std::ostream& err) : err_(err) {}
  // Line number's command failed: why, as "cannot VERB HOST: reason".
  void failed(unsigned number, const char* word, const std::string& why) {
    any_ = true;
    note(number, word, why);
  }
  // A problem on standard error that did not fail the command.
  void note(unsigned number, const std::string& kind, const std::string& why) {
    if (std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end()) return;
    kinds_.push_back(kind);
    err_ << "orda: line " << number << ": " << why << '\n';
  }
  bool any() const { return any_; }

 private:
  std::ostream& err_;
  std::vector<std::string> kinds_;
  bool any_ = false;
};

// Appends line number's status: the store's code and, for a refusal that
// was not for a missing or duplicate key, a blank and the reason word.
void status_line(Session& s, unsigned number, int16_t status, const char* verb, std::string* out,
                 Failures* failures) {
  *out += std::to_string(status);
  const char* word = status == ORDA_FAIL ? failure_word(s.fcb()) : nullptr;
  if (word != nullptr) {
    *out += ' ';
    *out += word;
    failures->failed(number, word, s.failure(verb));
  }
}

// Runs one line, appending its status line to out; false, with a message,
// when it is not a command. *writes tells whether it is one that changes
// the store.
bool run_line(Session& s, unsigned number, std::string_view line, std::string* out, bool* writes,
              Failures* failures, std::string* error) {
  // A key is typed as everywhere in the tool: a byte raw, as its CP437
  // character in UTF-8, or as \xHH.
  const std::string verb(next_word(&line)), key(cp437_bytes(std::string(next_word(&line))));
  *writes = verb != "get";
  if (verb == "reorg") {
    if (!key.empty()) {
      *error = "reorg takes no argument";
      return false;
    }
    // A rebuild that kept the old index still answers 0; its line says why
    // after the code all the same.
    const int16_t status = ORDA(ORDA_OP_REORG, s.fcb());
    const uint16_t swap_error = s.fcb()->swap_error;
    if (status == ORDA_OK && swap_error != 0) {
      *out += "0 ";
      *out += swap_word(swap_error);
      failures->failed(number, swap_word(swap_error),
                       "cannot rebuild the index of " + s.host_name() + ": " + swap_reason(swap_error) +
                           "; the old index is kept");
    } else {
      status_line(s, number, status, "rebuild the index of", out, failures);
    }
    *out += '\n';
    return true;
  }
  if (key.empty()) {
    *error = verb + " needs a key";
    return false;
  }
  const std::string rest(line);
  if (verb == "add" || verb == "add3") {
    if (!prepare_add(s, key, rest, nullptr, error)) return false;
    const std::string mismatch = key_mismatch(s, key, nullptr);
    if (!mismatch.empty()) {
      *out += std::to_string(ORDA_FAIL) + " key-mismatch\n";
      failures->failed(number, "key-mismatch", "refused: " + mismatch);
      return true;
    }
    status_line(s, number, ORDA(verb == "add" ? ORDA_OP_ADD : ORDA_OP_ADD_SCAN, s.fcb()), "add to", out, failures);
    *out += '\n';
    // The add itself stands; only the index stays at its size.
    if (s.fcb()->swap_error != 0) {
      failures->note(number, "grow",
                     "cannot grow the index of " + s.host_name() + ": " + swap_reason(s.fcb()->swap_error) +
                         "; the old index is kept");
    }
    return true;
  }
  int16_t op;
  const char* doing;
  if (verb == "get") {
    op = ORDA_OP_READ;
    doing = "read from";
  } else if (verb == "delete") {
    op = ORDA_OP_DELETE;
    doing = "delete from";
  } else if (verb == "undelete") {
    op = ORDA_OP_UNDELETE;
    doing = "undelete in";
  } else {
    *error = "unknown command " + verb;
    return false;
  }
  if (rest.find_first_not_of(" \t") != std::string::npos) {
    *error = verb + " takes one key";
    return false;
  }
  if (!s.set_key(key)) {
    *error = "key longer than 79 characters";
    return false;
  }
  int16_t status = ORDA(op, s.fcb());
  status_line(s, number, status, doing, out, failures);
  if (op == ORDA_OP_READ && status >= 0) *out += ' ' + to_hex(s.record_buffer(), static_cast<size_t>(s.rec_len()));
  *out += '\n';
  return true;
}

}  // namespace

int cmd_batch(Invocation& call) {
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  // Held writes are only a saving: a store that refuses them writes at once.
  if (call.switches.batch_holds_writes && !call.options.lan) defer_writes(s->fcb());

  LineReader input(call.in);
  Failures failures(call.err);
  std::string line, error, held;
  // The group: how many lines it ran, the last of them, and where the first
  // changing line's status starts in held (and that line's number).
  unsigned ops = 0, last_run = 0, first_write_line = 0;
  size_t first_write_at = std::string::npos;

  // Ends the group: a group that changed the store commits it first. When
  // that fails, nothing from the group's first changing line on is
  // printed: its status and the later ones (which saw its changes) are not
  // known to be true.
  auto end_group = [&]() {
    const bool written = first_write_at == std::string::npos || commit_store(s->fcb()) == ORDA_OK;
    call.out << (written ? held : held.substr(0, first_write_at));
    call.out.flush();
    if (!written) {
      return call.failure("lines " + std::to_string(first_write_line) + " to " + std::to_string(last_run) +
                          " unconfirmed: " + s->failure("write"));
    }
    held.clear();
    ops = 0;
    first_write_at = std::string::npos;
    // A reader that went away (or a full disk) ends the run.
    return call.out ? int(kExitOk) : int(kExitFailure);
  };

  for (unsigned number = 1; input.next(&line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) {
      bool writes = false;
      const size_t before = held.size();
      if (!run_line(*s, number, line, &held, &writes, &failures, &error)) {
        if (int code = end_group(); code != kExitOk) return code;
        return call.failure("line " + std::to_string(number) + ": " + error);
      }
      if (writes && first_write_at == std::string::npos) {
        first_write_at = before;
        first_write_line = number;
      }
      last_run = number;
      ++ops;
    }
    if (ops >= kGroupOps || !input.ready()) {
      if (int code = end_group(); code != kExitOk) return code;
    }
  }
  if (int code = end_group(); code != kExitOk) return code;
  return failures.any() ? int(kExitFailure) : int(kExitOk);
}

}  // namespace orda_tool
