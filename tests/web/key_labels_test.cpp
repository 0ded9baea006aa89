// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska's answer to --labels as the key bar takes it: what is no label of
// a key is left out, and a label is printable and short whatever it holds.
#include "web/key_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyLabels, OnlyKeysLinesAndPrintableShortLabelsAreTaken) {
  struct Case {
    const char* what;
    std::string answer;
    int key;
    std::string label;
  };
  const Case cases[] = {
      {"a label", "CTRL-F3 EXCH\n", 3, "EXCH"},
      {"the widest", "CTRL-F2 CLEAR XOFF\n", 2, "CLEAR XOFF"},
      {"cut at ten", "CTRL-F10 0123456789ABC\n", 10, "0123456789"},
      {"no label", "CTRL-F4\n", 4, ""},
      {"control bytes and more left out", "CTRL-F5 A\x1b[2J\x7f\xc3\x84Z\r\n", 5, "A[2JZ"},
      {"the first of a key named twice", "CTRL-F6 ONE\nCTRL-F6 TWO\n", 6, "ONE"},
      {"no line end", "CTRL-F7 LAST", 7, "LAST"},
      {"a lower-case key is no key", "ctrl-f8 X\n", 8, ""},
      {"no key", "Usage: veska [-C DIR]\nCTRL-F 1\nCTRL-F11 X\nCTRL-F1X Y\n CTRL-F1 Z\n", 1, ""},
  };
  for (const Case& c : cases) {
    const web::KeyLabels labels = web::parse_key_labels(c.answer);
    for (int n = 1; n <= web::kCtrlKeys; ++n)
      EXPECT_EQ(labels[n - 1], n == c.key ? c.label : "") << c.what << ", Ctrl-F" << n;
  }
}

TEST(KeyLabels, AProgramThatGivesNoLabelsIsToldAndGivesNone) {
  web::KeyLabels labels;
  labels[0] = "OLD";
  std::string error;
  EXPECT_FALSE(web::read_key_labels("true", {}, "", labels, error));
  EXPECT_EQ(error, "veska gave no labels (--labels)");
  EXPECT_EQ(labels[0], "");
  EXPECT_FALSE(web::read_key_labels("/nonexistent/veska", {}, "", labels, error));
  EXPECT_EQ(error, "/nonexistent/veska: No such file or directory");
  EXPECT_FALSE(web::read_key_labels("true", {}, "/nonexistent", labels, error));
  EXPECT_NE(error.find("/nonexistent"), std::string::npos) << error;
}

}  // namespace
