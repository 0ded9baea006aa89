// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/fldigi.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fldigi/xmlrpc.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// `argv` run through the shell's exec with `env` before it and its output
// to `log`, so that the child's pid is the program's own and a chatty
// program never fills a pipe.
std::vector<std::string> logged(const std::vector<std::string>& env, const std::vector<std::string>& argv,
                                const std::string& log, const std::string& redirects = "") {
  std::string command = "exec env";
  for (const std::string& e : env) command += " '" + e + "'";
  for (const std::string& a : argv) command += " '" + a + "'";
  command += " " + (redirects.empty() ? ">'" + log + "' 2>&1" : redirects);
  return {"/bin/sh", "-c", command};
}

// One XML-RPC call over a connection of its own; nothing on failure.
XmlRpcAnswer xmlrpc_call(int port, const std::string& method, const std::vector<std::string>& params,
                         Duration timeout = 5000ms) {
  std::vector<fldigi::Value> values;
  for (const std::string& p : params) {
    if (p.rfind("i:", 0) == 0) values.push_back(fldigi::Value::integer(std::stoll(p.substr(2))));
    else if (p.rfind("b:", 0) == 0) values.push_back(fldigi::Value::boolean(p == "b:1"));
    else values.push_back(fldigi::Value::string(p));
  }
  XmlRpcAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return answer;
  }
  const std::string request = fldigi::encode_call("127.0.0.1", method, values);
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return answer;
  }
  fldigi::ReplyReader reader;
  char buffer[4096];
  for (auto until = Clock::now() + timeout; reader.state() == fldigi::ReplyReader::State::kReading;) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reader.feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  ::close(fd);
  if (reader.state() != fldigi::ReplyReader::State::kDone) return answer;
  answer.ok = !reader.fault();
  answer.text = reader.value().text;
  return answer;
}

}  // namespace

bool have_fldigi_programs() {
  return !find_program("fldigi").empty() && !find_program("pulseaudio").empty() && !find_program("Xvfb").empty();
}

