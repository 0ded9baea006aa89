// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "terminal/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using terminal::KeyDecoder;
using terminal::KeyFlavour;
using namespace std::chrono_literals;

namespace {

// Feeds terminal bytes to a KeyDecoder and checks which PC keys and which mode reports come out.
// The time is handed to feed() and tick(), so the waits for a lone Escape, for the rest of a
// sequence and for a digit after Escape are tested without sleeping. Tables run by parameterised
// tests hold the byte sequences, and single tests check the limits of the waits. In the expected
// keys, X plus a code is a key the PC reports as a zero and that code, so X + 59 is F1.
constexpr int X = terminal::kExtended;

// Feeds `bytes` at one instant, then lets time pass, and collects the keys.
std::vector<int> decode(const std::string& bytes, KeyFlavour flavour = KeyFlavour::xterm) {
  KeyDecoder d(flavour);
  // Starting an hour after the clock's epoch keeps these times apart from a default-constructed
  // time point.
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed(bytes, t0);
  // The late tick settles what the bytes alone leave open: a lone Escape, for one, would still be
  // held back when the keys are collected.
  d.tick(t0 + 3s);
  std::vector<int> keys;
  while (d.has_key()) keys.push_back(d.pop_key());
  return keys;
}

struct Case {
  const char* what;
  // A std::string and not a C string, because the ctrl-space row holds a NUL byte.
  std::string bytes;
  std::vector<int> keys;
  // Rows that leave this out are decoded as xterm.
  KeyFlavour flavour = KeyFlavour::xterm;
};

class Decodes : public ::testing::TestWithParam<Case> {};

TEST_P(Decodes, SequenceToPcKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(decode(c.bytes, c.flavour), c.keys) << c.what;
}

// The flavour decides what "\x1b[23~" means: F11 (X + 133) for xterm, but Shift-F1 (X + 84) here.
// The rxvt row needs this one as well.
const KeyFlavour kLinux = KeyFlavour::shifted_f11_f12;

// Function key n is 58 + n plain, 83 + n with Shift, 93 + n with Ctrl and 103 + n with Alt. In
// "\x1b[15;5~" the 15 is F5 and the modifier 5 is Ctrl, hence 93 + 5 = 98; modifier 2 is Shift and
// 3 is Alt. The euro sign has no place in code page 437 and gives no key. A wheel report of 68 is
// 64 with the Shift bit added and counts as the same wheel step. Literals are split where a letter
// or digit after a hex escape would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Table, Decodes,
    ::testing::Values(
        Case{"plain keys", "aZ1 ~", {'a', 'Z', '1', ' ', '~'}},
        Case{"enter, tab, backspace as sent", "\r\t\x7f\b", {13, 9, 8, 8}},
        Case{"ctrl letters are characters", "\x01\x03\x04\x1a", {1, 3, 4, 26}},
        Case{"ctrl-space is 0 3 on the PC", std::string(1, '\0'), {X + 3}},
        Case{"cp437 letters from UTF-8", "\xc3\xa9\xc3\x84\xe2\x82\xac", {130, 142}},
        // xterm (tmux and screen send the same)
        Case{"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X + 59, X + 60, X + 61, X + 62}},
        Case{"xterm F5-F10",
             "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             {X + 63, X + 64, X + 65, X + 66, X + 67, X + 68}},
        Case{"xterm Shift-F1, Shift-F10", "\x1b[1;2P\x1b[21;2~", {X + 84, X + 93}},
        Case{"xterm Ctrl-F2, Ctrl-F5", "\x1b[1;5Q\x1b[15;5~", {X + 95, X + 98}},
        Case{"xterm Alt-F4, Alt-F10", "\x1b[1;3S\x1b[21;3~", {X + 107, X + 113}},
        Case{"SS3 with modifier", "\x1bO2P\x1bO5R", {X + 84, X + 96}},
        Case{"cursor keys CSI",
             "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F",
             {X + 72, X + 80, X + 77, X + 75, X + 71, X + 79}},
        Case{"cursor keys SS3", "\x1bOA\x1bOB", {X + 72, X + 80}},
        Case{"editing keys",
             "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~",
             {X + 82, X + 83, X + 73, X + 81, X + 71, X + 79}},
        Case{"ctrl-up, alt-pgdn", "\x1b[1;5A\x1b[6;3~", {X + 141, X + 161}}, Case{"shift-tab", "\x1b[Z", {X + 15}},
        // the Linux console
        Case{"linux F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {X + 59, X + 60, X + 61, X + 62, X + 63}, kLinux},
        Case{"linux Shift-F1, F2, F3, F10",
             "\x1b[23~\x1b[24~\x1b[25~\x1b[34~",
             {X + 84, X + 85, X + 86, X + 93},
             kLinux},
        Case{"xterm F11, F12", "\x1b[23~\x1b[24~", {X + 133, X + 134}},
        // rxvt
        Case{"rxvt F1, Ctrl-F1, Shift-F1", "\x1b[11~\x1b[11^\x1b[23~", {X + 59, X + 94, X + 84}, kLinux},
        Case{"rxvt Alt as Escape prefix", "\x1b\x1b[11~\x1b\x1bOP\x1b\x1b[A", {X + 104, X + 104, X + 152}},
        // Alt-letters and Alt-digits sent together with their Escape
        Case{"alt letters and digits",
             "\x1b"
             "a\x1bq\x1bZ\x1b"
             "1\x1b"
             "0",
             {X + 30, X + 16, X + 44, X + 120, X + 129}},
        // unknown sequences vanish whole: no letter leaks
        Case{"unknown CSI and SS3 dropped",
             "\x1b[99;9x\x1bOz"
             "a",
             {'a'}},
        Case{"the wheel in xterm's SGR mouse reports, with modifiers; buttons and releases are nothing",
             "\x1b[<64;10;5M\x1b[<65;80;25M\x1b[<68;1;1M\x1b[<0;3;4M\x1b[<0;3;4m\x1b[<64;1;1m\x1b[<32;2;2M",
             {X + 0xF0, X + 0xF1, X + 0xF0}},
        Case{"lone escape", "\x1b", {27}}, Case{"escape escape", "\x1b\x1b", {27, 27}}));

TEST(KeyDecoder, LoneEscapeArrivesAfterFiftyMillisecondsNotBefore) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed(0x1b, t0);
  // The deadline tells the caller when to tick next; without that tick a lone Escape would stay
  // held until more input came.
  EXPECT_EQ(d.deadline(), t0 + KeyDecoder::kEscapeWait);
  d.tick(t0 + 49ms);
  EXPECT_FALSE(d.has_key());
  // Written as 49 and 50 ms and not with the constant, so the test also fails if kEscapeWait
  // itself is changed.
  d.tick(t0 + 50ms);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(d.pop_key(), 27);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed("\x1b[1", t0);
  // The first read ends inside the parameters, so the decoder has to keep its state between calls
  // to feed(). Joined, the bytes are "\x1b[1;2P", which is Shift-F1, 83 + 1 = 84.
  d.feed(";2P", t0 + 5ms);
  d.tick(t0 + 1s);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(d.pop_key(), X + 84);
  EXPECT_FALSE(d.has_key());
}

// The alternative for keys the terminal or desktop takes: Escape, then a
// digit (optionally after s, c or a) typed afterwards as a human would.
struct Typed {
  const char* what;
  std::string after_escape;
  std::vector<int> keys;  // after the Escape itself
};

class EscapePrefix : public ::testing::TestWithParam<Typed> {};

TEST_P(EscapePrefix, DigitAfterEscapeIsAFunctionKey) {
  const Typed& c = GetParam();
  KeyDecoder d;
  auto t = KeyDecoder::Clock::time_point{} + 1h;
  d.feed(0x1b, t);
  // At 200 ms the Escape's own wait is over, so it is delivered as a key before the digit arrives.
  // What follows can therefore only add a function key, not take the Escape back.
  t += 200ms;
  d.tick(t);
  ASSERT_EQ(d.pop_key(), 27) << "the Escape is never swallowed";
  for (char b : c.after_escape) {
    t += 200ms;
    d.feed(static_cast<uint8_t>(b), t);
  }
  // Releases a modifier letter that might still be held for a digit.
  d.tick(t + 5s);
  std::vector<int> keys;
  while (d.has_key()) keys.push_back(d.pop_key());
  EXPECT_EQ(keys, c.keys) << c.what;
}

// The digit gives the function key, with 0 for F10, and the letter before it may be a capital:
// "A4" is Alt-F4, 103 + 4 = 107. In "sx" the held s comes out before the x, so typing keeps its
// order.
INSTANTIATE_TEST_SUITE_P(Alternatives, EscapePrefix,
                         ::testing::Values(Typed{"F1", "1", {X + 59}}, Typed{"F10", "0", {X + 68}},
                                           Typed{"Shift-F3", "s3", {X + 86}}, Typed{"Ctrl-F2", "c2", {X + 95}},
                                           Typed{"Alt-F10", "a0", {X + 113}}, Typed{"Alt-F4", "A4", {X + 107}},
                                           Typed{"letter not followed by a digit is typed", "sx", {'s', 'x'}},
                                           Typed{"other keys close the window", "x1", {'x', '1'}}));

TEST(KeyDecoder, DigitLongAfterEscapeIsADigit) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed(0x1b, t0);
  d.tick(t0 + 100ms);
  EXPECT_EQ(d.pop_key(), 27);
  // This is 1 ms past the window even when it is counted from the tick that delivered the Escape,
  // so the 5 is an ordinary digit and is not held.
  d.feed('5', t0 + 100ms + KeyDecoder::kPrefixWindow + 1ms);
  EXPECT_EQ(d.pop_key(), '5');
}

TEST(KeyDecoder, HeldModifierLetterIsDeliveredOnTimeOut) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed(0x1b, t0);
  d.tick(t0 + 60ms);
  EXPECT_EQ(d.pop_key(), 27);
  d.feed('a', t0 + 100ms);
  // The a could still be the start of Alt and a function key, so it is held until a digit, another
  // key or the deadline decides.
  EXPECT_FALSE(d.has_key());
  // time_point::max() means that nothing is pending. A held letter must set a real deadline, or a
  // caller sleeping until then would not wake to deliver it.
  ASSERT_NE(d.deadline(), KeyDecoder::Clock::time_point::max());
  d.tick(d.deadline());
  EXPECT_EQ(d.pop_key(), 'a');
}

