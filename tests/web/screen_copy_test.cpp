// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The screen sent whole to a browser that joins: drawn on a fresh terminal
// it shows what a terminal that saw everything shows, and goes on showing
// the same as veska's later bytes arrive (scroll region, margins, the
// alternate screen).
#include "web/screen_copy.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cctype>
#include <string>

namespace {

// Two libvterm terminals are compared as text: one is fed all the bytes directly, the other is
// dirtied first and then painted with what web::ScreenCopy gives from repaint(). Each Case is
// compared twice, at joining and again after both terminals take the same later bytes, because a
// scroll region or margins appear in no cell and only show once something scrolls. The key modes
// are not in the dump either, so a separate test looks for their sequences in the repaint itself.
class Emulator {
 public:
  // The size must match the 25 and 80 in dump(). Without the alternate screen enabled, libvterm
  // would not switch buffers on mode 1049, and that case would prove nothing.
  Emulator() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Every cell as text, attributes and colours, and the cursor.
  std::string dump() const {
    std::string out;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // An untouched cell holds 0 and is written as a space, so erased and typed blanks compare
        // equal. Colours that are not palette indexes become -1: a bold A with foreground index 1
        // and such a background gives "65/100/1,-1 ".
        out += std::to_string(cell.chars[0] == 0 ? uint32_t{' '} : cell.chars[0]) + "/" +
               std::to_string(cell.attrs.bold) + std::to_string(cell.attrs.reverse) + std::to_string(cell.attrs.blink) +
               "/" + std::to_string(VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1) + "," +
               std::to_string(VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1) + " ";
      }
      out += "\n";
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    return out + "cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.col);
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

struct Case {
  const char* name;
  std::string before;  // what veska wrote before the browser joined
  std::string after;  // and after
};

// In the scroll region case the region is rows 5 to 20, so a newline on row 20 scrolls it. A
// repaint that lost the region would let the cursor move to row 21 instead, and only the second
// comparison would notice.
const Case kCases[] = {
    {"colours and attributes", "\x1b[2J\x1b[1;33;44m FREQ \x1b[0m\x1b[3;5H\x1b[7;91mrev\x1b[0m \x1b[5;36mblink\x1b[0m",
     "\x1b[10;10Hmore\x1b[42m "},
    {"line drawing in UTF-8", "\x1b[H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\x1b[2;1H\xe2\x95\x9a\xe2\x95\x9d", "x"},
    {"the scroll region", "\x1b[2J\x1b[1;1Htop line\x1b[25;1Hbottom line\x1b[5;20r\x1b[20;1Hinside",
     "\x1b[20;1H\nscrolled\nand again\n\x1b[25;1Hstill bottom"},
    {"left and right margins", "\x1b[2J\x1b[?69h\x1b[5;20r\x1b[10;30s\x1b[20;10Hframed|",
     "\x1b[20;10H\nleft of margin?\n\n"},
    {"the alternate screen", "normal screen\x1b[?1049h\x1b[2J\x1b[HVESKA's screen", "\x1b[5;5Hmore"},
    {"the pen veska set last", "\x1b[2J\x1b[5;1H\x1b[1;33;40mbright on black", " and on\x1b[20;1H\x1b[K\n\n"},
    {"a hidden cursor", "\x1b[?25l\x1b[12;40H", "typed"},
};

class ScreenCopyTest : public testing::TestWithParam<Case> {};

TEST_P(ScreenCopyTest, AJoiningBrowserShowsWhatOneThatSawEverythingShows) {
  const Case& c = GetParam();
  web::ScreenCopy copy;
  Emulator saw_everything, joined;
  copy.feed(c.before);
  saw_everything.feed(c.before);
  // Leaves a red pen, stray text and a scroll region of rows 3 to 10, which the repaint has to
  // undo.
  joined.feed("\x1b[31mleft over from before\x1b[3;10r");  // the repaint owes nothing to what was there
  joined.feed(copy.repaint());
  EXPECT_EQ(joined.dump(), saw_everything.dump()) << "at joining";
  saw_everything.feed(c.after);
  joined.feed(c.after);
  EXPECT_EQ(joined.dump(), saw_everything.dump()) << "after";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenCopyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "line drawing in UTF-8" becomes "linedrawinginUTF8". Names must
                           // still differ after that.
                           for (const char* p = param.param.name; *p != 0; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST(ScreenCopyModes, TheKeyModesVeskaSetAreSetAgain) {
  web::ScreenCopy copy;
  copy.feed("\x1b[?1h\x1b=");
  std::string repaint = copy.repaint();
  EXPECT_NE(repaint.find("\x1b[?1h"), std::string::npos);
  EXPECT_NE(repaint.find("\x1b="), std::string::npos);
  // Modes switched off must be written out too, since the joining terminal may have them on.
  copy.feed("\x1b[?1l\x1b>");
  repaint = copy.repaint();
  EXPECT_NE(repaint.find("\x1b[?1l"), std::string::npos);
  EXPECT_NE(repaint.find("\x1b>"), std::string::npos);
}

}  // namespace
