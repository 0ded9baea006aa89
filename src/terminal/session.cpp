// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The user's terminal as the PC's screen and keyboard: its hand-over and
// return (modes saved and restored, on every way out), the keys read from it
// and decoded, and the renderer driven before every wait and every busy
// frame.
#include "terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/events.h"
#include "host/power_on.h"
#include "host/raw_modes.h"
#include "host/signals.h"
#include "machine/text_screen.h"
#include "terminal/keyboard.h"
#include "terminal/margins.h"
#include "terminal/renderer.h"

namespace {

using host::Clock;
// How soon a change is drawn after the last draw: before an idle wait (text
// at 1,200 baud comes about one character a frame), and while the program
// is kept busy (a flood), where the screen still moves but drawing costs
// little against the text. A frame costs next to no terminal bytes: while
// text keeps arriving the cursor is not put back on the last character.
constexpr Clock::duration kFrame = std::chrono::milliseconds(5);
constexpr Clock::duration kBusyFrame = std::chrono::milliseconds(25);
// Draws closer together than this are text arriving: the cursor is hidden
// until the text has paused this long.
constexpr Clock::duration kFlowing = std::chrono::milliseconds(40);

constexpr int kCtrlC = 3;
constexpr int kAlt = 3;  // function_key's modifier

// Saved for the fatal-signal path, which may only make system calls.
struct FatalRestore {
  int in_fd = -1;
  int out_fd = -1;
  int write_fd = -1;  // the renderer's own descriptor, which does not block
  termios in_modes{};
  termios out_modes{};
  bool in_saved = false;
  bool out_saved = false;
  char reset[256] = {};
  size_t reset_len = 0;
  volatile sig_atomic_t armed = 0;
} g_fatal;

class KeyboardSource;
class OutputSource;

struct Session {
  bool started = false;
  bool opened = false;
  int in_fd = -1;
  int out_fd = -1;
  int tty_fd = -1;  // a terminal we opened ourselves (VESKA_TTY)
  int tty_errno = 0;  // why it could not be opened
  int draw_fd = -1;  // the renderer's: the terminal opened anew, not blocking
  bool input_open = false;
  termios saved_in{};
  bool saved_in_valid = false;
  termios saved_out{};
  bool saved_out_valid = false;
  std::unique_ptr<terminal::KeyDecoder> decoder;
  std::deque<int> bytes;  // what getch hands out: codes, and 0 + scan code
  Clock::time_point last_draw{};
  Clock::time_point draw_due = Clock::time_point::max();
  Clock::time_point cursor_due = Clock::time_point::max();  // a hidden cursor is put back
  uint64_t drawn_version = 0;  // the screen as last drawn
  std::unique_ptr<KeyboardSource> keyboard;
  std::unique_ptr<OutputSource> output;
  // What Alt-F10 and Ctrl-C run in a terminal too small for the screen.
  void (*way_out)() = nullptr;
  bool handlers_installed = false;  // the fatal signals' and the exit's, once
  std::terminate_handler previous_terminate = nullptr;
};

// Never destroyed: give_back runs from exit hooks.
host::PoweredOn<Session> the_session;

}  // namespace

namespace terminal {
// Whether kbhit has anything to look at: a key code not yet read, or a
// decoder that waits for a time-out to complete a key. Set again wherever
// either changes, so that kbhit, which runs on every pass of the main loop,
// tests this one flag while no key is near.
bool keys_near = false;
}  // namespace terminal

