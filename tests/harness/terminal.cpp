// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Runs programs for tests and plays the outside world to them. Terminal forks a program onto a
// pseudo-terminal and feeds its output through libvterm, so that tests can read the screen as a
// user would see it; PtyDevice is the far end of a serial line. Nothing is read in the background:
// bytes move only when a method pumps or reads, so each wait is a loop of reading, checking and
// polling up to a deadline. Station ties one Terminal and two PtyDevices together in a temporary
// directory, and run_program covers programs that need no terminal.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Waits up to `wait` for fd to become readable; true if it is.
bool readable(int fd, Duration wait) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    // A hangup or error also makes poll return above 0, so the read that follows must cope with
    // getting nothing. After a signal the full wait starts again.
    n = ::poll(&p, 1, static_cast<int>(wait.count()));
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// Encodes one code point in one to four bytes: U+00E9 gives C3 A9, and U+2500 gives E2 94 80.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// -1 stands for the default colour and also for a direct RGB colour, which has no index.
int color_index(const VTermColor& c, bool is_fg) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -1;
}

// The child's environment: ours, with the options' changes.
std::vector<std::string> child_environment(const ProgramOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Removal comes before the additions, so a name that is in both ends up set.
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// Runs in the forked child and must not return into the test's code. It leaves with _exit, so the
// parent's exit handlers and buffered output are not run a second time. As in a shell, 127 means
// the program could not be run; 126 here means the directory could not be entered.
[[noreturn]] void exec_child(const ProgramOptions& options, const std::vector<std::string>& env) {
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ::execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// A signal is reported as a shell does: SIGKILL, 9, becomes 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string libfaketime_path() {
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1"})
    if (::access(path, R_OK) == 0) return path;
  return "libfaketime.so.1";  // left to the dynamic loader's search
}

// Makes the program's clock start at `from` and run on from there. LD_PRELOAD, FAKETIME and TZ
// replace what env already held.
void fake_clock(std::map<std::string, std::string>& env, const std::string& from) {
  env["LD_PRELOAD"] = libfaketime_path();
  env["FAKETIME"] = "@" + from;
  env["TZ"] = "UTC";
  // libfaketime comes ahead of a sanitized build's runtime; that order is
  // harmless here, so let it pass.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options from the test's own environment are kept in front, joined with a colon.
  env["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
}

}  // namespace

// --- Terminal ---------------------------------------------------------------

struct Terminal::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 25;
  int cols = 80;
  bool answers_mode_queries = true;
  std::string held;  // the start of a UTF-8 character a read cut off
};

namespace {
// How many bytes at the end of `bytes` begin a UTF-8 character that is
// not complete yet. libvterm (0.1.4) can misplace text when a character
// reaches it in two writes, so the emulator gets whole characters only.
size_t incomplete_utf8(std::string_view bytes) {
  // Looks back for the lead byte, at most three bytes since a character has at most four. For an
  // end of E2 94, the 94 is a continuation and E2 announces 3 bytes with 2 present, so 2 are held
  // back. With E2 94 80 all 3 are there and nothing is held. Three continuations without a lead
  // give 0, so malformed input is passed on and not kept forever.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// A mode report (DECRPM) ends in "$y".
bool is_mode_report(std::string_view answer) { return answer.size() > 3 && answer.substr(answer.size() - 2) == "$y"; }
}  // namespace

// The emulator is ready before the fork, so the program's first output and queries find it in
// place. master_ is set only by forkpty, which is why the output callback checks it.
Terminal::Terminal(const ProgramOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->rows = options.rows;
  impl_->cols = options.cols;
  impl_->answers_mode_queries = options.answers_mode_queries;
  impl_->vt = vterm_new(options.rows, options.cols);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);
  vterm_output_set_callback(
      impl_->vt,
      [](const char* s, size_t len, void* user) {
        // Answers to the program's queries go back to it.
        auto* self = static_cast<Terminal*>(user);
        // Drops only mode reports, so the program sees a terminal that does not know the query but
        // still answers others.
        if (!self->impl_->answers_mode_queries && is_mode_report(std::string_view(s, len))) return;
        if (self->master_ >= 0) (void)!::write(self->master_, s, len);
      },
      this);

  // Works on a copy: `term` overrides a TERM in the options' env. A UTF-8 locale is forced unless
  // that env names one; the locale of the test's own environment does not count.
  ProgramOptions opts = options;
  opts.env["TERM"] = options.term;
  if (!opts.env.count("LANG") && !opts.env.count("LC_ALL")) opts.env["LC_ALL"] = "C.UTF-8";
  auto env = child_environment(opts);

  // The size is given at creation, so the program finds the right one when it first asks.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) fail("forkpty");
  if (pid_ == 0) exec_child(opts, env);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
  // A status means the child has been reaped, and its pid could by then belong to another process.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(impl_->vt);
}

