// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "lines/device_line.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/raw_modes.h"
#include "host/time_scale.h"

namespace lines {
namespace {

using namespace std::chrono_literals;

constexpr host::Clock::duration kModemCheckInterval = 100ms;
// A device that went away is looked for this often: a USB adapter plugged
// in again is back within a second.
constexpr host::Clock::duration kReopenInterval = 250ms;
// How long closing waits for a device to take what it was sent.
constexpr host::Clock::duration kCloseFlush = 200ms;
// A line without modem inputs (a pseudo-terminal) reads as a device that
// is present and ready.
constexpr uint8_t kAlwaysReady = kModemCts | kModemDsr | kModemDcd;

// All of the line's termios work: raw mode and the UART's settings.
speed_t speed_for(long baud) {
  static constexpr struct {
    long baud;
    speed_t speed;
  } kSpeeds[] = {
      {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
      {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
      {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  // The nearest standard speed at or below the UART's.
  speed_t speed = B50;
  for (const auto& entry : kSpeeds)
    if (entry.baud <= baud) speed = entry.speed;
  return speed;
}

void apply_settings(termios& t, const LineSettings& s) {
  cfsetispeed(&t, speed_for(s.baud));
  cfsetospeed(&t, speed_for(s.baud));
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  switch (s.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
}

// What to do about a device the user may not open. Joining its group helps
// only where the group is not root's: a device left to root (a USB adapter
// without a udev rule) must first be given to a group.
std::string permission_advice(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "the user must be in the group dialout: sudo adduser $USER dialout";
  const group* owner_group = ::getgrgid(st.st_gid);
  if (st.st_gid != 0 && owner_group != nullptr) {
    const std::string name = owner_group->gr_name;
    return "the user must be in the device's group " + name + ": sudo adduser $USER " + name + ", then log in again";
  }
  const passwd* owner = ::getpwuid(st.st_uid);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "it belongs to " + std::string(owner != nullptr ? owner->pw_name : std::to_string(st.st_uid)) + ":" +
         (owner_group != nullptr ? owner_group->gr_name : std::to_string(st.st_gid)) + " with mode " + mode +
         "; a udev rule can give it to the group dialout (GROUP=\"dialout\", MODE=\"0660\"), then sudo adduser "
         "$USER dialout and log in again";
}

// Why a device cannot be opened, in words an operator can act on.
std::string open_error(const std::string& path, int error) {
  if (error == EBUSY || error == EWOULDBLOCK) return path + ": in use by another program";
  std::string reason = path + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) reason += " (" + permission_advice(path) + ")";
  return reason;
}

// A pseudo-terminal named by its own number never comes back: the number
// goes to the next one made, which belongs to some other program.
bool names_pty_directly(const std::string& path) { return path.rfind("/dev/pts/", 0) == 0; }

}  // namespace

bool DeviceLine::open(std::string& error) {
  if (fd_ >= 0) return true;
  if (!open_device(error)) return false;
  opened_ = true;
  drop_handed_over();
  out_len_ = 0;
  return true;
}

bool DeviceLine::open_device(std::string& error) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    open_errno_ = errno;
    error = open_error(path_, open_errno_);
    return false;
  }
  is_tty_ = ::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0;
  // One program per line: the lock keeps out a second VESKA and every
  // program that honours it; TIOCEXCL keeps out the others.
  if (is_tty_ && (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd_, TIOCEXCL) != 0)) {
    open_errno_ = errno;
    error = open_error(path_, open_errno_);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  if (is_tty_) {
    termios raw = saved_;
    host::make_line_raw(raw);
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
  int bits = 0;
  has_modem_lines_ = ::ioctl(fd_, TIOCMGET, &bits) == 0;  // a pseudo-terminal has none
  modem_inputs_ = kAlwaysReady;
  if (has_modem_lines_) refresh_modem_inputs();
  reopen_at_ = host::Clock::time_point::max();
  fault_.clear();
  return true;
}

size_t DeviceLine::held_by_system() const {
  int queued = 0;
  if (!has_modem_lines_ || ::ioctl(fd_, TIOCOUTQ, &queued) != 0) return 0;
  return queued > 0 ? static_cast<size_t>(queued) : 0;
}

void DeviceLine::close() {
  if (fd_ >= 0) {
    // What the UART has already sent should still reach the device, as
    // long as the line's patience (and the way out's) lasts.
    const host::Clock::time_point until = host::Clock::now() + host::way_out_patience(kCloseFlush);
    for (;;) {
      flush_output();
      if (fd_ < 0 || (out_len_ == 0 && held_by_system() == 0) || host::Clock::now() >= until) break;
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, out_len_ > 0 ? 1 : 0, 10) < 0 && errno != EINTR) break;
    }
  }
  close_device();
  opened_ = false;
  drop_handed_over();
  out_len_ = 0;
  reopen_at_ = host::Clock::time_point::max();
}

void DeviceLine::close_device() {
  if (fd_ < 0) return;
  if (is_tty_) {
    // What a serial device has not taken by now is dropped: its close
    // would otherwise wait for it, up to half a minute.
    if (has_modem_lines_) ::tcflush(fd_, TCOFLUSH);
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::ioctl(fd_, TIOCNXCL);
  }
  ::close(fd_);
  fd_ = -1;
  next_modem_check_ = host::Clock::time_point::max();
}

// The device has gone or hung up: the line is down until the path opens
// again. Input already read is still handed on, output collected waits.
void DeviceLine::lose_line(const std::string& reason) {
  close_device();
  fault_ = path_ + ": " + reason;
  modem_inputs_ = 0;
  reopen_at_ =
      names_pty_directly(path_) ? host::Clock::time_point::max() : host::Clock::now() + host::scaled(kReopenInterval);
}

void DeviceLine::try_reopen(host::Clock::time_point now) {
  std::string error;
  if (!open_device(error)) {
    fault_ = open_errno_ == ENOENT ? path_ + ": device gone" : error;
    reopen_at_ = now + host::scaled(kReopenInterval);
    return;
  }
  asked_.reapply([this](const LineSettings& settings) { configure(settings); },
                 [this](bool dtr, bool rts) { set_modem_outputs(dtr, rts); });
}

void DeviceLine::configure(const LineSettings& settings) {
  asked_.ask_line(settings);
  if (fd_ < 0 || !is_tty_) return;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return;
  apply_settings(t, settings);
  ::tcsetattr(fd_, TCSANOW, &t);
}

void DeviceLine::set_modem_outputs(bool dtr, bool rts) {
  asked_.ask_outputs(dtr, rts);
  if (fd_ < 0 || !has_modem_lines_) return;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) return;
  bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
  bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
  ::ioctl(fd_, TIOCMSET, &bits);
}

void DeviceLine::refresh_modem_inputs() {
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) == 0) {
    uint8_t inputs = 0;
    if (bits & TIOCM_CTS) inputs |= kModemCts;
    if (bits & TIOCM_DSR) inputs |= kModemDsr;
    if (bits & TIOCM_RI) inputs |= kModemRi;
    if (bits & TIOCM_CD) inputs |= kModemDcd;
    modem_inputs_ = inputs;
  }
  next_modem_check_ = host::Clock::now() + kModemCheckInterval;
}