namespace {

using terminal::keys_near;

void note_keys_near(const Session& c) {
  keys_near = !c.bytes.empty() || (c.decoder && c.decoder->deadline() != Clock::time_point::max());
}

inline Session& session() { return the_session.part; }

// What the fatal-signal path writes to give the terminal back.
void keep_reset_sequence() {
  const std::string reset = terminal::renderer_reset_sequence();
  g_fatal.reset_len = std::min(reset.size(), sizeof g_fatal.reset);
  std::memcpy(g_fatal.reset, reset.data(), g_fatal.reset_len);
}

void take_mode_report(Session& c) {
  const auto [mode, value] = c.decoder->pop_mode_report();
  if (mode != terminal::kMarginsMode) return;
  terminal::renderer_margins_answer(value);
  keep_reset_sequence();
}

void take_decoded_keys(Session& c) {
  // Only a time-out completes a key here; feeding a byte ticks the decoder
  // itself. Without a deadline there is no clock to read.
  if (c.decoder->deadline() != Clock::time_point::max()) c.decoder->tick(Clock::now());
  while (c.decoder->has_mode_report()) take_mode_report(c);
  // A terminal too small for the screen shows only its notice: a key typed
  // then would act unseen, so it goes, with a bell (one for the keys that
  // came together); only the way out stays.
  if (!terminal::renderer_fits() && c.decoder->has_key()) {
    bool leaving = false;
    while (c.decoder->has_key()) {
      const int key = c.decoder->pop_key();
      leaving = leaving || key == kCtrlC || key == terminal::function_key(10, kAlt);
    }
    if (leaving && c.way_out != nullptr) c.way_out();
    terminal::renderer_bell();
  }
  while (c.decoder->has_key()) {
    const int key = c.decoder->pop_key();
    if (key >= terminal::kExtended) {
      c.bytes.push_back(0);
      c.bytes.push_back(key - terminal::kExtended);
    } else {
      c.bytes.push_back(key);
    }
  }
}

void take_keys() {
  Session& c = session();
  if (c.decoder) take_decoded_keys(c);
  note_keys_near(c);
}

// Draws the screen as it is. While text keeps arriving (draws less than
// kFlowing apart) the cursor stays hidden until the text pauses; the
// operator asked something (`asking`) sees it where it belongs at once.
void draw_now(bool asking = false) {
  Session& c = session();
  const Clock::time_point now = Clock::now();
  const bool flowing = !asking && now - c.last_draw < kFlowing;
  c.draw_due = Clock::time_point::max();
  c.cursor_due = flowing ? now + kFlowing : Clock::time_point::max();
  c.last_draw = now;
  c.drawn_version = machine::screen_version();
  terminal::renderer_draw(false, !flowing);
}

// When the screen changed and is not yet drawn, even if the program never
// waits: a busy frame after the last draw.
Clock::time_point frame_deadline() {
  const Session& c = session();
  if (c.drawn_version == machine::screen_version()) return c.draw_due;
  return std::min(c.draw_due, c.last_draw + kBusyFrame);
}

// Before an idle wait: draw, but no more often than a frame; a draw held
// back is made when the frame's time is up.
void draw_before_wait() {
  Session& c = session();
  if (!terminal::renderer_active()) return;
  // Nothing changed since the last draw: nothing to draw and, above all, no
  // timer to set, so that an idle station really sleeps.
  if (c.drawn_version == machine::screen_version()) return;
  const Clock::time_point now = Clock::now();
  if (now - c.last_draw >= kFrame) {
    draw_now();
  } else if (c.draw_due == Clock::time_point::max()) {
    c.draw_due = c.last_draw + kFrame;
  }
}

class KeyboardSource : public host::EventSource {
 public:
  int poll_fd() const override { return session().input_open ? session().in_fd : -1; }
  short poll_events() const override { return session().input_open ? POLLIN : 0; }
  void on_ready(short revents) override {
    Session& c = session();
    if (revents & POLLIN) {
      char buf[256];
      const ssize_t n = read(c.in_fd, buf, sizeof buf);
      if (n > 0) {
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) c.decoder->feed(static_cast<uint8_t>(buf[i]), now);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        c.input_open = false;  // end of input: no more keys
      }
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
      c.input_open = false;
    }
    take_keys();
  }
  Clock::time_point deadline() const override {
    const Session& c = session();
    const Clock::time_point keys = c.decoder ? c.decoder->deadline() : Clock::time_point::max();
    if (!terminal::renderer_active()) return keys;
    return std::min({keys, frame_deadline(), c.cursor_due});
  }
  void on_deadline(Clock::time_point now) override {
    take_keys();
    Session& c = session();
    if (!terminal::renderer_active()) return;
    if (now >= frame_deadline()) {
      draw_now();
    } else if (now >= c.cursor_due) {
      c.cursor_due = Clock::time_point::max();
      terminal::renderer_place_cursor();
    }
  }
};

// Screen output the terminal has not taken yet goes as it can take it.
class OutputSource : public host::EventSource {
 public:
  int poll_fd() const override { return terminal::renderer_fd(); }
  short poll_events() const override { return terminal::renderer_holding() ? POLLOUT : 0; }
  void on_ready(short) override { terminal::renderer_send(); }
};

// The terminal's new size (SIGWINCH), at the next safe point or wait.
void on_resize(int) {
  Session& c = session();
  if (!c.started || !terminal::renderer_active()) return;
  terminal::renderer_resized(c.out_fd);
  c.last_draw = Clock::now();
}

