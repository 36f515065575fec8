#include "platform/pc/line_telnet.h"

#include <utility>

namespace line {
namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                  kSb = 250, kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
constexpr uint8_t kCr = 0x0D, kLf = 0x0A, kNul = 0x00;

// Options we perform ourselves when asked.
bool agree_ours(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}
// Options we let the caller perform. Not echo: with both ends echoing, every
// character the caller types would bounce between them for ever.
bool agree_theirs(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

class TelnetLine : public Line {
 public:
  TelnetLine(std::unique_ptr<Line> inner, bool offer) : inner_(std::move(inner)) {
    if (offer) {
      for (uint8_t option : {kEcho, kSuppressGoAhead}) {
        ours_[option] = true;
        offered_[option] = true;
        command(kWill, option);
      }
    }
  }

  void configure(uint32_t rate, uint8_t lcr) override { inner_->configure(rate, lcr); }
  void send(uint8_t byte) override {
    inner_->send(byte);
    if (byte == kIac) inner_->send(kIac);
  }
  int receive() override;
  bool carrier() override { return inner_->carrier(); }
  void set_dtr_rts(bool dtr, bool rts) override { inner_->set_dtr_rts(dtr, rts); }
  uint8_t modem_inputs() override { return inner_->modem_inputs(); }
  bool ready_to_send() override { return inner_->ready_to_send(); }
  uint8_t take_line_errors() override { return inner_->take_line_errors(); }

 private:
  enum class State { kData, kAfterCr, kIac, kOption, kSub, kSubIac };

  void command(uint8_t verb, uint8_t option) {
    inner_->send(kIac);
    inner_->send(verb);
    inner_->send(option);
  }
  void negotiate(uint8_t verb, uint8_t option);
  void enable(bool on[], uint8_t option, bool allowed, uint8_t yes, uint8_t no);

  std::unique_ptr<Line> inner_;
  State state_ = State::kData;
  uint8_t verb_ = 0;
  // Each side's options as agreed; an offer of ours counts as agreed until
  // refused, so that the caller's consent is not answered again.
  bool ours_[256] = {};
  bool theirs_[256] = {};
  bool offered_[256] = {};
};

// Answers only what changes an option's state, so that two ends that both
// answer every request cannot loop.
void TelnetLine::negotiate(uint8_t verb, uint8_t option) {
  switch (verb) {
    case kDo:
      offered_[option] = false;
      enable(ours_, option, agree_ours(option), kWill, kWont);
      return;
    case kDont:
      if (!ours_[option]) return;
      ours_[option] = false;
      // A refused offer is settled without a reply.
      if (offered_[option])
        offered_[option] = false;
      else
        command(kWont, option);
      return;
    case kWill:
      enable(theirs_, option, agree_theirs(option), kDo, kDont);
      return;
    case kWont:
      if (!theirs_[option]) return;
      theirs_[option] = false;
      command(kDont, option);
      return;
  }
}

// A request to turn an option on: agreed with yes when allowed, refused with
// no otherwise; one already on is not answered again.
void TelnetLine::enable(bool on[], uint8_t option, bool allowed, uint8_t yes, uint8_t no) {
  if (on[option]) return;
  on[option] = allowed;
  command(allowed ? yes : no, option);
}

int TelnetLine::receive() {
  for (;;) {
    int c = inner_->receive();
    if (c < 0) return -1;
    uint8_t byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kData;
        if (byte == kNul || byte == kLf) continue;
        [[fallthrough]];
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
          continue;
        }
        if (byte == kCr) state_ = State::kAfterCr;
        return byte;
      case State::kIac:
        if (byte == kIac) {
          state_ = State::kData;
          return kIac;
        }
        if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::kOption;
        } else {
          // Go-ahead, no-operation and the other one-byte commands mean
          // nothing to a line that carries bytes.
          state_ = byte == kSb ? State::kSub : State::kData;
        }
        continue;
      case State::kOption:
        state_ = State::kData;
        negotiate(verb_, byte);
        continue;
      case State::kSub:
        // Subnegotiations of options we never agreed to: skipped whole.
        if (byte == kIac) state_ = State::kSubIac;
        continue;
      case State::kSubIac:
        state_ = byte == kSe ? State::kData : State::kSub;
        continue;
    }
  }
}

}  // namespace

std::unique_ptr<Line> telnet_line(std::unique_ptr<Line> inner, bool offer) {
  return std::make_unique<TelnetLine>(std::move(inner), offer);
}

}  // namespace line