void Terminal::send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The terminal's input is full. The program may itself be stuck writing output that nobody
      // reads, so its output is taken before the next try; without this both sides could wait for
      // each other.
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      return;  // the program has gone
    }
  }
}

void Terminal::pump() {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    // Ends when nothing is waiting, as the descriptor does not block, and also when the program's
    // side has been closed.
    if (n <= 0) return;
    output_.append(buf, static_cast<size_t>(n));
    // The raw bytes go to output_ at once, but the emulator gets them only up to the last whole
    // character. The rest stays in held and is put before the next read.
    std::string& bytes = impl_->held;
    bytes.append(buf, static_cast<size_t>(n));
    const size_t whole = bytes.size() - incomplete_utf8(bytes);
    vterm_input_write(impl_->vt, bytes.data(), whole);
    bytes.erase(0, whole);
  }
}

bool Terminal::pump_wait(Duration timeout) {
  const size_t before = output_.size();
  if (readable(master_, timeout)) pump();
  // Compares sizes because a hangup also counts as readable but brings no bytes.
  return output_.size() > before;
}

// The screen is checked before the deadline, so a zero timeout still looks once. Rows are joined
// by newlines, so text that wraps onto the next row is not found.
bool Terminal::wait_for_text(std::string_view text, Duration timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    pump();
    if (screen_text().find(text) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    readable(master_, 10ms);
  }
}

bool Terminal::wait_for_row(int row, std::string_view text, Duration timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    pump();
    if (row_text(row).find(text) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    readable(master_, 10ms);
  }
}

// Returns once no output has come for `quiet`, or without notice at the timeout, so a caller
// cannot tell which it was.
void Terminal::settle(Duration quiet, Duration timeout) {
  auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    pump();
    if (!readable(master_, quiet)) return;
  }
}

Cell Terminal::cell(int col, int row) {
  VTermScreenCell c{};
  // Columns and rows count from 1 here and from 0 in libvterm: cell(1, 1) reads position {0, 0}.
  VTermPos pos{row - 1, col - 1};
  vterm_screen_get_cell(impl_->screen, pos, &c);
  Cell out;
  // A cell never written to reads as a space, which keeps the text of a row lined up with its
  // columns.
  if (c.chars[0] == 0) {
    out.text = " ";
  } else {
    // Entries after the first are combining characters that belong to the same cell.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) append_utf8(out.text, c.chars[i]);
  }
  out.fg = color_index(c.fg, true);
  out.bg = color_index(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  // A bold ANSI colour 0-7 is how many terminals show the bright forms.
  if (out.bold && out.fg >= 0 && out.fg < 8) out.fg += 8;
  return out;
}

// `len` counts cells, not bytes, and is cut off at the right edge of the screen.
std::string Terminal::text_at(int col, int row, int len) {
  std::string s;
  for (int c = col; c < col + len && c <= impl_->cols; ++c) s += cell(c, row).text;
  return s;
}

std::string Terminal::row_text(int row) { return text_at(1, row, impl_->cols); }

std::string Terminal::screen_text() {
  std::string s;
  for (int r = 1; r <= impl_->rows; ++r) {
    if (r > 1) s += '\n';
    s += row_text(r);
  }
  return s;
}

int Terminal::cursor_col() {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

int Terminal::cursor_row() {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

// Bytes the program has written that pump() has not yet taken; 0 also when the query fails.
size_t Terminal::unread() const {
  int n = 0;
  return ::ioctl(master_, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

void Terminal::resize(int rows, int cols) {
  impl_->rows = rows;
  impl_->cols = cols;
  // The emulator changes size first, because setting the window size signals the program, and its
  // redraw must land on a screen of the new size.
  vterm_set_size(impl_->vt, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void Terminal::signal(int signo) {
  if (pid_ > 0 && status_ < 0) ::kill(pid_, signo);
}

// Returns the decoded status, or -1 at the timeout with the program left running. Once known, the
// status is kept and returned at once by later calls.
int Terminal::wait_exit(Duration timeout) {
  auto end = Clock::now() + timeout;
  while (status_ < 0) {
    // Keeps reading while waiting, as a program blocked on a full terminal could never exit.
    pump();
    int st;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = decode_status(st);
      break;
    }
    if (Clock::now() >= end) return -1;
    readable(master_, 10ms);
  }
  // Takes what the program wrote between the last read and its exit.
  pump();
  return status_;
}

bool Terminal::running() {
  if (status_ >= 0) return false;
  int st;
  // This check reaps an ended child, so its status must be saved here for wait_exit() and the
  // destructor.
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = decode_status(st);
    return false;
  }
  return true;
}

// --- PtyDevice --------------------------------------------------------------

PtyDevice::PtyDevice() {
  // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK lets
  // reads stop when nothing is left.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("posix_openpt");
  path_ = ::ptsname(master_);
  // Raw on the device side too, so that no byte is changed on its way.
  int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) fail("open " + path_);
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  ::close(slave);
}

PtyDevice::~PtyDevice() {
  if (master_ >= 0) ::close(master_);
}

// Gives up silently after 5 seconds, so a program that does not read its line may get only part of
// `bytes`.
void PtyDevice::write(std::string_view bytes) {
  size_t done = 0;
  auto end = Clock::now() + 5000ms;
  while (done < bytes.size() && Clock::now() < end) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      // While the line is full, takes what the program sends, so that it is not blocked on its own
      // writing.
      read_available(1ms);
    }
  }
}

// `wait` applies only to the first bytes; after that it reads until nothing is left.
void PtyDevice::read_available(Duration wait) {
  if (!readable(master_, wait)) return;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      opened_ = true;
      received_.append(buf, static_cast<size_t>(n));
      continue;
    }
    return;
  }
}

