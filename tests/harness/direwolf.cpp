// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/direwolf.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "harness/hamlib.h"

// Puts two software modems on a simulated radio channel and proves that the channel carries before
// a test relies on it. A process first moves into a network namespace; DireWolfPair::start then
// brings up the audio server, launches both modems, waits for their ports and connects one
// AgwClient to each. wait_for_air picks up from there, consuming the reply to the registration
// start sent and exchanging check frames both ways. Spawned owns each child process by its pid,
// and AgwClient turns socket bytes into a queue of frames that its callers search by kind.
// Configuration files, logs and the audio socket share the pair's temporary directory.
extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

bool bring_up_loopback() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

// The caller owns the returned descriptor; a socket that fails to connect is closed here and gives
// -1.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Sends `from`'s unnumbered frames through the air until `to`, which sees
// every frame its Dire Wolf hears, has heard one; false after `timeout`.
bool goes_through(AgwClient& from, const char* call, AgwClient& to, Duration timeout) {
  constexpr std::string_view kCheck = "AIR CHECK";
  const agw::Frame heard_frames{0, 'k', 0, "", "", ""};  // a switch: on, then off
  to.send(heard_frames);
  bool heard = false;
  for (auto until = Clock::now() + timeout; !heard && Clock::now() < until;) {
    from.send(agw::Frame{0, 'M', agw::kNoLayer3, call, "TEST", std::string(kCheck)});
    // One frame's time on the air and then some, before it is sent again.
    for (auto again = Clock::now() + 600ms; !heard && Clock::now() < again;) {
      // A timeout gives a frame with empty data, which cannot contain the check text, so it simply
      // counts as not heard.
      const agw::Frame frame = to.wait_for('K', 100ms);
      heard = frame.data.find(kCheck) != std::string::npos;
    }
  }
  // Sent whether or not the frame was heard, so that the client is not left with monitoring
  // switched on.
  to.send(heard_frames);
  return heard;
}

}  // namespace

bool have_direwolf() { return !find_program("direwolf").empty() && !find_program("pulseaudio").empty(); }

bool enter_own_network(std::string& why) {
  if (::unshare(CLONE_NEWNET) != 0) {
    // Not root: a user namespace of its own first, the test's user and
    // group mapped onto themselves.
    const uid_t uid = ::getuid();
    // Both ids are read before unshare: in a new user namespace with no maps yet, getuid and
    // getgid give the overflow id instead.
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      why = std::string("unshare: ") + std::strerror(errno);
      return false;
    }
    // Linux lets an unprivileged process write gid_map only after setgroups has been denied, so
    // this has to come before the maps.
    write_file("/proc/self/setgroups", "deny");
    // Each line holds the id inside, the id outside and a length: user 1000 writes "1000 1000 1",
    // which maps that one id onto itself.
    if (!write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
      why = "the user namespace's maps cannot be written";
      return false;
    }
  }
  if (!bring_up_loopback()) {
    why = std::string("the loopback interface: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// ---- Spawned --------------------------------------------------------------

bool Spawned::start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  // A child from an earlier start is killed and reaped first, since overwriting pid_ would lose
  // track of it.
  stop();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Opened for appending, so a program started again adds to its earlier log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order they were added: stdout must already be the log when stderr is
  // made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> environment(env);
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);  // the first of a name counts
  // These arrays point into the strings of argv and environment. They are filled only once
  // environment is complete, because a growing vector moves its strings and would leave the
  // pointers dangling.
  std::vector<char*> args, envp;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] has to be a path. After a failure the pid's
  // content is unspecified, hence the reset to -1.
  if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid_ > 0;
}