TEST(KeyDecoder, TerminfoSequencesTakePrecedence) {
  // The built-in reading of this sequence is F1, X + 59, so a result of X + 60 can only come from
  // the table passed in.
  KeyDecoder d(KeyFlavour::xterm, {{"\x1b[11~", X + 60}});
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed("\x1b[11~", t0);
  EXPECT_EQ(d.pop_key(), X + 60);
}

}  // namespace

// The terminal's answer to the renderer's question about margins comes in
// with the keys: it is taken as a report, and nothing of it is a key, even
// between typed keys or split across reads.
TEST(KeyDecoder, ModeReportsAreTakenNeverTyped) {
  struct Report {
    std::vector<std::string> reads;
    std::vector<int> keys;
    // The mode number and the value reported for it: "\x1b[?69;2$y" gives {69, 2}.
    std::vector<std::pair<int, int>> reports;
  };
  const Report cases[] = {
      {{"\x1b[?69;2$y"}, {}, {{69, 2}}},
      {{"a\x1b[?69;1$yb"}, {'a', 'b'}, {{69, 1}}},
      {{"\x1b[?69", ";0$", "y", "z"}, {'z'}, {{69, 0}}},
      {{"\x1b[?1049;4$y\x1b[?69;3$y"}, {}, {{1049, 4}, {69, 3}}},
      {{"\x1b[?69;2$z"}, {}, {}},  // no report, and still nothing typed
  };
  for (const Report& c : cases) {
    KeyDecoder d;
    const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
    for (const std::string& read : c.reads) d.feed(read, t0);
    d.tick(t0 + 3s);
    std::vector<int> keys;
    while (d.has_key()) keys.push_back(d.pop_key());
    // Reports have a queue of their own, so the test checks the order within keys and within
    // reports, but not between the two.
    std::vector<std::pair<int, int>> reports;
    while (d.has_mode_report()) reports.push_back(d.pop_mode_report());
    EXPECT_EQ(keys, c.keys) << c.reads[0];
    EXPECT_EQ(reports, c.reports) << c.reads[0];
  }
}