void restore_after_fatal() {
  if (!g_fatal.armed) return;
  g_fatal.armed = 0;
  if (g_fatal.write_fd >= 0 && g_fatal.reset_len > 0) (void)!write(g_fatal.write_fd, g_fatal.reset, g_fatal.reset_len);
  if (g_fatal.in_saved) tcsetattr(g_fatal.in_fd, TCSANOW, &g_fatal.in_modes);
  if (g_fatal.out_saved) tcsetattr(g_fatal.out_fd, TCSANOW, &g_fatal.out_modes);
}

void on_fatal_signal(int signo) {
  restore_after_fatal();
  // SA_RESETHAND put the default action back; this ends the process the
  // way the signal would have.
  raise(signo);
}

void install_fatal_handlers() {
  Session& c = session();
  if (c.handlers_installed) return;
  c.handlers_installed = true;
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  // Every signal whose default action ends the program with a core dump
  // (SIGXFSZ is ignored: a write past the size limit just fails).
  for (int signo : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU})
    sigaction(signo, &sa, nullptr);

  c.previous_terminate = std::set_terminate([] {
    terminal::give_back();
    if (session().previous_terminate != nullptr) session().previous_terminate();
    std::abort();
  });
  std::atexit(terminal::give_back);
  host::add_shutdown_hook(terminal::give_back);
  host::add_before_wait_hook(draw_before_wait);
}

void save_modes(Session& c) {
  if (isatty(c.in_fd) && tcgetattr(c.in_fd, &c.saved_in) == 0) {
    c.saved_in_valid = true;
    g_fatal.in_fd = c.in_fd;
    g_fatal.in_modes = c.saved_in;
    g_fatal.in_saved = true;
  }
  if (isatty(c.out_fd) && tcgetattr(c.out_fd, &g_fatal.out_modes) == 0) {
    g_fatal.out_fd = c.out_fd;
    g_fatal.out_saved = true;
    c.saved_out = g_fatal.out_modes;
    c.saved_out_valid = true;
  }
}

// A line feed the renderer writes scrolls and nothing else: no carriage
// return added on the way. (Input and output are often one terminal: its
// modes as the keyboard left them.)
void plain_line_feeds(Session& c) {
  termios out{};
  if (!c.saved_out_valid || tcgetattr(c.out_fd, &out) != 0) return;
  host::make_line_feeds_plain(out);
  tcsetattr(c.out_fd, TCSANOW, &out);
}

// Raw keyboard: every key as its bytes, Ctrl-C and Ctrl-D included, no echo.
void take_keyboard(Session& c) {
  if (!c.saved_in_valid) return plain_line_feeds(c);
  termios raw = c.saved_in;
  host::make_keyboard_raw(raw);
  tcsetattr(c.in_fd, TCSANOW, &raw);
  plain_line_feeds(c);
}