// The reference is to the buffer itself, so its contents change with later reads.
const std::string& PtyDevice::received() {
  read_available(0ms);
  return received_;
}

// Searches all that the buffer holds, so a needle that came before the call counts as well.
bool PtyDevice::wait_for(std::string_view needle, Duration timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    read_available(0ms);
    if (received_.find(needle) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    read_available(10ms);
  }
}

void PtyDevice::settle(Duration quiet, Duration timeout) {
  auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    size_t before = received_.size();
    read_available(quiet);
    if (received_.size() == before) return;
  }
}

bool PtyDevice::wait_hangup(Duration timeout) {
  // With no slave open, poll() on the master reports POLLHUP.
  auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    read_available(0ms);
    pollfd p{master_, POLLIN, 0};
    // POLLHUP is reported without being asked for. The constructor has already opened and closed
    // the slave, so a line that no program has opened yet also counts as hung up.
    if (::poll(&p, 1, 10) > 0 && (p.revents & POLLHUP)) return true;
  }
  return false;
}

// --- TempDir ----------------------------------------------------------------

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "veska-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
  if (!::mkdtemp(tmpl.data())) fail("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors are collected and ignored, since an exception must not leave a destructor.
  std::error_code ec;
  // Restore permissions a test may have taken away, so that removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view contents) const {
  std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
  f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A file that cannot be opened reads as "", the same as an empty one; exists() tells them apart.
std::string TempDir::read(std::string_view name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

// --- StalledFifo -------------------------------------------------------------

StalledFifo::StalledFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) return;
  // The reader must come first: opening a FIFO for writing without blocking fails while it has no
  // reader. It stays open so that the filling is kept and later writers can open the FIFO, only to
  // find it full.
  reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  // On Linux a write of up to 4096 bytes to a pipe goes in whole or not at all, so the loop ends
  // when less than one block is free.
  const std::string block(4096, '.');
  while (writer >= 0 && ::write(writer, block.data(), block.size()) > 0) {
  }
  if (writer >= 0) ::close(writer);
}

StalledFifo::~StalledFifo() {
  if (reader_ >= 0) ::close(reader_);
}

// --- run_program --------------------------------------------------------------