namespace {

// A read, and the pause after it.
struct Paced {
  std::string bytes;
  std::chrono::milliseconds pause;
};

struct Dropped {
  const char* what;
  std::vector<Paced> reads;
  std::vector<int> keys;
  // A row that leaves this out expects no report at all, which is how the garbled answers are
  // checked.
  std::vector<std::pair<int, int>> reports;
};

// The Escape and its introducer, then a byte at a time `gap` apart. (The
// Escape itself is judged after kEscapeWait, so that a lone Escape key is
// never delayed; a terminal writes it together with what follows.)
std::vector<Paced> byte_by_byte(const std::string& bytes, std::chrono::milliseconds gap,
                                std::chrono::milliseconds first_gap = 20ms) {
  // The 20 ms after the Escape stays below the 50 ms of kEscapeWait; a gap of 400 ms there would
  // turn the Escape into a key. `bytes` must not be empty, since substr(1) throws on an empty
  // string.
  std::vector<Paced> reads = {{bytes.substr(0, 1), first_gap}};
  for (char b : bytes.substr(1)) reads.push_back({std::string(1, b), gap});
  return reads;
}

class TerminalBytes : public ::testing::TestWithParam<Dropped> {};

// What a terminal sends of its own, however long and however slowly, is
// never typed: only the keys around it are.
TEST_P(TerminalBytes, AreNeverKeys) {
  const Dropped& c = GetParam();
  KeyDecoder d;
  auto t = KeyDecoder::Clock::time_point{} + 1h;
  for (const Paced& read : c.reads) {
    d.feed(read.bytes, t);
    t += read.pause;
    // A tick after each pause gives the time-outs their chance to strike in the middle of a
    // sequence, which is where the slow rows would fail.
    d.tick(t);
  }
  d.tick(t + 5s);
  std::vector<int> keys;
  while (d.has_key()) keys.push_back(d.pop_key());
  std::vector<std::pair<int, int>> reports;
  while (d.has_mode_report()) reports.push_back(d.pop_mode_report());
  EXPECT_EQ(keys, c.keys) << c.what;
  EXPECT_EQ(reports, c.reports) << c.what;
  // No deadline left means that the decoder is not still waiting inside a sequence that would
  // swallow the next keys.
  EXPECT_EQ(d.deadline(), KeyDecoder::Clock::time_point::max()) << c.what;
}

// `before` is followed at once by the first byte of `middle`, while `after` comes when the last
// pause in `middle` has passed. `middle` is a copy, so it can be extended here.
std::vector<Paced> with_keys(const std::string& before, std::vector<Paced> middle, const std::string& after) {
  middle.insert(middle.begin(), Paced{before, 0ms});
  middle.push_back({after, 0ms});
  return middle;
}

// What ends a sequence depends on its kind. BEL or ST ends an OSC string, but BEL inside a CSI
// only spoils it, and the rest up to the final letter is dropped with it. CAN cancels at once, so
// the "mn" after it is typed. A new Escape starts afresh: after "\x1b[?6", BEL and "9;2", the
// bytes "\x1b[21~" still give F10. The row with a NUL states its length, 12, because the string
// would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    KeyDecoder, TerminalBytes,
    ::testing::Values(
        Dropped{"a CSI sequence far longer than any key",
                {{"a\x1b[" + std::string(5000, '1') + "x" + "b", 0ms}},
                {'a', 'b'}},
        Dropped{"a long CSI of parameters and semicolons, split",
                {{"\x1b[?", 1ms}, {std::string(3000, ';'), 1ms}, {std::string(3000, '9') + "$y", 1ms}, {"c", 0ms}},
                {'c'}},
        Dropped{"OSC ended by BEL",
                {{"\x1b]0;title text\x07"
                  "d",
                  0ms}},
                {'d'}},
        Dropped{"OSC ended by ST, very long",
                {{"\x1b]52;c;" + std::string(20000, 'Q') +
                      "\x1b\\"
                      "e",
                  0ms}},
                {'e'}},
        Dropped{"DCS answer (XTGETTCAP) ended by ST",
                {{"\x1bP1+r636f6c6f7273=323536\x1b\\"
                  "f",
                  0ms}},
                {'f'}},
        Dropped{"APC, PM and SOS strings",
                {{"\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\"
                  "g",
                  0ms}},
                {'g'}},
        Dropped{"a string cancelled by CAN", {{"\x1b]junk\x18h", 0ms}}, {'h'}},
        Dropped{"the margins answer a byte every 20 ms", byte_by_byte("\x1b[?69;2$y", 20ms), {}, {{69, 2}}},
        Dropped{"the margins answer a byte every 400 ms, between keys",
                with_keys("i", byte_by_byte("\x1b[?69;1$y", 400ms), "j"),
                {'i', 'j'},
                {{69, 1}}},
        Dropped{"an OSC answer a byte every 300 ms", byte_by_byte("\x1b]11;rgb:0000/0000/0000\x07", 300ms), {}},
        Dropped{"a function key a byte every 100 ms", byte_by_byte("\x1b[21~", 100ms), {X + 68}},
        // A garbled answer is dropped whole: none of it is a key or a report.
        Dropped{"the margins answer holding BEL", {{"a\x1b[?69;2\x07$yb", 0ms}}, {'a', 'b'}},
        Dropped{"the margins answer holding NUL", {{std::string("a\x1b[?69\0;2$yb", 12), 0ms}}, {'a', 'b'}},
        Dropped{"the margins answer holding 0xFF, a byte every 20 ms", byte_by_byte("\x1b[\xff?69;2$y", 20ms), {}},
        Dropped{"a garbled answer, then a function key",
                {{"\x1b[?6\x07"
                  "9;2\x1b[21~",
                  0ms}},
                {X + 68}},
        Dropped{"a sequence cancelled by CAN, then typing",
                {{"\x1b[?69\x18"
                  "mn",
                  0ms}},
                {'m', 'n'}},
        Dropped{"Alt and an unknown sequence",
                {{"\x1b\x1b[?99;9$y"
                  "k",
                  0ms}},
                {'k'}}));

