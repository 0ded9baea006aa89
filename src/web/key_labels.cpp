// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/key_labels.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace web {
namespace {

constexpr size_t kAnswerMax = 4096;  // ten short lines; more is no answer of veska's
// One budget for the whole answer, however many reads it takes.
constexpr int kAnswerWaitMs = 3000;

// The key a line names, "CTRL-F1" to "CTRL-F10": its number, or 0.
int key_number(std::string_view word) {
  constexpr std::string_view prefix = "CTRL-F";
  // One or two characters may follow the prefix, so the number stays below 100 and cannot
  // overflow; "CTRL-F" alone and "CTRL-F100" both give 0.
  if (word.substr(0, prefix.size()) != prefix || word.size() < prefix.size() + 1 || word.size() > prefix.size() + 2)
    return 0;
  int n = 0;
  for (char c : word.substr(prefix.size())) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kCtrlKeys ? n : 0;
}

// Filters and cuts in one pass: a byte left out does not count towards kKeyLabelMax, so the limit
// applies to the characters kept.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= 0x20 && c < 0x7F && out.size() < kKeyLabelMax) out += c;
  return out;
}

// veska's standard output until it closes, kAnswerMax bytes or the deadline.
std::string read_answer(int fd) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (answer.size() < kAnswerMax) {
    // Worked out again on each turn, so that output trickling in cannot stretch the wait past the
    // deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) break;
    char buffer[1024];
    // Asks for no more than the room left, so the answer ends at exactly kAnswerMax bytes at the
    // longest. A result of 0 is the end of the pipe.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, kAnswerMax - answer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

// `program args --labels` in `dir`: its standard output a pipe, nothing
// else of ours, no signal blocked.
bool spawn_labels(const std::string& program, const std::vector<std::string>& args, const std::string& dir, int out,
                  pid_t& pid, std::string& error) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  words.emplace_back("--labels");
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // These pointers lead into the strings of words, which must not grow or change from here until
  // the spawn has returned.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 does not carry the pipe's close-on-exec flag, so it stays open in the
  // new program while the original closes.
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child changes directory, so ours stays as it is.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked or ignored signal would stay so in the new program. The empty mask unblocks them and
  // the full set restores the default actions; neither takes effect without its flag below.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int failure = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (failure != 0) error = (dir.empty() ? program : dir + ", " + program) + ": " + std::strerror(failure);
  return failure == 0;
}

}  // namespace

KeyLabels parse_key_labels(std::string_view text) {
  KeyLabels labels;
  std::array<bool, kCtrlKeys> seen{};
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // With no newline left, end is npos and the rest of the text is the line, so a last line
    // without its newline still counts.
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t space = line.find(' ');
    const int n = key_number(line.substr(0, space));
    if (n == 0 || seen[n - 1]) continue;
    // Marked before the label is looked at: after a bare "CTRL-F3", a later "CTRL-F3 TEXT" is
    // skipped and the label stays empty.
    seen[n - 1] = true;
    if (space != std::string_view::npos) labels[n - 1] = printable(line.substr(space + 1));
  }
  return labels;
}

bool read_key_labels(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     KeyLabels& labels, std::string& error) {
  labels = {};
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return error = std::strerror(errno), false;
  pid_t pid = -1;
  const bool spawned = spawn_labels(program, args, dir, pipe_ends[1], pid, error);
  // Our copy of the writing end has to go before the reading starts: while it is open the pipe
  // never reports its end, and each call would last until the deadline.
  close(pipe_ends[1]);
  const std::string answer = spawned ? read_answer(pipe_ends[0]) : "";
  close(pipe_ends[0]);
  if (!spawned) return false;
  // An answer that has not ended by now never will: veska is not waited for.
  kill(pid, SIGKILL);
  int status = 0;
  // Collects the killed child so that it does not stay behind as a zombie; a signal that
  // interrupts the wait only starts it again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  labels = parse_key_labels(answer);
  // The text alone decides whether this was an answer. The exit status does not, since the kill
  // above may have caused it.
  if (answer.find("CTRL-F2 ") == std::string::npos) return error = "veska gave no labels (--labels)", false;
  return true;
}

}  // namespace web
