// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-sim as another serial program meets it: a pseudo-terminal to open.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// POSIX leaves it to the program to declare this; it hands the test's own environment to the
// child.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the simulator as a child process with its standard output on a pipe, and makes sure that it
// is gone when the test ends, even after a failed assertion.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), VESKA_SIM_BINARY);
    std::vector<char*> argv;
    // The pointers refer into `args`, so they are taken after the insert, which may move the
    // strings, and `args` must not change before the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number and may leave the pid unspecified, so -1 is set here to
    // mark that there is no child.
    if (posix_spawn(&pid_, VESKA_SIM_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its own write end, the pipe would never report its end, and
    // first_line() would wait out its time when the child exits without printing.
    close(out[1]);
    stdout_ = out[0];
  }
  ~SimProcess() {
    // A child already waited for must not be signalled again: its pid may belong to another
    // process by then. A pid of -1 would address every process the test may signal.
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }

  // The first line the program prints.
  std::string first_line() {
    std::string line;
    // Read one character at a time, so that nothing behind the newline is taken from the pipe.
    char c;
    while (wait_readable(stdout_, 5s) && read(stdout_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  // Exit status after `signo` (0: none, only wait), or -1.
  int end_with(int signo) {
    if (signo != 0) kill(pid_, signo);
    int status = 0;
    // Asks every 5 ms for up to 5 s, so a simulator that ignores the signal fails the test instead
    // of blocking it.
    for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(5ms))
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        // A death by signal is told apart from a normal exit: SIGTERM without a handler would give
        // 128 + 15 = 143, not the 0 the tests want.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    return -1;
  }

  static bool wait_readable(int fd, Clock::duration timeout) {
    pollfd p{fd, POLLIN, 0};
    // poll() also returns a positive count when the other side has hung up; the read that follows
    // then finds the end.
    return poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count())) > 0;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool ended_ = false;
};

// Opens the device side as a serial program would, in raw mode.
int open_serial(const std::string& path) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  // Without raw mode the terminal layer would echo, wait for whole lines and translate carriage
  // returns, and the exact comparisons would fail.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

std::string read_until(int fd, const std::string& needle) {
  std::string got;
  auto until = Clock::now() + 5s;
  while (got.find(needle) == std::string::npos && Clock::now() < until) {
    if (!SimProcess::wait_readable(fd, 100ms)) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }
  // After 5 s this returns what did arrive, so a failed comparison shows it.
  return got;
}

TEST(VeskaSim, Ts440AnswersOnItsPseudoTerminal) {
  SimProcess sim({"ts440", "--seed", "7"});
  ASSERT_GT(sim.pid(), 0);
  std::string path = sim.first_line();
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
  int fd = open_serial(path);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, "FA;IF;", 6), 6);
  // Four blanks and a semicolon occur only at the end of the information report, so both answers
  // are in by then.
  std::string got = read_until(fd, "    ;");
  EXPECT_EQ(got, "FA00014085000;IF00014085000     +00000000006000    ;");
  close(fd);
  // A second client finds it still serving.
  fd = open_serial(path);
  ASSERT_EQ(write(fd, "XX;", 3), 3);
  EXPECT_EQ(read_until(fd, ";"), "?;");
  close(fd);
  EXPECT_EQ(sim.end_with(SIGTERM), 0);
}

TEST(VeskaSim, Pk232GreetsAndEndsOnInterrupt) {
  SimProcess sim({"pk232", "--seed", "3", "--speed", "2"});
  int fd = open_serial(sim.first_line());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_until(fd, "cmd:"), "\r\nPK-232 SIMULATOR READY\r\ncmd:");
  // Five bytes: Ctrl-C, FOO and a carriage return. The literal is split because F is a hexadecimal
  // digit.
  ASSERT_EQ(write(fd,
                  "\x03"
                  "FOO\r",
                  5),
            5);
  EXPECT_EQ(read_until(fd, "?bad\r\ncmd:"), "\r\ncmd:FOO\r\n?bad\r\ncmd:");
  close(fd);
  EXPECT_EQ(sim.end_with(SIGINT), 0);
}

TEST(VeskaSim, RefusesBadArguments) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"kx3"}, {"pk232", "--seed"}, {"pk232", "--seed", "abc"}, {"ts440", "--baud", "7"}, {"pk232?seed=1"}}) {
    SimProcess sim(args);
    EXPECT_EQ(sim.first_line(), "") << "prints no path";
    // No signal is sent: the program must end by itself with status 2. The first row has no
    // arguments, so args[0] may not be touched there.
    EXPECT_EQ(sim.end_with(0), 2) << (args.empty() ? "" : args[0]);
  }
}

}  // namespace