TEST(KeyDecoder, AStringThatStopsComingIsJudgedAfterTheGapAndTypingGoesOn) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed("\x1b]0;never ended", t0);
  d.feed("x", t0 + KeyDecoder::kSequenceGap - 1ms);  // still the string
  d.feed("y", t0 + 2 * KeyDecoder::kSequenceGap);  // typed after the gap
  // The y comes one gap and 1 ms after the x, with no tick between them, so feed() itself has to
  // notice that the wait has run out before it takes the byte. The unfinished string is dropped
  // and not typed.
  EXPECT_EQ(d.pop_key(), 'y');
  EXPECT_FALSE(d.has_key());
}

TEST(KeyDecoder, LoneEscapeStaysPromptAndAltBracketWaitsForTheGap) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1h;
  d.feed("\x1b\x1b", t0);
  // Two Escapes may be the start of an Alt key, as "\x1b\x1b[A" is Alt-Up, yet they are held no
  // longer than a single one.
  d.tick(t0 + KeyDecoder::kEscapeWait);
  EXPECT_EQ(d.pop_key(), 27);
  EXPECT_EQ(d.pop_key(), 27);
  d.feed("\x1b[", t0 + 1s);
  d.tick(t0 + 1s + KeyDecoder::kSequenceGap - 1ms);
  EXPECT_FALSE(d.has_key()) << "a CSI may still be on its way";
  d.tick(t0 + 1s + KeyDecoder::kSequenceGap);
  // Once the gap has passed with nothing more, the two bytes count as typed keys, Escape and then
  // the bracket, unlike the unfinished string in the test above, which gives none.
  EXPECT_EQ(d.pop_key(), 27);
  EXPECT_EQ(d.pop_key(), '[');
}

}  // namespace
