#include "platform/terminal/telnet_codec.h"

#include <initializer_list>

namespace quipstack::pc {

namespace {

bool WeOffer(uint8_t opt) {
  return opt == TelnetCodec::kOptBinary || opt == TelnetCodec::kOptEcho || opt == TelnetCodec::kOptSga;
}
bool WeAccept(uint8_t opt) {
  return opt == TelnetCodec::kOptBinary || opt == TelnetCodec::kOptSga || opt == TelnetCodec::kOptNaws;
}

void Put(std::string& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
}

}  // namespace

void TelnetCodec::Offer(std::string& out) {
  for (uint8_t opt : {kOptEcho, kOptSga, kOptBinary}) {
    Put(out, {kIac, kWill, opt});
    asked_local_[opt] = true;
    local_on_[opt] = true;
  }
  // The caller's window size tells the door its rows where nothing else did.
  for (uint8_t opt : {kOptSga, kOptBinary, kOptNaws}) {
    Put(out, {kIac, kDo, opt});
    asked_remote_[opt] = true;
    remote_on_[opt] = true;
  }
}

void TelnetCodec::Escape(uint8_t b, std::string& out) {
  out.push_back(static_cast<char>(b));
  if (b == kIac) out.push_back(static_cast<char>(kIac));
}

void TelnetCodec::Negotiate(uint8_t verb, uint8_t opt, std::string& replies) {
  switch (verb) {
    case kDo:
      if (WeOffer(opt)) {
        if (!local_on_[opt] && !asked_local_[opt]) Put(replies, {kIac, kWill, opt});
        local_on_[opt] = true;
      } else if (!refused_local_[opt]) {
        // Once refused, a request asked again is not answered again: a
        // caller repeating it cannot make the door's answers pile up.
        Put(replies, {kIac, kWont, opt});
        refused_local_[opt] = true;
      }
      asked_local_[opt] = false;
      break;
    case kDont:
      if (local_on_[opt] && !asked_local_[opt]) Put(replies, {kIac, kWont, opt});
      local_on_[opt] = false;
      asked_local_[opt] = false;
      break;
    case kWill:
      if (WeAccept(opt)) {
        if (!remote_on_[opt] && !asked_remote_[opt]) Put(replies, {kIac, kDo, opt});
        remote_on_[opt] = true;
      } else if (!refused_remote_[opt]) {
        Put(replies, {kIac, kDont, opt});
        refused_remote_[opt] = true;
      }
      asked_remote_[opt] = false;
      break;
    case kWont:
      if (remote_on_[opt] && !asked_remote_[opt]) Put(replies, {kIac, kDont, opt});
      remote_on_[opt] = false;
      asked_remote_[opt] = false;
      break;
    default:
      break;
  }
}

void TelnetCodec::Receive(uint8_t b, std::deque<uint8_t>& input, std::string& replies) {
  switch (rx_) {
    case Rx::kData:
      if (b == kIac) {
        rx_ = Rx::kIac;
        return;
      }
      if (after_cr_ && (b == 0 || b == '\n')) {
        after_cr_ = false;  // CR NUL and CR LF are the caller's Enter
        return;
      }
      after_cr_ = b == '\r';
      input.push_back(b);
      return;
    case Rx::kIac:
      if (b == kIac) {
        after_cr_ = false;
        input.push_back(kIac);
        rx_ = Rx::kData;
      } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
        pending_verb_ = b;
        rx_ = Rx::kOption;
      } else if (b == kSb) {
        rx_ = Rx::kSb;
        sb_len_ = 0;
      } else {
        rx_ = Rx::kData;  // NOP, GA, AYT and the like carry nothing for the door
      }
      return;
    case Rx::kOption:
      Negotiate(pending_verb_, b, replies);
      rx_ = Rx::kData;
      return;
    case Rx::kSb:
      if (b == kIac) {
        rx_ = Rx::kSbIac;
      } else {
        KeepSubnegotiationByte(b);
      }
      return;
    case Rx::kSbIac:
      if (b == kSe) {
        EndSubnegotiation();
        rx_ = Rx::kData;
        return;
      }
      if (b == kIac) KeepSubnegotiationByte(b);  // IAC IAC: a 255 of the data
      rx_ = Rx::kSb;
      return;
  }
}

void TelnetCodec::KeepSubnegotiationByte(uint8_t b) {
  if (sb_len_ < sizeof sb_) sb_[sb_len_] = b;
  if (sb_len_ < 255) ++sb_len_;  // counted on, so that a longer one is no NAWS
}

void TelnetCodec::EndSubnegotiation() {
  // NAWS: the option, then width and height as 16-bit numbers, high byte
  // first. A client may send 0 for a size it does not know.
  if (sb_len_ == 5 && sb_[0] == kOptNaws && remote_on_[kOptNaws]) {
    window_cols_ = static_cast<uint16_t>(sb_[1] << 8 | sb_[2]);
    window_rows_ = static_cast<uint16_t>(sb_[3] << 8 | sb_[4]);
  }
}

}  // namespace quipstack::pc
