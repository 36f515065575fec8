// orda: the command-line tool for record stores.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "orda/command.h"

namespace {

// Standard output through a buffer of our own, which keeps the reason of the
// first write that failed: output that did not reach its file is a failure,
// whatever the command found.
class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() { setp(buf_, buf_ + sizeof buf_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* p = pbase();
    while (p < pptr() && error_ == 0) {
      ssize_t n = ::write(STDOUT_FILENO, p, static_cast<size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        break;
      }
      p += n;
    }
    setp(buf_, buf_ + sizeof buf_);
    return error_ == 0;
  }

  char buf_[1 << 16];
  int error_ = 0;
};

// Standard input through a buffer of our own, which can tell whether input
// is waiting without waiting for it (batch ends a group of lines there).
class InputBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, buf_, sizeof buf_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }
  // 1 when a read returns at once (data or the end), 0 when it would wait.
  std::streamsize showmanyc() override {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? 1 : 0;
  }

 private:
  char buf_[1 << 16];
};

}  // namespace

int main(int argc, char** argv) {
  InputBuffer input;
  std::istream in(&input);
  OutputBuffer buffer;
  std::ostream out(&buffer);
  int code = orda_tool::run_orda(argc, argv, in, out, std::cerr);
  out.flush();
  if (buffer.error() != 0) {
    std::cerr << "orda: cannot write standard output: " << std::strerror(buffer.error()) << '\n';
    return orda_tool::kExitFailure;
  }
  return code;
}