// Waiting after the kill reaps the child, so no zombie stays and its ports are released by the
// time this returns. Calling it again does nothing.
void Spawned::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// More than a query: when the child has ended, waitpid reaps it here and pid_ is forgotten, so a
// later stop() cannot signal an unrelated process that was given the same number.
bool Spawned::running() {
  if (pid_ <= 0) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

// ---- AgwClient ------------------------------------------------------------

bool AgwClient::open(int port) {
  close();
  fd_ = connect_to(port);
  return fd_ >= 0;
}

void AgwClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void AgwClient::send(const agw::Frame& frame) {
  const std::string bytes = agw::encode(frame);
  for (size_t at = 0; at < bytes.size();) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the test; the caller is not told
    // and notices only by the missing answer.
    const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// Searching consumes: with K, X, K queued, asking for X returns it, drops the first K and keeps
// the last. If nothing matches, the whole queue is dropped, so frames of different kinds must be
// asked for in the order they arrive.
std::optional<agw::Frame> AgwClient::found(char kind) {
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (frames_[i].kind != kind) continue;
    agw::Frame frame = frames_[i];
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<long>(i) + 1);
    return frame;
  }
  frames_.clear();
  return std::nullopt;
}

// False means the connection ended or the reader rejected the bytes; a wait that merely ran out
// returns true. Complete frames are appended to frames_, while the reader is kept between calls,
// as a block can end in the middle of a frame.
bool AgwClient::read(Duration wait) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char block[4096];
  const ssize_t n = ::recv(fd_, block, sizeof block, 0);
  return n > 0 && reader_.feed(std::string_view(block, static_cast<size_t>(n)), frames_);
}

std::optional<agw::Frame> AgwClient::take(char kind) {
  if (std::optional<agw::Frame> frame = found(kind)) return frame;
  read(0ms);
  return found(kind);
}

agw::Frame AgwClient::wait_for(char kind, Duration timeout) {
  // The deadline is fixed once, so a stream of other frames cannot prolong the wait. The queue is
  // searched before the time is checked, so a frame already queued is returned even with a zero
  // timeout.
  for (auto until = Clock::now() + timeout;;) {
    if (std::optional<agw::Frame> frame = found(kind)) return *frame;
    const auto left = std::chrono::duration_cast<Duration>(until - Clock::now());
    if (left.count() <= 0 || !read(left)) return {};
  }
}

// ---- DireWolfPair ---------------------------------------------------------