// Where the screen goes and the keys come from: the terminal that
// VESKA_TTY names, else standard input and output.
void open_terminal(Session& c) {
  if (c.opened) return;
  c.opened = true;
  const char* tty = std::getenv("VESKA_TTY");
  if (tty != nullptr && *tty != '\0') {
    c.tty_fd = open(tty, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    c.tty_errno = c.tty_fd < 0 ? errno : 0;
    if (c.tty_fd >= 0) fcntl(c.tty_fd, F_SETFL, fcntl(c.tty_fd, F_GETFL) & ~O_NONBLOCK);
  }
  c.in_fd = c.tty_fd >= 0 ? c.tty_fd : STDIN_FILENO;
  c.out_fd = c.tty_fd >= 0 ? c.tty_fd : STDOUT_FILENO;
  // Keys come from a terminal, or from whatever else stdin is as long as
  // it can be read (a pipe or a file of key bytes).
  c.input_open = fcntl(c.in_fd, F_GETFL) != -1 && (fcntl(c.in_fd, F_GETFL) & O_ACCMODE) != O_WRONLY;
}

// The terminal opened again for the screen: a description of its own, so
// that not blocking there changes nothing for the shell that shares the
// terminal's other descriptors.
int open_for_drawing(int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int own = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (own < 0) {
    const char* name = ttyname(fd);
    if (name != nullptr) own = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  return own >= 0 ? own : dup(fd);
}

void start_renderer(Session& c) {
  if (!isatty(c.out_fd)) return;
  c.draw_fd = open_for_drawing(c.out_fd);
  if (c.draw_fd < 0 || !terminal::renderer_start(c.draw_fd)) {
    if (c.draw_fd >= 0) close(c.draw_fd);
    c.draw_fd = -1;
    return;
  }
  keep_reset_sequence();
  g_fatal.write_fd = c.draw_fd;
  c.last_draw = Clock::now();
}

}  // namespace

namespace terminal {

bool can_take_over(std::string& error) {
  Session& c = session();
  open_terminal(c);
  const char* tty = std::getenv("VESKA_TTY");
  if (tty != nullptr && *tty != '\0') {
    const std::string named = "VESKA_TTY=" + std::string(tty).substr(0, 60);
    if (c.tty_fd < 0) return error = named + " cannot be opened: " + std::strerror(c.tty_errno), false;
    if (!isatty(c.tty_fd)) return error = named + " is not a terminal", false;
  }
  if (!isatty(c.in_fd)) return error = "standard input is not a terminal", false;
  if (!isatty(c.out_fd)) return error = "standard output is not a terminal", false;
  return terminal::renderer_can_draw(c.out_fd, error);
}

void take_over() {
  Session& c = session();
  if (c.started) return;
  // The character type alone: it decides whether the renderer writes UTF-8,
  // while numbers, times and messages keep the C conventions the program
  // expects.
  std::setlocale(LC_CTYPE, "");
  install_fatal_handlers();
  open_terminal(c);
  save_modes(c);
  host::on_signal(SIGWINCH, on_resize);
  fflush(stdout);
  start_renderer(c);
  take_keyboard(c);
  g_fatal.armed = 1;
  // Asked once the keyboard is raw, so that the answer is not echoed.
  terminal::renderer_probe_margins();

  const terminal::KeyFlavour flavour = terminal::flavour_for_term(std::getenv("TERM"));
  const terminal::Terminfo* caps = terminal::renderer_terminfo();
  c.decoder = std::make_unique<terminal::KeyDecoder>(
      flavour, caps ? terminal::terminfo_keys(*caps, flavour) : std::vector<std::pair<std::string, int>>());
  c.keyboard = std::make_unique<KeyboardSource>();
  host::add_event_source(c.keyboard.get());
  if (terminal::renderer_active()) {
    c.output = std::make_unique<OutputSource>();
    host::add_event_source(c.output.get());
  }
  c.started = true;
}

void on_way_out(void (*way_out)()) { session().way_out = way_out; }

void mouse_wheel(bool on) {
  terminal::renderer_mouse(on);
  keep_reset_sequence();  // a fatal signal switches the reports off too
}

void give_back() {
  Session& c = session();
  if (!c.started) return;
  c.started = false;
  g_fatal.armed = 0;
  if (c.keyboard) host::remove_event_source(c.keyboard.get());
  if (c.output) host::remove_event_source(c.output.get());
  c.keyboard.reset();
  c.output.reset();
  // The last state of the screen (after Alt-F10 a cleared one) is what a
  // terminal without an alternate screen, such as the Linux console, keeps.
  if (terminal::renderer_active()) draw_now();
  terminal::renderer_stop();
  g_fatal.write_fd = -1;
  if (c.draw_fd >= 0) close(c.draw_fd);
  c.draw_fd = -1;
  if (c.saved_out_valid) tcsetattr(c.out_fd, TCSANOW, &c.saved_out);
  if (c.saved_in_valid) tcsetattr(c.in_fd, TCSANOW, &c.saved_in);
  c.saved_in_valid = c.saved_out_valid = false;
  g_fatal.in_saved = g_fatal.out_saved = false;
  if (c.tty_fd >= 0) close(c.tty_fd);
  c.tty_fd = -1;
  c.opened = false;
  c.decoder.reset();
  c.bytes.clear();
  note_keys_near(c);
  c.draw_due = Clock::time_point::max();
  c.cursor_due = Clock::time_point::max();
}

bool take_waiting_keys() {
  take_keys();
  return !session().bytes.empty();
}

int pop_key_code() {
  Session& c = session();
  if (c.bytes.empty()) return -1;
  const int code = c.bytes.front();
  c.bytes.pop_front();
  note_keys_near(c);
  return code;
}

void draw_for_question() {
  take_keys();
  if (session().bytes.empty()) draw_now(true);
}

void bell() {
  if (renderer_active()) {
    renderer_bell();
  } else if (isatty(STDOUT_FILENO)) {
    (void)!write(STDOUT_FILENO, "\a", 1);
  }
}

}  // namespace terminal