RunResult run_program(const ProgramOptions& options, Duration timeout) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) fail("pipe");
  // Built before the fork, so that the child only has to use it.
  auto env = child_environment(options);
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Only as 1 and 2: a daemon the program starts (tmux's server) would
    // otherwise hold the pipes open, and reading them would wait for it.
    ::close(out[0]);
    ::close(err[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::setsid();  // no controlling terminal
    exec_child(options, env);
  }
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  auto end = Clock::now() + timeout;
  // Both pipes are watched together; reading one to its end first could leave the program stuck on
  // the other once that is full.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0 && Clock::now() < end) {
    if (::poll(fds, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int st = 0;
  // A program can close its outputs and go on running, so its exit is awaited separately, under
  // the same deadline.
  while (::waitpid(pid, &st, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      // Killed at the timeout: the output so far is returned, and status keeps its initial value.
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.status = decode_status(st);
  return result;
}

// --- keys -------------------------------------------------------------------

namespace keys {

namespace {
// xterm: F1-F4 are SS3 P-S (CSI 1;m P-S with a modifier), F5-F10 CSI n ~.
std::string function_key(int n, int modifier) {
  static const char* const kSs3 = "PQRS";
  // The codes skip 16, so a table is used and not a sum. AltF(10) takes entry 5, 21, and gives ESC
  // [21;3~; CtrlF(1) takes the branch above and gives ESC [1;5P.
  static const int kTilde[] = {15, 17, 18, 19, 20, 21};
  if (n < 1 || n > 10) throw std::out_of_range("function key");
  if (n <= 4) {
    if (modifier == 1) return std::string("\x1bO") + kSs3[n - 1];
    return "\x1b[1;" + std::to_string(modifier) + kSs3[n - 1];
  }
  std::string code = std::to_string(kTilde[n - 5]);
  if (modifier == 1) return "\x1b[" + code + "~";
  return "\x1b[" + code + ";" + std::to_string(modifier) + "~";
}
}  // namespace

// The modifier is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl.
std::string F(int n) { return function_key(n, 1); }
std::string ShiftF(int n) { return function_key(n, 2); }
std::string AltF(int n) { return function_key(n, 3); }
std::string CtrlF(int n) { return function_key(n, 5); }

}  // namespace keys

// --- Station ----------------------------------------------------------------

std::string station_file(const TempDir& dir, int pk232_port, int ts440_port) {
  // The values carry no labels, so their order is the format: a line added or moved shifts the
  // meaning of those after it.
  std::ostringstream s;
  s << pk232_port << "\n"
    << ts440_port << "\n"
    << "QX0TST\n"
    << "SAM\n"
    << "TESTVILLE\n"
    << dir.file("LOG.DAT") << "\n"
    << "CQ CQ CQ DE QX0TST QX0TST\n"
    << "QRZ? QRZ? DE QX0TST\n"
    << dir.file("EQUIP.TXT") << "\n"
    << dir.file("SAVE.TXT") << "\n";
  return s.str();
}

Station::Station(const StationOptions& options) : options_(options) {
  // Only writes the configuration; the program is not run until launch(), so a test can prepare
  // more files in between.
  dir.write("VESKA.MSG", options.station.empty() ? station_file(dir) : options.station);
}

Station::~Station() = default;

void Station::start() {
  launch();
  if (!term_->wait_for_text("Press any key to initialize PK232", 10000ms))
    throw std::runtime_error("veska did not show its start-up prompt:\n" + term_->screen_text());
}

void Station::launch() {
  ProgramOptions p;
  // A wrapper's words come first, so the wrapper is run with the program as its argument.
  p.argv = options_.wrapper;
  p.argv.push_back(VESKA_BINARY_PATH);
  p.cwd = dir.path();
  p.env = options_.env;
  // The test's pseudo-terminals, unless the options wire something else
  // (the simulated devices) to a line.
  p.env.try_emplace("VESKA_COM1", pk232.path());
  // try_emplace leaves a value from the options alone.
  p.env.try_emplace("VESKA_COM2", ts440.path());
  if (!p.env.count("VESKA_PRN")) p.env["VESKA_PRN"] = dir.file("PRINTER.TXT");
  if (!options_.clock_from.empty()) fake_clock(p.env, options_.clock_from);
  p.term = options_.term;
  p.answers_mode_queries = options_.answers_mode_queries;
  p.rows = options_.rows;
  p.cols = options_.cols;
  // On a relaunch the new program is started before the assignment destroys the old Terminal,
  // which kills a program still running there.
  term_ = std::make_unique<Terminal>(p);
}

void Station::start_ready() {
  start();
  term_->send(" ");
  // The three waits run in turn, each with its own timeout, and the first that fails ends the
  // start.
  bool ok = pk232.wait_for("BAUDOT\r") && ts440.wait_for("MD6;") && term_->wait_for_row(2, "BAUDOT");
  if (!ok) throw std::runtime_error("veska did not finish start-up:\n" + term_->screen_text());
  // Late start-up bytes must arrive before the buffers are cleared, or a test would take them for
  // answers to its own keys.
  settle_all(50ms);
  pk232.clear();
  ts440.clear();
}

void Station::settle_all(Duration quiet, Duration timeout) {
  // Counting also reads both lines, as received() takes what has arrived; the terminal is pumped
  // separately.
  auto total = [&] { return term_->output().size() + pk232.received().size() + ts440.received().size(); };
  const auto end = Clock::now() + timeout;
  auto last_arrival = Clock::now();
  size_t seen = total();
  while (Clock::now() < end) {
    std::this_thread::sleep_for(2ms);
    term_->pump();
    if (const size_t now_seen = total(); now_seen != seen) {
      seen = now_seen;
      // A byte from any of the three restarts the quiet period: with `quiet` at 50 ms and a last
      // arrival at 30 ms, it returns no sooner than 80 ms. They are watched together because
      // traffic on one may bring traffic on another.
      last_arrival = Clock::now();
    } else if (Clock::now() - last_arrival >= quiet) {
      return;
    }
  }
}

// Sends Alt-F10 and gives the exit status, or -1 if the program is still running after 10 seconds.
int Station::exit() {
  term_->send(keys::AltF(10));
  return term_->wait_exit(10000ms);
}

}  // namespace harness
