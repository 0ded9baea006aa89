// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Device lines that fail while veska runs, and lines another program wants,
// as the operator meets them: the real veska in a terminal, with the
// test's pseudo-terminals as the devices.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

constexpr int kBottomRow = 25;

// A new pseudo-terminal from `ptmx`, which takes over `device`'s master
// descriptor, so that the test reads what veska writes to it. Returns the
// path of its device node under `pts`.
std::string new_pty_for(PtyDevice& device, const std::string& ptmx, const std::string& pts) {
  int master = ::open(ptmx.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(master, 0) << ptmx << ": " << std::strerror(errno);
  unsigned number = 0;
  int unlock = 0;
  EXPECT_EQ(::ioctl(master, TIOCSPTLCK, &unlock), 0);
  EXPECT_EQ(::ioctl(master, TIOCGPTN, &number), 0);
  EXPECT_GE(::dup3(master, device.master_fd(), O_CLOEXEC), 0);  // veska must not inherit it
  ::close(master);
  return pts + "/" + std::to_string(number);
}

// The device's cable pulled: its pseudo-terminal closes (its node goes
// with it) and the test's descriptor reads nothing meanwhile.
void pull_cable(PtyDevice& device) {
  int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(::dup3(nothing, device.master_fd(), O_CLOEXEC), 0);
  ::close(nothing);
}

// How the device is reached, and how it goes and comes back.
enum class Wiring {
  kSymlink,  // a stable name such as /dev/serial/by-id/..., pointing at the device
  kNode,  // the device node itself disappears and reappears, as a USB adapter's does
};

struct LineCase {
  const char* what;
  Wiring wiring;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class LineLost : public ::testing::TestWithParam<LineCase> {};

// A private instance of the pseudo-terminal file system, so that a node
// that vanishes comes back under the same name, as /dev/ttyUSB0 does. It
// needs a mount namespace of the test's own (and its children's).
bool private_pts(const std::string& dir) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  ::mkdir(dir.c_str(), 0755);
  return ::mount("devpts", dir.c_str(), "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") == 0;
}

TEST_P(LineLost, TheNoticeShowsUntilTheDeviceIsBackAndNothingAcceptedIsLost) {
  const LineCase& c = GetParam();
  TempDir devices;
  std::string ptmx = "/dev/ptmx", pts = "/dev/pts";
  if (c.wiring == Wiring::kNode) {
    pts = devices.file("pts");
    ptmx = pts + "/ptmx";
    if (!private_pts(pts)) GTEST_SKIP() << "no mount namespace for a pseudo-terminal file system of our own";
  }
  const std::string line = c.wiring == Wiring::kSymlink ? devices.file("ttyUSB0") : pts + "/0";
  StationOptions options;
  options.env["VESKA_COM1"] = line;
  Station st(options);
  const std::string first = new_pty_for(st.pk232, ptmx, pts);
  if (c.wiring == Wiring::kSymlink) {
    ASSERT_EQ(::symlink(first.c_str(), line.c_str()), 0);
  }
  ASSERT_EQ(first, c.wiring == Wiring::kNode ? line : first);
  st.start_ready();
  Terminal& t = st.term();
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "VESKA by QX0ZZ"));

  t.send(keys::F(10));
  ASSERT_TRUE(st.pk232.wait_for("\x03X\r")) << st.pk232.received();
  st.pk232.settle(100ms);
  st.pk232.clear();

  pull_cable(st.pk232);
  if (c.wiring == Wiring::kSymlink) ::unlink(line.c_str());
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "COM1 (PK232) down: " + line)) << t.screen_text();
  // First the hang-up, then what the retries find: no device at the path.
  EXPECT_TRUE(t.wait_for_row(kBottomRow, line + ": device gone")) << t.row_text(kBottomRow);
  EXPECT_EQ(t.row_text(kBottomRow).find("VESKA by QX0ZZ"), std::string::npos);

  // Typed meanwhile: the driver holds it, and it shows as typed.
  const std::string typed = "BACK SOON";
  for (char ch : typed) t.send(std::string(1, ch));
  ASSERT_TRUE(t.wait_for_text(typed)) << t.screen_text();

  const std::string second = new_pty_for(st.pk232, ptmx, pts);
  if (c.wiring == Wiring::kSymlink) {
    ASSERT_EQ(::symlink(second.c_str(), line.c_str()), 0);
  }
  ASSERT_EQ(second, c.wiring == Wiring::kNode ? line : second);
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "VESKA by QX0ZZ", 5s)) << t.screen_text();
  ASSERT_TRUE(st.pk232.wait_for(typed)) << st.pk232.received();
  st.pk232.settle(100ms);
  EXPECT_EQ(st.pk232.received(), typed);

  // The device came back with the line settings veska had set: 1,200
  // baud, 8 bits, raw.
  termios tio{};
  ASSERT_EQ(::tcgetattr(st.pk232.master_fd(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B1200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(st.exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Wirings, LineLost,
                         ::testing::Values(LineCase{"symlink", Wiring::kSymlink}, LineCase{"node", Wiring::kNode}),
                         [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.what); });

// A hundred tuning steps (PgUp) while the TS-440's adapter is out: they fill
// the transmit ring, and the send waits for room; the adapter is back well
// within that wait, and every step reaches the rig.
TEST(LineLostMidSend, NothingIsLostWhenTheLineIsBackWithinTheWait) {
  TempDir devices;
  const std::string line = devices.file("ttyUSB1");
  StationOptions options;
  options.env["VESKA_COM2"] = line;
  Station st(options);
  ASSERT_EQ(::symlink(new_pty_for(st.ts440, "/dev/ptmx", "/dev/pts").c_str(), line.c_str()), 0);
  st.start_ready();
  Terminal& t = st.term();

  pull_cable(st.ts440);
  ::unlink(line.c_str());
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "COM2 (TS440) down: " + line)) << t.screen_text();
  t.send(keys::kPgUp);
  const std::string back = new_pty_for(st.ts440, "/dev/ptmx", "/dev/pts");
  ASSERT_EQ(::symlink(back.c_str(), line.c_str()), 0);

  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "UP;";
  ASSERT_TRUE(st.ts440.wait_for(hundred, 10s)) << st.ts440.received().size() << " bytes";
  st.ts440.settle(100ms);
  EXPECT_EQ(st.ts440.received(), hundred);
  EXPECT_TRUE(t.wait_for_row(kBottomRow, "VESKA by QX0ZZ")) << t.row_text(kBottomRow);
  EXPECT_EQ(st.exit(), 0);
}

