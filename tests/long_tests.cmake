# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Read by CTest in every test directory, after the discovered tests: the
# suite's long tests and about how many seconds each takes, so that even a
# first run, with no times of its own kept yet, starts them first and runs
# the short ones beside them. A name that is not in the directory is passed
# over; CTest's own record of the times takes over from the second run.
set(long_tests
  15 "FldigiLineTest.BaudotGoesOutAndF8ReturnsToReceiveOnceItHasGone"
  10 "FldigiLineTest.BaudotFromTheOtherStationShowsInTextIn"
  5.3 "FldigiLineTest.FldigiStoppedAndStartedAgainComesBackInTheMode"
  3.7 "FldigiLineTest.EachModeChoiceSetsFldigisModem"
  3.1 "FldigiLineTest.ArqIsRefusedInWordsAndNothingIsSent"
  6.5 "PacketLine.AContactConnectedTextBothWaysDisconnected"
  6.6 "FldigiWithAgw.PacketGoesThroughDireWolfBesideFldigi"
  4.5 "PacketLine.ADireWolfThatGoesAwayIsALineDownUntilItComesBack"
  6 "Wirings/FirstContact.AnswerTheSimulatedCqWorkTheStationAndLogIt/ser2net_rfc2217"
  5.8 "Wirings/FirstContact.AnswerTheSimulatedCqWorkTheStationAndLogIt/in_process"
  4.7 "HostileRigctld.HugeLinesAndErrorsAreALineDown"
  4.6 "HamlibStationTest.TheSimulatedTs440ThroughHamlibsTs440Backend"
  3.1 "NetworkTest.AHeartbeatGoesEveryFifteenSecondsAndACloseAtTheEnd"
  3 "Station.IdleStationWakesForTheTurnOfTheDay"
  2.3 "NetworkTest.AStationTellsWhatItLoggedAtMostTwoHundredDatagramsASecond"
  2.8 "RemoteLineScheme.AServerOfTheOtherKindIsToldOnce"
  2.6 "Outputs/OutputThatTakesNothing.FailsOnceAndHoldsNothing/PrinterPtyNobodyReads"
  2.5 "Outputs/OutputThatTakesNothing.FailsOnceAndHoldsNothing/PrinterFifoNobodyReads"
  2.5 "Outputs/OutputThatTakesNothing.FailsOnceAndHoldsNothing/SaveFileFifoNobodyReads"
  2.2 "HostileRigctld.ASilentOneIsWaitedForSaidAndSigtermEndsTheWait"
  2.2 "AdifMirrorTest.ACopyThatTakesNothingHoldsNothingAndIsToldOnce"
  2.1 "HamlibStartUp.ARigThatCannotBeReachedEndsStartUp"
  2 "ComTest.PutcWaitWaitsForRoomAndGivesUpOnAStuckLine"
  2 "HamlibLine.StartUpFailuresGiveHamlibsReason"
  2 "SendToAStuckLine.WaitsOnceForABurstThenSendsWholeOnceItMoves"
  1.6 "HamlibLine.AnswersTheTs440CommandsOnTheDummyRig"
  1.5 "Bridges/Ser2netLine.StoppedAndStartedAgain/ser2net_rfc2217"
  1.4 "NetworkTest.AFloodOfDistinctCallsKeepsAtMostTheBoundOfThemAndTheOwnLogsCalls"
  1.4 "HostileRigctld.AltF10EndsTheProgramWhileItFloodsOrIgnoresQuit"
  1.4 "SimBackend.ThePk232SpeaksFirstAndTakesOptions"
  1.4 "VeskaLogTest.AHugeUnreadableLogIsOneLineInLittleMemory"
  1.4 "Bridges/Ser2netLine.StoppedAndStartedAgain/ser2net_tcp"
  1.4 "HamlibStationTest.SharedThroughRigctldBothProgramsMoveTheRig"
  1.2 "HamlibStationTest.ARigctldThatGoesAwayIsShownAndComesBack"
  1.1 "HamlibStationTest.VfoBIsSetThroughRigctldInEitherVfoMode"
  1.1 "HamlibLine.ARigctldThatGoesAwayIsALineDownUntilItComesBack"
  1 "HostileRigctld.APttStateOutOfRangeIsRefused"
  0.7 "Faults/PrinterCommandThatNeverEnds.HoldsNeitherExitNorSignal/Sigterm"
  0.7 "Faults/PrinterCommandThatNeverEnds.HoldsNeitherExitNorSignal/AltF10")
while(long_tests)
  list(POP_FRONT long_tests seconds name)
  set_tests_properties("${name}" PROPERTIES COST ${seconds})
endwhile()