short DeviceLine::poll_events() const {
  if (fd_ < 0) return 0;
  short events = 0;
  if (handed_over_taken()) events |= POLLIN;  // the block is taken first
  if (out_len_ > 0) events |= POLLOUT;
  return events;
}

void DeviceLine::on_ready(short revents) {
  if (revents & POLLOUT) flush_output();
  if ((revents & (POLLIN | POLLHUP | POLLERR)) && handed_over_taken() && fd_ >= 0) read_block();
}

void DeviceLine::read_block() {
  ssize_t n = ::read(fd_, in_, sizeof in_);
  if (n > 0) {
    hand_over(in_, static_cast<size_t>(n));
  } else if (n == 0) {
    lose_line("hung up");
  } else if (errno != EAGAIN && errno != EINTR) {
    // A pseudo-terminal whose other side closed and an unplugged USB
    // adapter both read as an I/O error.
    lose_line(errno == EIO ? "hung up" : std::strerror(errno));
  }
}

void DeviceLine::flush_output() {
  if (fd_ < 0 || out_len_ == 0) return;
  ssize_t n = ::write(fd_, out_, out_len_);
  if (n > 0) {
    out_len_ -= static_cast<size_t>(n);
    std::memmove(out_, out_ + n, out_len_);
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    lose_line(errno == EIO ? "hung up" : std::strerror(errno));  // the output waits for the device
  }
}

host::Clock::time_point DeviceLine::deadline() const {
  if (fd_ < 0) return opened_ ? reopen_at_ : host::Clock::time_point::max();
  return has_modem_lines_ ? next_modem_check_ : host::Clock::time_point::max();
}

void DeviceLine::on_deadline(host::Clock::time_point now) {
  if (fd_ < 0) {
    if (opened_ && now >= reopen_at_) try_reopen(now);
    return;
  }
  if (has_modem_lines_ && now >= next_modem_check_) refresh_modem_inputs();
}

}  // namespace lines