// A second program on a line veska holds, and a user not allowed on the
// device: start-up stops with its usual message, and standard error says why.
TEST(LineOwnership, ASecondProgramAndAStrangerAreTurnedAway) {
  Station st;
  st.start_ready();
  struct Case {
    const char* what;
    std::vector<std::string> wrapper;
    const char* reason;
  };
  const Case cases[] = {
      {"second veska", {}, "in use by another program"},
      {"user outside the group",
       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
       "the user must be in the device's group "},
  };
  for (const Case& c : cases) {
    if (!c.wrapper.empty() && ::geteuid() != 0) continue;  // only root can become another user
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    dir.write("VESKA.MSG", station_file(dir));
    ::chmod(dir.file("VESKA.MSG").c_str(), 0644);
    PtyDevice ts440;
    ProgramOptions p;
    p.argv = c.wrapper;
    p.argv.push_back(VESKA_BINARY);
    p.cwd = dir.path();
    p.env = {{"VESKA_COM1", st.pk232.path()}, {"VESKA_COM2", ts440.path()}, {"VESKA_PRN", "/dev/null"}};
    RunResult r = run_program(p);
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n") << c.what;
    EXPECT_NE(r.err.find("veska: " + st.pk232.path() + ": "), std::string::npos) << c.what << ": " << r.err;
    std::string reason = c.reason;
    struct stat device {};
    if (!c.wrapper.empty() && ::stat(st.pk232.path().c_str(), &device) == 0) {
      if (device.st_gid == 0) {
        reason = "with mode ";  // root's group: joining it is no advice (below)
      } else if (const group* owner = ::getgrgid(device.st_gid)) {
        reason += owner->gr_name;
      }
    }
    EXPECT_NE(r.err.find(reason), std::string::npos) << c.what << ": " << r.err;
  }
  // The first veska still has its line.
  st.term().send(keys::F(10));
  EXPECT_TRUE(st.pk232.wait_for("\x03X\r")) << st.pk232.received();
  EXPECT_EQ(st.exit(), 0);
}