Air::Air() {
  const std::string socket = dir_.file("pulse.sock");
  pulse_server_ = "unix:" + socket;
  // Silence goes into both sinks a fifth of a second at a time, as a
  // receiver's audio comes: a sink nobody plays into hands its monitor's
  // listener its sound in blocks of more than a second, and fldigi then
  // changes its modem only once the block under way has come.
  dir_.write("air.pa", "load-module module-native-protocol-unix socket=" + socket +
                           " auth-anonymous=1\n"
                           "load-module module-null-sink sink_name=a2b rate=48000 channels=1\n"
                           "load-module module-null-sink sink_name=b2a rate=48000 channels=1\n"
                           "load-module module-null-source source_name=silence rate=48000 channels=1\n"
                           "load-module module-loopback source=silence sink=a2b latency_msec=200\n"
                           "load-module module-loopback source=silence sink=b2a latency_msec=200\n");
  const std::vector<std::string> env = {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path()};
  pulse_.start(logged(env,
                      {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--disallow-exit", "-F", dir_.file("air.pa")},
                      dir_.file("pulse.log")));
  // Xvfb picks a free display and says which.
  xvfb_.start(logged({}, {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, "",
                     "3>&1 >/dev/null 2>&1"));
  const std::string number = xvfb_.first_line(20000ms);
  if (number.empty()) error_ = "Xvfb did not start";
  display_ = ":" + number;
  for (auto until = Clock::now() + 20s; error_.empty(); std::this_thread::sleep_for(50ms)) {
    ProgramOptions pactl;
    pactl.argv = {find_program("pactl"), "info"};
    pactl.env["PULSE_SERVER"] = pulse_server_;
    if (run_program(pactl).status == 0) break;
    if (Clock::now() > until) error_ = "PulseAudio did not start: " + dir_.read("pulse.log");
  }
}

Air::~Air() {
  pulse_.stop();
  xvfb_.stop();
}

Fldigi::Fldigi(const Air& air, std::string call, std::string sink, std::string source)
    : air_(air), call_(std::move(call)), sink_(std::move(sink)), source_(std::move(source)) {
  dir_ = air_.dir().file("fldigi-" + call_);
  std::filesystem::create_directories(dir_ + "/macros");
  air_.dir().write("fldigi-" + call_ + "/fldigi_def.xml",
                   "<FLDIGI_DEFS>\n<MYCALL>" + call_ + "</MYCALL><AUDIOIO>2</AUDIOIO><PULSESERVER>" +
                       air_.pulse_server() +
                       "</PULSESERVER>\n<XMLRPC_ADDRESS>127.0.0.1</XMLRPC_ADDRESS>"
                       "<CONFIRMEXIT>0</CONFIRMEXIT><SAVECONFIG>0</SAVECONFIG>"
                       "<RECEIVERSID>0</RECEIVERSID><TRANSMITRSID>0</TRANSMITRSID>\n</FLDIGI_DEFS>\n");
  air_.dir().write("fldigi-" + call_ + "/macros/macros.mdf",
                   "//fldigi macro definition file extended\n"
                   "/$ 46 BAUDOT\n<MODEM:RTTY:170:45.45:5>\n"
                   "/$ 47 ASCII\n<MODEM:RTTY:170:110:7>\n");
}

Fldigi::~Fldigi() { stop(); }

void Fldigi::stop() { process_.stop(); }

bool Fldigi::answers(int port) {
  XmlRpcAnswer answer = xmlrpc_call(port, "fldigi.name_version", {}, 1000ms);
  return answer.ok && answer.text.rfind("fldigi", 0) == 0;
}

bool Fldigi::spawn() {
  const std::vector<std::string> env = {"HOME=" + dir_, "DISPLAY=" + air_.display(),
                                        "PULSE_SERVER=" + air_.pulse_server(), "PULSE_SINK=" + sink_,
                                        "PULSE_SOURCE=" + source_};
  const std::string port = std::to_string(port_);
  return process_.start(logged(env,
                               {"fldigi", "--config-dir", dir_ + "/", "--home-dir", dir_ + "/", "--xmlrpc-server-port",
                                port, "--arq-server-port", "0", "--kiss-server-port-io", "0", "--kiss-server-port-o",
                                "0", "--rx-ipc-key", "0", "--tx-ipc-key", "0"},
                               dir_ + "/fldigi.log"));
}

void Fldigi::launch() {
  if (!process_.running()) spawn();
}

bool Fldigi::start() {
  // The first time on ports of its own choosing; again on the same XML-RPC
  // port, which another program may hold for a moment.
  launch();
  for (auto until = Clock::now() + 60s; process_.running() && Clock::now() < until;) {
    // XML-RPC answers a few seconds after the start. Of the ports fldigi
    // listens on, it is the one on every address (fldigi 4.1 binds it so
    // whatever XMLRPC_ADDRESS says); the others (ARQ) would transmit what
    // they are sent, and are never asked.
    // A first start has only to come up, however busy the machine; a start
    // again may have found its port held, and is tried once more.
    const auto wait = port_ == 0 ? until : std::min(until, Clock::now() + 30s);
    for (; Clock::now() < wait; std::this_thread::sleep_for(100ms)) {
      for (int candidate : listening_ports(process_.pid(), true)) {
        if ((port_ == 0 || candidate == port_) && answers(candidate)) {
          port_ = candidate;
          received_.clear();
          return true;
        }
      }
      if (::kill(process_.pid(), 0) != 0) break;
    }
    process_.stop();
    if (Clock::now() < until) spawn();
  }
  return false;
}

XmlRpcAnswer Fldigi::call(const std::string& method, const std::vector<std::string>& params) {
  return xmlrpc_call(port_, method, params);
}

bool Fldigi::wait_received(const std::string& text, Duration timeout) {
  for (auto until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
    received_ += call("rx.get_data").text;
    if (received_.find(text) != std::string::npos) return true;
  }
  return false;
}

void Fldigi::transmit(const std::string& text) {
  call("text.add_tx", {text + "^r"});
  call("main.tx");
}

bool Fldigi::wait_modem(const std::string& name, const std::string& status, Duration timeout) {
  for (auto until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
    std::string shown = call("main.get_status1").text;
    std::erase(shown, ' ');
    if (call("modem.get_name").text == name && shown.rfind(status, 0) == 0) return true;
  }
  return false;
}

bool Fldigi::transmitting() { return call("main.get_trx_state").text == "TX"; }

}  // namespace harness
