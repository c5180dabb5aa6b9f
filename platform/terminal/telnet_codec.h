// Telnet on a caller's socket: the bytes the caller sends are split into
// data and negotiation, the door's own offers are made, and the door's
// data is escaped on the way out. No system calls: the port owns the socket.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace quipstack::pc {

class TelnetCodec {
 public:
  // The door echoes, runs in character mode and sends 8-bit bytes.
  void Offer(std::string& out);
  // One byte from the caller: data goes to input, replies to negotiations
  // are added to replies. A reply is never longer than the negotiation it
  // answers, and a refused option is refused once, however often it is
  // asked for.
  void Receive(uint8_t b, std::deque<uint8_t>& input, std::string& replies);
  // One byte of the door's data as it goes on the wire.
  static void Escape(uint8_t b, std::string& out);

  bool LocalOn(uint8_t opt) const { return local_on_[opt]; }
  bool RemoteOn(uint8_t opt) const { return remote_on_[opt]; }
  // Whether the caller has not answered an option we asked it to do.
  bool RemoteUnanswered(uint8_t opt) const { return asked_remote_[opt]; }

  // The caller's window size as its client reported it (NAWS); 0 until then.
  uint16_t WindowColumns() const { return window_cols_; }
  uint16_t WindowRows() const { return window_rows_; }

  static constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
  static constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptNaws = 31;

 private:
  void Negotiate(uint8_t verb, uint8_t opt, std::string& replies);

  void KeepSubnegotiationByte(uint8_t b);
  void EndSubnegotiation();

  enum class Rx { kData, kIac, kOption, kSb, kSbIac } rx_ = Rx::kData;
  // The option and the first bytes of a subnegotiation: enough for NAWS,
  // whatever else is skipped.
  uint8_t sb_[5] = {};
  uint8_t sb_len_ = 0;
  uint16_t window_cols_ = 0;
  uint16_t window_rows_ = 0;
  uint8_t pending_verb_ = 0;
  bool after_cr_ = false;
  bool local_on_[256] = {};   // options we do
  bool remote_on_[256] = {};  // options the caller does
  bool asked_local_[256] = {};
  bool asked_remote_[256] = {};
  bool refused_local_[256] = {};   // asked to do, and said we won't
  bool refused_remote_[256] = {};  // offered by the caller, and declined
};

}  // namespace quipstack::pc