// A device the user may not open: joining its group is the advice only
// where that group is not root's; a device left to root gets its owner and
// mode, and the way to give it to dialout.
TEST(LineOwnership, APermissionErrorSaysWhatHelps) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can become another user and give a file away";
  const group* dialout = ::getgrnam("dialout");
  struct Case {
    gid_t gid;
    const char* advice;
  };
  std::vector<Case> cases = {
      {0,
       "(it belongs to root:root with mode 0660; a udev rule can give it to the group dialout "
       "(GROUP=\"dialout\", MODE=\"0660\"), then sudo adduser $USER dialout and log in again)\n"}};
  if (dialout != nullptr)
    cases.push_back({dialout->gr_gid,
                     "(the user must be in the device's group dialout: sudo adduser $USER dialout, "
                     "then log in again)\n"});
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    dir.write("VESKA.MSG", station_file(dir));
    ::chmod(dir.file("VESKA.MSG").c_str(), 0644);
    const std::string device = dir.file("ttyUSB0");
    dir.write("ttyUSB0", "");
    ASSERT_EQ(::chown(device.c_str(), 0, c.gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    ProgramOptions p;
    p.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VESKA_BINARY};
    p.cwd = dir.path();
    p.env = {{"VESKA_COM1", device}, {"VESKA_PRN", "/dev/null"}};
    RunResult r = run_program(p);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "veska: " + device + ": Permission denied " + c.advice);
    EXPECT_EQ(r.err.find("adduser $USER root"), std::string::npos) << r.err;
  }
}

// Two lines down on long device names: the notice keeps both ports' names
// whole and cuts the reasons to share the frame's 76 columns.
TEST(LineLostNotice, BothLinesFitTheFrame) {
  TempDir devices;
  const std::string pk232 = devices.file("usb-FTDI_FT232R_USB_UART_A10K3JQX-if00-port0");
  const std::string ts440 = devices.file("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");
  StationOptions options;
  options.env["VESKA_COM1"] = pk232;
  options.env["VESKA_COM2"] = ts440;
  Station st(options);
  ASSERT_EQ(::symlink(new_pty_for(st.pk232, "/dev/ptmx", "/dev/pts").c_str(), pk232.c_str()), 0);
  ASSERT_EQ(::symlink(new_pty_for(st.ts440, "/dev/ptmx", "/dev/pts").c_str(), ts440.c_str()), 0);
  st.start_ready();
  Terminal& t = st.term();

  pull_cable(st.ts440);
  ::unlink(ts440.c_str());
  // One line down: its reason alone is cut.
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "COM2 (TS440) down: " + ts440.substr(0, 20))) << t.screen_text();
  std::string row = t.row_text(kBottomRow);
  EXPECT_NE(row.find("... \u2550"), std::string::npos) << row;

  pull_cable(st.pk232);
  ::unlink(pk232.c_str());
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "; COM2 (TS440) down: " + ts440.substr(0, 10))) << t.screen_text();
  row = t.row_text(kBottomRow);
  EXPECT_NE(row.find("COM1 (PK232) down: " + pk232.substr(0, 10)), std::string::npos) << row;
  EXPECT_NE(row.find("...; COM2"), std::string::npos) << row;
  EXPECT_EQ(row.rfind("\u255a\u2550 COM1", 0), 0u) << row;  // the frame's corner, one rule and a blank
  EXPECT_TRUE(row.ends_with("... \u2550\u255d")) << row;
  EXPECT_EQ(st.exit(), 0);
}

}  // namespace
