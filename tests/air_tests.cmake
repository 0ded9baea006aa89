# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Read by CTest in every test directory, after the tests are known: the
# tests whose peer needs real air time (the exchanges with fldigi and Dire
# Wolf, through PulseAudio, and the tests that start a real fldigi), by
# their names as `ctest -N` shows them. They
# get the label `air`: `ctest -LE air` runs the rest, the suite that ends
# within ten seconds, `ctest -L air` only them; `tools/dev test` runs all.
# A name that is not in the directory is passed over.
set(air_tests
  "PacketLine.AContactConnectedTextBothWaysDisconnected"
  "PacketLine.ADireWolfThatGoesAwayIsALineDownUntilItComesBack"
  "FldigiWithAgw.PacketGoesThroughDireWolfBesideFldigi"
  "FldigiLineTest.BaudotGoesOutAndF8ReturnsToReceiveOnceItHasGone"
  "FldigiLineTest.BaudotFromTheOtherStationShowsInTextIn"
  "FldigiLineTest.EachModeChoiceSetsFldigisModem"
  "FldigiLineTest.ArqIsRefusedInWordsAndNothingIsSent"
  "FldigiLineTest.FldigiStoppedAndStartedAgainComesBackInTheMode")
foreach(name IN LISTS air_tests)
  set_tests_properties("${name}" PROPERTIES LABELS air)
endforeach()
