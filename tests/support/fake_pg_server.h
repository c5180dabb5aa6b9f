// A server that speaks just enough of PostgreSQL's protocol (version 3, on
// a Unix socket, no password asked) for libpq to connect and send
// statements, and answers each as the test says: any columns and rows,
// rows made as they are sent (millions of them cost the test nothing), one
// value of any size streamed, or an error of any text. It stands in for a
// hostile hub, or for anyone in the middle of a connection without TLS.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePgServer {
 public:
  struct Answer {
    size_t columns = 0;  // 0: a command that gives no rows
    // The n-th row (from 0) into `row`; false once there are no more.
    std::function<bool(size_t n, std::vector<std::string>& row)> rows;
    // With rows: one more row whose last value is this many 'x's, streamed.
    size_t streamed_bytes = 0;
    std::string error;  // when set, an error with this text instead
  };
  // What to answer to a statement, by its text.
  using Script = std::function<Answer(const std::string& sql)>;

  static constexpr const char* kPort = "5432";

  FakePgServer(std::filesystem::path dir, Script script) : dir_(std::move(dir)), script_(std::move(script)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir_ / (std::string(".s.PGSQL.") + kPort)).string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    unlink(path.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0) {
      close(listener_);
      listener_ = -1;
      return;
    }
    accepting_ = std::thread([this] { AcceptLoop(); });
  }
  ~FakePgServer() {
    stop_ = true;
    if (accepting_.joinable()) accepting_.join();
    for (std::thread& t : connections_) t.join();
    if (listener_ >= 0) close(listener_);
  }
  FakePgServer(const FakePgServer&) = delete;
  FakePgServer& operator=(const FakePgServer&) = delete;

  bool Listening() const { return listener_ >= 0; }
  std::string Conninfo(const std::string& user = "qsbbs_alpha") const {
    return "host=" + dir_.string() + " port=" + kPort + " dbname=hub user=" + user + " gssencmode=disable";
  }
  // The statements received, in order.
  std::vector<std::string> Statements() {
    std::lock_guard<std::mutex> hold(mutex_);
    return statements_;
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd >= 0) connections_.emplace_back([this, fd] { Serve(fd); close(fd); });
    }
  }

  bool ReadAll(int fd, void* data, size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
      pollfd p{fd, POLLIN, 0};
      if (stop_) return false;
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(fd, at, size);
      if (n <= 0) return false;
      at += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      if (stop_) return false;
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  static void Put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  }
  static void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  }
  static std::string Message(char type, const std::string& body) {
    std::string out(1, type);
    Put32(out, static_cast<uint32_t>(body.size() + 4));
    return out + body;
  }
  static std::string Cstr(const std::string& s) { return s + std::string(1, '\0'); }

  void Serve(int fd) {
    // The start-up packet: SSL and GSS requests are declined.
    for (;;) {
      uint32_t length = 0;
      if (!ReadAll(fd, &length, 4)) return;
      length = ntohl(length);
      if (length < 8 || length > 10000) return;
      std::string body(length - 4, '\0');
      if (!ReadAll(fd, body.data(), body.size())) return;
      const uint32_t code = (static_cast<uint8_t>(body[0]) << 24) | (static_cast<uint8_t>(body[1]) << 16) |
                            (static_cast<uint8_t>(body[2]) << 8) | static_cast<uint8_t>(body[3]);
      if (code == 80877103 || code == 80877104) {
        if (!SendAll(fd, "N")) return;
        continue;
      }
      break;
    }
    std::string hello = Message('R', std::string("\0\0\0\0", 4));
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"server_version", "15.0"},
                                      {"server_encoding", "UTF8"},
                                      {"client_encoding", "UTF8"},
                                      {"standard_conforming_strings", "on"},
                                      {"integer_datetimes", "on"},
                                      {"DateStyle", "ISO, MDY"}}) {
      hello += Message('S', Cstr(name) + Cstr(value));
    }
    std::string key;
    Put32(key, 4242);
    Put32(key, 4343);
    hello += Message('K', key) + Message('Z', "I");
    if (!SendAll(fd, hello)) return;

    std::string parsed;  // the statement of the extended exchange under way
    for (;;) {
      char type = 0;
      uint32_t length = 0;
      if (!ReadAll(fd, &type, 1) || !ReadAll(fd, &length, 4)) return;
      length = ntohl(length);
      if (length < 4 || length > (64u << 20)) return;
      std::string body(length - 4, '\0');
      if (!ReadAll(fd, body.data(), body.size())) return;
      if (type == 'X') return;
      if (type == 'Q') {
        if (!Respond(fd, std::string(body.c_str()), false)) return;
      } else if (type == 'P') {
        parsed = std::string(body.c_str() + std::strlen(body.c_str()) + 1);
      } else if (type == 'S') {
        if (!Respond(fd, parsed, true)) return;
      }
      // Bind, Describe, Execute and Flush are answered at Sync.
    }
  }

  bool Respond(int fd, const std::string& sql, bool extended) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      statements_.push_back(sql);
    }
    const Answer answer = script_ ? script_(sql) : Answer{};
    std::string out = extended ? Message('1', "") + Message('2', "") : "";
    if (!answer.error.empty()) {
      out += Message('E', "SERROR" + std::string(1, '\0') + "VERROR" + std::string(1, '\0') + "CXX000" +
                              std::string(1, '\0') + "M" + Cstr(answer.error) + std::string(1, '\0'));
      return SendAll(fd, out + Message('Z', "I"));
    }
    if (answer.columns == 0) {
      if (extended) out += Message('n', "");
      return SendAll(fd, out + Message('C', Cstr("SET")) + Message('Z', "I"));
    }
    std::string fields;
    Put16(fields, static_cast<uint16_t>(answer.columns));
    for (size_t c = 0; c < answer.columns; ++c) {
      fields += Cstr("c" + std::to_string(c));
      Put32(fields, 0);
      Put16(fields, 0);
      Put32(fields, 25);  // text
      Put16(fields, 0xFFFF);
      Put32(fields, 0xFFFFFFFF);
      Put16(fields, 0);
    }
    out += Message('T', fields);
    std::vector<std::string> row;
    size_t n = 0;
    for (; answer.rows && answer.rows(n, row); ++n) {
      std::string data;
      Put16(data, static_cast<uint16_t>(row.size()));
      for (const std::string& value : row) {
        Put32(data, static_cast<uint32_t>(value.size()));
        data += value;
      }
      out += Message('D', data);
      if (out.size() > (1u << 16)) {
        if (!SendAll(fd, out)) return false;
        out.clear();
      }
      row.clear();
    }
    if (answer.streamed_bytes) {
      // A row of the answer's columns, the last one huge: its header, then
      // the value in pieces.
      std::string data;
      Put16(data, static_cast<uint16_t>(answer.columns));
      for (size_t c = 0; c + 1 < answer.columns; ++c) {
        Put32(data, 1);
        data += '1';
      }
      Put32(data, static_cast<uint32_t>(answer.streamed_bytes));
      out += 'D';
      Put32(out, static_cast<uint32_t>(4 + data.size() + answer.streamed_bytes));
      out += data;
      if (!SendAll(fd, out)) return false;
      out.clear();
      const std::string piece(1 << 16, 'x');
      for (size_t left = answer.streamed_bytes; left > 0;) {
        const size_t now = std::min(left, piece.size());
        if (!SendAll(fd, piece.substr(0, now))) return false;
        left -= now;
      }
      ++n;
    }
    return SendAll(fd, out + Message('C', Cstr("SELECT " + std::to_string(n))) + Message('Z', "I"));
  }

  std::filesystem::path dir_;
  Script script_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread accepting_;
  std::vector<std::thread> connections_;
  std::mutex mutex_;
  std::vector<std::string> statements_;
};
