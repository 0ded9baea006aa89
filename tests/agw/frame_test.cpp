// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "agw/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A frame with no call signs and no data: 'R', the server's version asked.
const agw::Frame kVersionQuestion{0, 'R', 0, "", "", ""};

// A connect request as Dire Wolf's documentation spells it out: port 0,
// kind 'C', from and to NUL-padded to ten bytes, no data.
TEST(AgwFrame, EncodesTheHeaderByteForByte) {
  const std::string expected = "\0\0\0\0C\0\0\0N0AAA\0\0\0\0\0N0BBB\0\0\0\0\0\0\0\0\0\0\0\0\0"s;
  EXPECT_EQ(agw::encode(agw::connect("N0AAA", "N0BBB")), expected);

  const std::string sent = agw::encode(agw::text("N0AAA", "N0BBB", "HELLO\r"));
  ASSERT_EQ(sent.size(), agw::kHeaderSize + 6);
  EXPECT_EQ(sent[4], 'D');
  EXPECT_EQ(static_cast<uint8_t>(sent[6]), agw::kNoLayer3);
  EXPECT_EQ(sent.substr(28, 4), "\6\0\0\0"s);
  EXPECT_EQ(sent.substr(36), "HELLO\r");
  // A call sign of ten characters or more keeps its NUL.
  EXPECT_EQ(agw::encode(agw::register_call("ABCDEFGHIJKL")).substr(8, 10), "ABCDEFGHI\0"s);
}

// Every frame comes back whole however the stream is cut: at once, a byte
// at a time, or with a cut inside the header and inside the data.
TEST(AgwFrame, ReadsFramesWhateverPiecesTheyArriveIn) {
  agw::Frame answer;
  answer.kind = 'C';
  answer.from = "N0BBB";
  answer.to = "N0AAA";
  answer.data = "*** CONNECTED With Station N0BBB\r\0"s;
  const std::string stream = agw::encode(answer) + agw::encode(kVersionQuestion) +
                             agw::encode(agw::text("N0BBB", "N0AAA", std::string(300, 'x')));
  for (size_t piece : {stream.size(), size_t{1}, size_t{7}, size_t{36}, size_t{50}}) {
    agw::Reader reader;
    std::vector<agw::Frame> frames;
    for (size_t at = 0; at < stream.size(); at += piece) ASSERT_TRUE(reader.feed(stream.substr(at, piece), frames));
    ASSERT_EQ(frames.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(frames[0].kind, 'C');
    EXPECT_EQ(frames[0].from, "N0BBB");
    EXPECT_EQ(frames[0].to, "N0AAA");
    EXPECT_EQ(frames[0].data, answer.data);
    EXPECT_EQ(frames[1].kind, 'R');
    EXPECT_TRUE(frames[1].data.empty());
    EXPECT_EQ(frames[2].data, std::string(300, 'x'));
    EXPECT_EQ(frames[2].pid, agw::kNoLayer3);
    EXPECT_FALSE(reader.mid_frame());
  }
}

// What no AGW server sends ends the stream, with the reason, and the
// reader holds nothing of it; the frames before the fault are given.
TEST(AgwFrame, RefusesWhatIsNoFrameAndHoldsNothingOfIt) {
  std::string huge = agw::encode(kVersionQuestion);
  huge[28] = huge[29] = huge[30] = huge[31] = '\xFF';
  std::string too_long = agw::encode(kVersionQuestion);
  too_long[29] = 0x20;  // 8192 + 1 bytes
  too_long[28] = 0x01;
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;
  } cases[] = {
      {"four gigabytes", huge, "sends a frame of 4294967295 bytes"},
      {"one byte too many", too_long, "sends a frame of 8193 bytes"},
      {"an HTTP answer", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"s, "sends what is no AGW frame"},
      {"zeros", std::string(64, '\0'), "sends what is no AGW frame"},
  };
  for (const Case& c : cases) {
    agw::Reader reader;
    std::vector<agw::Frame> frames;
    EXPECT_FALSE(reader.feed(agw::encode(kVersionQuestion) + c.bytes + std::string(1000, 'D'), frames)) << c.name;
    EXPECT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(reader.fault().rfind(c.fault, 0), 0u) << c.name << ": " << reader.fault();
    EXPECT_EQ(reader.held(), 0u) << c.name;
    EXPECT_FALSE(reader.feed(agw::encode(kVersionQuestion), frames)) << c.name;
    reader.reset();
    EXPECT_TRUE(reader.feed(agw::encode(kVersionQuestion), frames)) << c.name;
    EXPECT_EQ(frames.size(), 2u) << c.name;
  }
  // The largest frame taken is held whole.
  agw::Reader reader;
  std::vector<agw::Frame> frames;
  EXPECT_TRUE(reader.feed(agw::encode(agw::text("A", "B", std::string(agw::kMaxData, 'x'))), frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data.size(), agw::kMaxData);
}

TEST(AgwFrame, ReadsTheAnswersOfRegisterAndOutstanding) {
  agw::Frame taken{0, 'X', 0, "N0AAA", "", "\1"};
  agw::Frame refused{0, 'X', 0, "N0AAA", "", "\0"s};
  EXPECT_TRUE(agw::registered(taken));
  EXPECT_FALSE(agw::registered(refused));
  EXPECT_FALSE(agw::registered(agw::Frame{0, 'X', 0, "N0AAA", "", ""}));
  EXPECT_EQ(agw::outstanding_count(agw::Frame{0, 'Y', 0, "A", "B", "\3\1\0\0"s}), 259);
  EXPECT_EQ(agw::outstanding_count(agw::Frame{0, 'Y', 0, "A", "B", "\3"}), -1);
  EXPECT_EQ(agw::outstanding_count(agw::Frame{0, 'D', 0, "A", "B", "\3\0\0\0"s}), -1);
}

}  // namespace
