// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A serial line on a device file: a serial port, a USB adapter or a
// pseudo-terminal, opened non-blocking in raw mode and exclusively (TIOCEXCL
// and an advisory flock, as terminal programs do), so that no second program
// reads the device's replies. Input is read in blocks into the line's own
// buffer; output is collected and written when the device is ready, so
// neither direction costs a system call per byte.
//
// A device that fails while open (a hang-up, an I/O error, end of file) puts
// the line down: the descriptor is closed and the path opened again every
// quarter second until the device is back (a USB adapter plugged in again, a
// symlink pointing at the device anew), which then gets the settings and
// modem outputs last set. Output already collected waits meanwhile.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lines/line.h"

namespace lines {

class DeviceLine : public LineBackend {
 public:
  // Bounded so that one poll hands the UART no more than the receive ring
  // of a busy loop can absorb, and a slow device holds the transmitter.
  static constexpr size_t kReadBlock = 2048;
  static constexpr size_t kWriteBuffer = 512;

  explicit DeviceLine(std::string path) : LineBackend(Input::kInBlocks), path_(std::move(path)) {}
  ~DeviceLine() override { close(); }

  bool open(std::string& error) override;
  void close() override;

  void configure(const LineSettings& settings) override;
  void set_modem_outputs(bool dtr, bool rts) override;
  uint8_t modem_inputs() override { return modem_inputs_; }

  bool can_write() override { return fd_ >= 0 && out_len_ < kWriteBuffer; }

  bool line_up() const override { return fd_ >= 0; }
  std::string fault() const override { return fd_ >= 0 ? std::string() : fault_; }
  void write_byte(uint8_t byte) override { out_[out_len_++] = byte; }

  int poll_fd() const override { return fd_; }
  short poll_events() const override;
  void on_ready(short revents) override;
  host::Clock::time_point deadline() const override;
  void on_deadline(host::Clock::time_point now) override;

 private:
  bool open_device(std::string& error);
  void close_device();
  void lose_line(const std::string& reason);
  void try_reopen(host::Clock::time_point now);
  void read_block();
  void flush_output();
  // Bytes the system still holds for a serial device; 0 for a
  // pseudo-terminal, whose far end reads them when it will.
  size_t held_by_system() const;
  void refresh_modem_inputs();

  std::string path_;
  int fd_ = -1;
  bool is_tty_ = false;
  bool has_modem_lines_ = false;
  termios saved_{};

  uint8_t in_[kReadBlock];  // the block handed over last
  uint8_t out_[kWriteBuffer];
  size_t out_len_ = 0;

  // What the program last set, applied again to a device that comes back.
  AskedSettings asked_;

  // Set once open() has succeeded: from then on a lost device is retried.
  bool opened_ = false;
  std::string fault_;
  int open_errno_ = 0;
  host::Clock::time_point reopen_at_ = host::Clock::time_point::max();

  uint8_t modem_inputs_ = 0;
  host::Clock::time_point next_modem_check_ = host::Clock::time_point::max();
};

}  // namespace lines
