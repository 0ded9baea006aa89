// A serial line on a device file: a serial port, a USB adapter or a
// pseudo-terminal, opened non-blocking in raw mode. Input is read in blocks
// into the line's own buffer; output is collected and written when the
// device is ready, so neither direction costs a system call per byte.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line.h"

namespace platform {

class DeviceLine : public LineBackend {
 public:
  // Bounded so that one poll hands the UART no more than the receive ring
  // of a busy loop can absorb, and a slow device holds the transmitter.
  static constexpr size_t kReadBlock = 2048;
  static constexpr size_t kWriteBuffer = 512;

  explicit DeviceLine(std::string path) : path_(std::move(path)) {}
  ~DeviceLine() override { close(); }

  bool open(std::string& error) override;
  void close() override;

  void configure(const LineSettings& settings) override;
  void set_modem_outputs(bool dtr, bool rts) override;
  uint8_t modem_inputs() override { return modem_inputs_; }

  int read_byte() override { return in_pos_ < in_len_ ? in_[in_pos_++] : -1; }
  bool can_write() override { return fd_ >= 0 && out_len_ < kWriteBuffer; }
  void write_byte(uint8_t byte) override { out_[out_len_++] = byte; }

  int poll_fd() const override { return fd_; }
  short poll_events() const override;
  void on_ready(short revents) override;
  Clock::time_point deadline() const override;
  void on_deadline(Clock::time_point now) override;
  bool holds_input() const override { return in_pos_ < in_len_; }

 private:
  void read_block();
  void flush_output();
  void refresh_modem_inputs();

  std::string path_;
  int fd_ = -1;
  bool is_tty_ = false;
  bool has_modem_lines_ = false;
  termios saved_{};

  uint8_t in_[kReadBlock];
  size_t in_pos_ = 0, in_len_ = 0;
  uint8_t out_[kWriteBuffer];
  size_t out_len_ = 0;

  uint8_t modem_inputs_ = 0;
  Clock::time_point next_modem_check_ = Clock::time_point::max();
  // After a hang-up the descriptor is left alone for a while instead of
  // reporting the hang-up to every poll.
  bool hung_up_ = false;
  Clock::time_point retry_at_ = Clock::time_point::max();
};

}  // namespace platform