std::vector<std::string> DireWolfPair::audio_env() const {
  return {"PULSE_SERVER=unix:" + dir_.file("pulse.sock"), "HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path()};
}

bool DireWolfPair::start(std::string& why) {
  // One one-way sink each direction: each Dire Wolf sends into its own and
  // listens to the other's monitor.
  dir_.write("radio.pa", "load-module module-native-protocol-unix socket=" + dir_.file("pulse.sock") +
                             " auth-anonymous=1\n"
                             "load-module module-null-sink sink_name=near_out rate=48000 channels=1\n"
                             "load-module module-null-sink sink_name=far_out rate=48000 channels=1\n");
  // The idle time of -1 keeps the server running while no client is connected, and -n skips the
  // default script so that only radio.pa sets it up.
  if (!pulse_.start({find_program("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--disallow-exit", "-F", dir_.file("radio.pa")},
                    audio_env(), dir_.file("pulse.log"))) {
    why = "pulseaudio did not start";
    return false;
  }
  bool audio_up = false;
  for (auto until = Clock::now() + 10s; !audio_up && Clock::now() < until; std::this_thread::sleep_for(20ms))
    audio_up = dir_.exists("pulse.sock") && pulse_.running();
  if (!audio_up) {
    why = "pulseaudio did not come up: " + dir_.read("pulse.log");
    return false;
  }
  // Both are launched before either is waited for, so their start-up times overlap.
  if (!launch(near_, "near", kNearPort, why) || !launch(far_, "far", kFarPort, why) ||
      !listening(near_, "near", kNearPort, why) || !listening(far_, "far", kFarPort, why))
    return false;
  if (!far_client_.open(kFarPort) || !near_client_.open(kNearPort)) {
    why = "a Dire Wolf's AGW port took no connection";
    return false;
  }
  // Answered once Dire Wolf takes up the connection, which it looks for
  // once a second.
  far_client_.send(agw::register_call(kFarCall));
  return true;
}

// Call this once after start(): it consumes the single reply to the registration sent there, and
// closes the near client at the end. Reading other kinds from far() beforehand would discard that
// reply.
bool DireWolfPair::wait_for_air(std::string& why) {
  if (!agw::registered(far_client_.wait_for('X', 5s))) {
    why = "the far Dire Wolf did not register " + std::string(kFarCall);
    return false;
  }
  // The second direction is tried only if the first carried, so a dead channel fails after 20
  // seconds, not 40.
  const bool carries =
      goes_through(far_client_, kFarCall, near_client_, 20s) && goes_through(near_client_, kNearCall, far_client_, 20s);
  near_client_.close();
  if (!carries) why = "no frame went through the air between the two Dire Wolf";
  return carries;
}

bool DireWolfPair::start_near(std::string& why) {
  return launch(near_, "near", kNearPort, why) && listening(near_, "near", kNearPort, why);
}

// The air is the test's alone and no radio is keyed: a Dire Wolf sends as
// soon as the channel is clear (PERSIST 255), with a short lead-in and
// tail; the link's own timers (FRACK, RETRY) are Dire Wolf's.
bool DireWolfPair::launch(Spawned& process, const std::string& name, int port, std::string& why) {
  const bool near = name == "near";
  const std::string conf = dir_.file(name + ".conf");
  // The devices are crossed: the near one listens to far_out.monitor and plays into near_out, the
  // far one the reverse. KISS takes the port after AGW, so 8000 brings 8001 and 8010 brings 8011.
  dir_.write(name + ".conf", std::string("ADEVICE pulse:") + (near ? "far_out.monitor" : "near_out.monitor") +
                                 " pulse:" + (near ? "near_out" : "far_out") +
                                 "\nARATE 48000\nACHANNELS 1\nCHANNEL 0\nMYCALL " + (near ? kNearCall : kFarCall) +
                                 "\nMODEM 1200\nDWAIT 0\nSLOTTIME 1\nPERSIST 255\nTXDELAY 10\nTXTAIL 5\nAGWPORT " +
                                 std::to_string(port) + "\nKISSPORT " + std::to_string(port + 1) + "\n");
  if (!process.start({find_program("direwolf"), "-t", "0", "-c", conf}, audio_env(), dir_.file(name + ".log"))) {
    why = "the " + name + " Dire Wolf did not start";
    return false;
  }
  return true;
}

// Its AGW port, read from the system's sockets: a connection to see it
// would take up one of Dire Wolf's few clients until it noticed the close.
bool DireWolfPair::listening(Spawned& process, const std::string& name, int port, std::string& why) {
  // A modem that exits ends the wait at once, and its log then goes into the reason.
  for (auto until = Clock::now() + 20s; process.running() && Clock::now() < until; std::this_thread::sleep_for(20ms)) {
    const std::vector<int> ports = listening_ports(process.pid());
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) return true;
  }
  why = "the " + name + " Dire Wolf did not come up: " + dir_.read(name + ".log");
  return false;
}

bool ask_for_packet_link(Terminal& t, const std::string& call, std::string& why) {
  // The comma expression stores the reason and the screen in `why`, then yields false for the
  // caller to return.
  const auto failed = [&](const char* waited) { return why = std::string(waited) + "\n" + t.screen_text(), false; };
  t.send(keys::F(2));
  if (!t.wait_for_text("SELECT:")) return failed("the mode menu");
  t.send("9");
  if (!t.wait_for_text("HF/VHF?")) return failed("HF/VHF?");
  t.send("V");
  if (!t.wait_for_row(2, "PACKET")) return failed("PACKET on the status line");
  t.send(keys::F(10));
  if (!t.wait_for_text("CALL SIGN?")) return failed("CALL SIGN?");
  // Success means only that the call sign was typed; whether the link comes up is left to the
  // caller to check.
  t.send(call + "\r");
  return true;
}

}  // namespace harness
