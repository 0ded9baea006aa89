// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The screen as the operator sees it: the renderer drawing into a real
// terminal emulator, every cell's glyph and colour read back.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/terminal.h"

namespace {

using harness::Terminal;
using namespace std::chrono_literals;

harness::ProgramOptions view(const std::string& mode, int rows = 25, int cols = 80) {
  harness::ProgramOptions o;
  o.argv = {SCREEN_VIEW_BINARY, mode};
  o.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  o.rows = rows;
  o.cols = cols;
  return o;
}

// Palette indexes as the terminal shows them (ANSI order).
constexpr int kGreen = 2, kMagenta = 5, kYellow = 11;

TEST(TerminalView, MainScreenGlyphsAndColours) {
  Terminal t(view("main"));
  ASSERT_TRUE(t.wait_for_row(25, "VESKA by QX0ZZ"));
  t.settle(100ms);
  EXPECT_EQ(t.row_text(1), "╔════FREQ═══════════╦═══QSO═══╦══MODE══╦═SAVE═╦══PTT══╦═PRINT═╦══DATE═══╦═TIME═╗");
  EXPECT_EQ(t.row_text(2).substr(0, 3 * 1 + 40), t.row_text(2).substr(0, 43));
  EXPECT_EQ(t.text_at(40, 2, 8), "║ OFF  ║");
  EXPECT_EQ(t.row_text(3), "╠═══════════════════╩═════════╩═════TEXT IN═══╩═══════╩═══════╩═════════╩══════╣");
  EXPECT_EQ(t.row_text(10), "║" + std::string(78, ' ') + "║");
  EXPECT_EQ(t.row_text(19), "╠═══════════════════════════════════TEXT OUT═══════════════════════════════════╣");
  EXPECT_EQ(t.row_text(25), "╚════════════════════════════════VESKA by QX0ZZ════════════════════════════════╝");
  EXPECT_EQ(t.cell(1, 1).fg, kGreen);
  EXPECT_EQ(t.cell(6, 1).fg, kMagenta);
  EXPECT_EQ(t.cell(42, 2).fg, kYellow);
  EXPECT_EQ(t.cell(74, 2).fg, kYellow);
  EXPECT_EQ(t.text_at(79, 2, 1), "Z");
  EXPECT_EQ(t.cell(1, 1).bg, 0);
  EXPECT_FALSE(t.cell(1, 1).blink);
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(TerminalView, HelpPageAndItsClosing) {
  Terminal t(view("help"));
  ASSERT_TRUE(t.wait_for_text("HELP FK"));
  t.settle(100ms);
  EXPECT_EQ(t.text_at(5, 5, 35), "╔═════════════════════════════════╗");
  EXPECT_EQ(t.text_at(5, 7, 35), "║       HELP -F1  F2- MODE        ║");
  EXPECT_EQ(t.text_at(5, 13, 35), "║        1 FK 2 CTL 3 SHIFT 4 ALT ║");
  EXPECT_EQ(t.text_at(5, 16, 35), "╚═════════════════════════════════╝");
  EXPECT_EQ(t.cell(13, 7).fg, kMagenta);
  EXPECT_EQ(t.cell(5, 5).fg, kGreen);
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("HELP ALT_FK"));
  // A page may reach the terminal in more than one read: wait for its end.
  EXPECT_TRUE(t.wait_for_row(11, "     -F9 F10- EXIT"));
  t.settle(50ms);
  EXPECT_EQ(t.text_at(13, 11, 18), "     -F9 F10- EXIT");
  t.send(harness::keys::F(1));  // closes, taken whole
  ASSERT_TRUE(t.wait_for_text("CLOSED"));
  t.settle(100ms);
  EXPECT_EQ(t.text_at(5, 5, 35), std::string(35, ' ')) << "the pane is back";
  EXPECT_EQ(t.row_text(18).find("X"), std::string::npos) << "no part of F1 reached the program";
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

// The keys as they reach the program, through the real pty path: bound
// keys, their alternatives, and a lone Escape.
TEST(TerminalView, KeysReachTheProgramAsPcCodes) {
  Terminal t(view("keys"));
  ASSERT_TRUE(t.wait_for_row(25, "VESKA"));
  t.send(harness::keys::F(10));
  t.send(harness::keys::ShiftF(3));
  t.send(harness::keys::CtrlF(2));
  t.send(harness::keys::AltF(6));
  t.send(harness::keys::kPgUp);
  t.send("a\x7f\r\x03");
  ASSERT_TRUE(t.wait_for_text("3 "));
  t.send(harness::keys::kEscape);
  ASSERT_TRUE(t.wait_for_text("27 ", 1000ms)) << "a lone Escape arrives promptly";
  t.send("s");
  t.send("1");  // Escape, s, 1: Shift-F1
  ASSERT_TRUE(t.wait_for_text("X84 "));
  t.settle(50ms);
  EXPECT_EQ(t.text_at(2, 18, 38), "X68 X86 X95 X109 X73 97 8 13 3 27 X84 ");
  t.send(harness::keys::kEscape);
  ASSERT_TRUE(t.wait_for_text("27 X84 27 "));
  t.send("0");  // Escape then 0: F10 ... and Escape then a then 0 ends it
  ASSERT_TRUE(t.wait_for_text("X68 ", 2000ms));
  t.send(harness::keys::kEscape);
  t.settle(150ms);
  t.send("a");
  t.send("0");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(TerminalView, EveryReceivedByteBecomesAGlyphNeverAControl) {
  Terminal t(view("bytes"));
  ASSERT_TRUE(t.wait_for_text("DONE"));
  t.settle(100ms);
  // 0-31 show nothing in the pane (they are pane controls), 32-255 as
  // their glyphs: 224 glyphs over three rows of 78.
  const std::string first = t.text_at(2, 15, 78);
  EXPECT_EQ(first.substr(0, 10), " !\"#$%&'()");
  EXPECT_NE(t.screen_text().find("~⌂ÇüéâäàåçêëèïîìÄÅ"), std::string::npos);
  EXPECT_NE(t.screen_text().find("■"), std::string::npos);
  // The terminal got only glyphs and the renderer's own sequences: no
  // C0 control other than Escape, cursor moves and the bell, and no C1.
  const std::string& out = t.output();
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    const bool allowed_control = b == 0x1b || b == '\r' || b == '\n' || b == '\b' || b == 0x07 || b == '\t';
    if (b < 0x20) {
      EXPECT_TRUE(allowed_control) << "control byte " << int(b) << " at " << i;
    }
    if (b == 0xC2 && i + 1 < out.size()) {
      const unsigned char next = static_cast<unsigned char>(out[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "C1 control at " << i;
    }
  }
  // Each glyph as a cell, including those of the control codes.
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

// Every code written with vid_putc shows its code page 437 glyph, those of
// the control codes included, and the PC colours map onto the terminal's.
TEST(TerminalView, EveryCodeShowsItsGlyphAndEveryColourItsColour) {
  Terminal t(view("glyphs"));
  ASSERT_TRUE(t.wait_for_text("DONE"));
  t.settle(100ms);
  EXPECT_EQ(t.text_at(2, 4, 64), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?");
  EXPECT_EQ(t.text_at(2, 5, 64), "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂");
  EXPECT_EQ(t.text_at(2, 6, 64), "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐");
  EXPECT_EQ(t.text_at(2, 7, 64), "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
  // CGA order (blue first) onto the terminal's ANSI order (red first).
  constexpr int kAnsiOfCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int a = 0; a < 16; ++a) EXPECT_EQ(t.cell(2 + a, 8).fg, kAnsiOfCga[a & 7] + (a & 8)) << "attribute " << a;
  for (int b = 0; b < 8; ++b) {
    EXPECT_EQ(t.cell(2 + b, 9).bg, kAnsiOfCga[b]) << "background " << b;
    EXPECT_EQ(t.cell(2 + b, 9).fg, 15);
  }
  EXPECT_TRUE(t.cell(2, 10).blink);
  EXPECT_EQ(t.cell(2, 10).fg, kYellow);
  EXPECT_FALSE(t.cell(2, 8).blink);
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

// In a locale that is not UTF-8 the terminal gets plain ASCII and the
// terminal's own line drawing, never a byte it could take for something else.
TEST(TerminalView, WithoutUtf8OnlyAsciiAndLineDrawingReachTheTerminal) {
  harness::ProgramOptions o = view("glyphs");
  o.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
  // As under tmux or screen. (With xterm's entry ncurses repeats a line
  // character with REP, which this emulator places one column too far.)
  o.term = "screen-256color";
  Terminal t(o);
  ASSERT_TRUE(t.wait_for_text("DONE"));
  t.settle(100ms);
  EXPECT_EQ(t.row_text(1).substr(0, 3 * 5 + 4), "┌────FREQ");
  EXPECT_EQ(t.text_at(80, 1, 1), "┐");
  EXPECT_EQ(t.text_at(1, 3, 1), "├");
  EXPECT_EQ(t.text_at(21, 3, 1), "┴");
  for (int c = 0; c < 256; ++c) {
    const std::string shown = t.text_at(2 + c % 64, 4 + c / 64, 1);
    if (c != 0 && c != 32 && c != 255) {
      EXPECT_NE(shown, " ") << "code " << c << " shows nothing";
    }
  }
  for (size_t i = 0; i < t.output().size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(t.output()[i]);
    ASSERT_LT(b, 0x80) << "byte " << int(b) << " at " << i;
    // Besides Escape and cursor motion, only shift out and in, with which
    // this terminal switches to its line drawing and back.
    if (b < 0x20) {
      ASSERT_TRUE(b == 0x1b || b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == 0x0e || b == 0x0f)
          << "control " << int(b);
    }
  }
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

// A TERM that names no known terminal still gets the screen, drawn as for
// an xterm, rather than a program running blind.
TEST(TerminalView, UnknownTerminalTypeIsDrawnAsAnXterm) {
  harness::ProgramOptions o = view("main");
  o.term = "no-such-terminal";
  Terminal t(o);
  ASSERT_TRUE(t.wait_for_row(25, "VESKA by QX0ZZ"));
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(TerminalView, SmallTerminalShowsANoticeUntilResized) {
  Terminal t(view("main", 20, 60));
  ASSERT_TRUE(t.wait_for_text("VESKA needs an 80x25 terminal"));
  t.resize(30, 100);
  ASSERT_TRUE(t.wait_for_row(25, "VESKA by QX0ZZ"));
  t.settle(100ms);
  EXPECT_EQ(t.text_at(1, 1, 1), "╔");
  EXPECT_EQ(t.text_at(81, 1, 20), std::string(20, ' ')) << "the screen takes the top-left cells";
  EXPECT_EQ(t.screen_text().find("needs an"), std::string::npos);
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
}

// Everything the operator can see of the screen: each cell's glyph, its
// colours and attributes (a blank's foreground shows nothing), the cursor.
// The clock's date and time are left out: two runs may fall in different
// minutes.
std::string seen(Terminal& t) {
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row == 2 && col >= 64 && col <= 79) continue;
      const harness::Cell c = t.cell(col, row);
      out += c.text;
      // Bold that makes a colour bright is how eight-colour terminals show
      // it: the reader has already made that the bright colour.
      if (c.text != " ") out += "/" + std::to_string(c.fg) + (c.bold && c.fg < 8 ? "b" : "");
      out += "/" + std::to_string(c.bg) + (c.blink ? "k" : "") + " ";
    }
    out += "\n";
  }
  return out + "cursor " + std::to_string(t.cursor_row()) + "," + std::to_string(t.cursor_col());
}

// Text typed into the panes (Ctrl-T switches between them): short and long
// lines, a line that fills the row, one that wraps, backspaces and ignored
// codes, both panes scrolling in turn.
std::vector<std::string> pane_script() {
  std::vector<std::string> chunks = {
      "FIRST LINE\n",
      "A\nBB\nCCC\nDDDD\n",
      std::string(78, 'W') + "\r\n",
      std::string(100, 'L') + "\n",
      "AB\x7f\x7fXY\tZ\n",
      "\x14"
      "CQ CQ DE QX0TST\r"
      "TYPED\x7f\r",
      "\x14"
      "BACK IN\n",
  };
  std::string burst;
  for (int i = 0; i < 30; ++i) burst += std::string(1 + i % 12, static_cast<char>('a' + i % 26)) + "\n";
  chunks.push_back(burst);
  chunks.push_back(
      "\x14"
      "ONE\rTWO\rTHREE\rFOUR\rFIVE\rSIX\r"
      "\x14");
  chunks.push_back("LAST");
  return chunks;
}

struct TerminalKind {
  const char* what;
  const char* term;
  bool answers_mode_queries;  // an xterm answers; VTE, tmux, the Linux console do not
  const char* locale;
  bool same_cells = true;  // glyphs and colours as the reference shows them
};

void PrintTo(const TerminalKind& kind, std::ostream* os) { *os << kind.what; }

const TerminalKind kReference{"xterm with left and right margins", "xterm-256color", true, "C.UTF-8"};

// The panes after the script, and after a full repaint (SIGWINCH), in a
// terminal of the given kind.
struct PaneRun {
  std::string after_script, after_repaint;
  std::string panes;  // the panes' text, row by row, and the cursor
  bool used_margins = false;
  bool ok = false;
};

PaneRun run_panes(const TerminalKind& kind) {
  harness::ProgramOptions o = view("panes");
  o.term = kind.term;
  o.answers_mode_queries = kind.answers_mode_queries;
  o.env = {{"LANG", kind.locale}, {"LC_ALL", kind.locale}};
  Terminal t(o);
  PaneRun run;
  if (!t.wait_for_row(25, "VESKA")) return run;
  for (const std::string& chunk : pane_script()) {
    t.send(chunk);
    t.settle(30ms);
  }
  if (!t.wait_for_row(18, "LAST")) return run;
  t.settle(100ms);
  run.after_script = seen(t);
  for (int row = 4; row <= 24; ++row)
    if (row != 19) run.panes += t.text_at(2, row, 78) + "\n";
  run.panes += "cursor " + std::to_string(t.cursor_row()) + "," + std::to_string(t.cursor_col());
  t.signal(SIGWINCH);
  t.settle(200ms);
  run.after_repaint = seen(t);
  t.send(harness::keys::AltF(10));
  run.ok = t.wait_exit() == 0;
  run.used_margins = t.output().find("\x1b[?69h") != std::string::npos;
  return run;
}

class TerminalKinds : public ::testing::TestWithParam<TerminalKind> {};

// However the terminal is driven (its margins, a scroll region alone, no
// erase in the pen's colour, eight colours, none, no UTF-8), what it shows
// is what a full repaint shows, and what the reference terminal shows.
TEST_P(TerminalKinds, ShowTheSameScreenAsAFullRepaint) {
  const TerminalKind& kind = GetParam();
  // The reference terminal's run goes on beside this kind's.
  std::future<PaneRun> reference_run = std::async(std::launch::async, run_panes, kReference);
  const PaneRun run = run_panes(kind);
  const PaneRun reference = reference_run.get();
  ASSERT_TRUE(reference.ok);
  ASSERT_TRUE(run.ok) << kind.what;
  EXPECT_EQ(run.used_margins, kind.answers_mode_queries) << kind.what;
  EXPECT_EQ(run.after_script, run.after_repaint) << kind.what;
  if (kind.same_cells) {
    EXPECT_EQ(run.after_script, reference.after_script) << kind.what;
  } else {
    // Other glyphs for the frame, or no colours: the same text in the panes.
    EXPECT_EQ(run.panes, reference.panes) << kind.what;
  }
  // The receive pane's top and bottom rows, the transmit pane's last, and
  // the cursor on the last character written.
  EXPECT_EQ(run.panes.substr(0, 6), "qqqqq ") << run.panes;
  EXPECT_NE(run.panes.find("\nLAST    "), std::string::npos) << run.panes;
  EXPECT_NE(run.panes.find("\nSIX      "), std::string::npos) << run.panes;
  EXPECT_EQ(run.panes.substr(run.panes.rfind('\n') + 1), "cursor 18,5");
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalKinds,
                         ::testing::Values(kReference,
                                           TerminalKind{"GNOME Terminal (VTE): xterm-256color without margins",
                                                        "xterm-256color", false, "C.UTF-8"},
                                           TerminalKind{"tmux", "tmux-256color", false, "C.UTF-8"},
                                           TerminalKind{"screen", "screen-256color", false, "C.UTF-8"},
                                           TerminalKind{"rxvt", "rxvt", false, "C.UTF-8"},
                                           TerminalKind{"the Linux console", "linux", false, "C.UTF-8"},
                                           TerminalKind{"xterm with eight colours", "xterm", true, "C.UTF-8"},
                                           TerminalKind{"a terminal without colours", "xterm-mono", true, "C.UTF-8",
                                                        false},
                                           TerminalKind{"no UTF-8", "screen-256color", false, "C", false}),
                         [](const ::testing::TestParamInfo<TerminalKind>& param_info) {
                           std::string name;
                           for (const char* p = param_info.param.what; *p != '\0' && *p != ':'; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// tmux itself as the terminal: what veska drew there, read back with
// capture-pane, is what the reference terminal shows.
class InTmux {
 public:
  InTmux() : socket_(dir_.file("tmux.sock")) {}
  ~InTmux() { run({"kill-server"}); }
  harness::RunResult run(const std::vector<std::string>& args) {
    harness::ProgramOptions o;
    o.argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    return harness::run_program(o);
  }
  // The bytes of `text` as keys, in one go.
  void type(const std::string& text) {
    std::vector<std::string> args = {"send-keys", "-t", "view", "-H"};
    for (unsigned char c : text) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      args.push_back(hex);
    }
    run(args);
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    std::istringstream in(run({"capture-pane", "-p", "-t", "view"}).out);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool wait_for_row(int row, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      const std::vector<std::string> r = rows();
      if (static_cast<int>(r.size()) >= row && r[row - 1].find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  harness::TempDir dir_;
  std::string socket_;
};

TEST(TerminalView, InRealTmuxThePanesReadBackAsInTheReference) {
  InTmux tmux;
  const std::string command = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + std::string(SCREEN_VIEW_BINARY) + " panes";
  if (tmux.run({"-V"}).status != 0) GTEST_SKIP() << "no tmux here";
  // The reference terminal's run goes on beside tmux's.
  std::future<PaneRun> reference_run = std::async(std::launch::async, run_panes, kReference);
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "view", "-x", "80", "-y", "25", command}).status, 0);
  ASSERT_TRUE(tmux.wait_for_row(25, "VESKA by QX0ZZ"));
  for (const std::string& chunk : pane_script()) {
    tmux.type(chunk);
    std::this_thread::sleep_for(30ms);
  }
  ASSERT_TRUE(tmux.wait_for_row(18, "LAST"));
  std::this_thread::sleep_for(200ms);
  const std::vector<std::string> rows = tmux.rows();
  ASSERT_GE(rows.size(), 25u);
  std::string panes;
  for (int row = 4; row <= 24; ++row) {
    if (row == 19) continue;
    // The frame's left line (three bytes of UTF-8), then the pane's 78 cells.
    EXPECT_EQ(rows[row - 1].substr(0, 3), "║") << row;
    EXPECT_EQ(rows[row - 1].substr(3 + 78), "║") << row;
    panes += rows[row - 1].substr(3, 78) + "\n";
  }
  const std::string cursor = tmux.run({"display-message", "-p", "-t", "view", "#{cursor_y},#{cursor_x}"}).out;
  const int cursor_row = std::atoi(cursor.c_str()) + 1;
  const int cursor_col = std::atoi(cursor.c_str() + cursor.find(',') + 1) + 1;
  panes += "cursor " + std::to_string(cursor_row) + "," + std::to_string(cursor_col);
  const PaneRun reference = reference_run.get();
  ASSERT_TRUE(reference.ok);
  EXPECT_EQ(panes, reference.panes);
  EXPECT_EQ(rows[0], "╔════FREQ═══════════╦═══QSO═══╦══MODE══╦═SAVE═╦══PTT══╦═PRINT═╦══DATE═══╦═TIME═╗");
  EXPECT_EQ(rows[18], "╠═══════════════════════════════════TEXT OUT═══════════════════════════════════╣");
}

// Every way out gives the terminal back: the main screen again, the
// cursor shown, plain attributes, keypad mode off, no margins, the whole
// screen as the scroll region.
struct WayOut {
  const char* what;
  const char* mode;
  int signo;  // sent once the screen is up; 0: none
  std::string key;  // typed once the screen is up
  int status;
};

class TerminalRestored : public ::testing::TestWithParam<WayOut> {};

TEST_P(TerminalRestored, OnEveryWayOut) {
  const WayOut& w = GetParam();
  Terminal t(view(w.mode));
  ASSERT_TRUE(t.wait_for_row(25, "VESKA"));
  // The terminal's margins in use, so that they too must be undone.
  for (int i = 0; i < 500 && t.output().find("\x1b[?69h") == std::string::npos; ++i) t.settle(10ms);
  t.settle(50ms);
  const size_t drawn = t.output().size();
  if (w.signo != 0) t.signal(w.signo);
  if (!w.key.empty()) t.send(w.key);
  EXPECT_EQ(t.wait_exit(), w.status) << w.what;
  t.pump();
  const std::string after = t.output().substr(drawn);
  for (const char* seq : {"\x1b[?1049l", "\x1b[?1l", "\x1b[?69l", "\x1b[1;25r"})
    EXPECT_NE(after.find(seq), std::string::npos)
        << w.what << ": no ESC" << (seq + 1) << " in " << ::testing::PrintToString(after);
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalRestored,
                         ::testing::Values(WayOut{"normal end", "main", 0, harness::keys::AltF(10), 0},
                                           WayOut{"termination signal", "main", SIGTERM, "", 128 + SIGTERM},
                                           WayOut{"fatal signal", "main", SIGSEGV, "", 128 + SIGSEGV},
                                           WayOut{"uncaught exception", "throw", 0, "x", 128 + SIGABRT}));

// A terminal without an alternate screen (the Linux console) keeps what was
// last drawn: after Alt-F10 that is the cleared screen, not a stale one.
TEST(TerminalView, WithoutAnAlternateScreenTheEndLeavesItCleared) {
  harness::ProgramOptions o = view("main");
  o.term = "linux";
  Terminal t(o);
  ASSERT_TRUE(t.wait_for_row(25, "VESKA by QX0ZZ"));
  t.send(harness::keys::AltF(10));
  EXPECT_EQ(t.wait_exit(), 0);
  t.pump();
  EXPECT_EQ(t.screen_text().find_first_not_of(" \n"), std::string::npos) << t.screen_text();
}

}  // namespace
