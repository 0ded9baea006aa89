# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Read by CTest in every test directory, after the discovered tests: the
# suite's long tests and about how many seconds each takes, so that even a
# first run, with no times of its own kept yet, starts them first and runs
# the short ones beside them. A name that is not in the directory is passed
# over; CTest's own record of the times takes over from the second run.
set(long_tests
  21 "HostileRigctld.HugeLinesAndErrorsAreALineDown"
  13 "AgwModemAir.ConnectsConversesAndDisconnects"
  35 "FldigiLineTest.BaudotGoesBothWaysEndToEnd"
  11 "FldigiLineTest.FldigiStoppedAndStartedAgainComesBackInTheMode"
  5 "FldigiLineTest.EachModeChoiceSetsFldigisModem"
  4.5 "FldigiLineTest.ArqIsRefusedInWordsAndNothingIsSent"
  15 "NetworkTest.AHeartbeatGoesEveryFifteenSecondsAndACloseAtTheEnd"
  10.5 "Outputs/OutputThatTakesNothing.FailsOnceAndHoldsNothing/PrinterPtyNobodyReads"
  10.5 "Outputs/OutputThatTakesNothing.FailsOnceAndHoldsNothing/PrinterFifoNobodyReads"
  10.5 "Outputs/OutputThatTakesNothing.FailsOnceAndHoldsNothing/SaveFileFifoNobodyReads"
  10.5 "AdifMirrorTest.ACopyThatTakesNothingHoldsNothingAndIsToldOnce"
  2.5 "VeskaLogTest.AHugeUnreadableLogIsOneLineInLittleMemory"
  4 "HostileRigctld.ASilentOneIsWaitedForSaidAndSigtermEndsTheWait"
  3.5 "HostileRigctld.APttStateOutOfRangeIsRefused"
  3 "HostileRigctld.AltF10EndsTheProgramWhileItFloodsOrIgnoresQuit"
  2.5 "HamlibStationTest.VfoBIsSetThroughRigctldInEitherVfoMode"
  9 "RemoteLineScheme.AServerOfTheOtherKindIsToldOnce"
  6 "Wirings/FirstContact.AnswerTheSimulatedCqWorkTheStationAndLogIt/in_process"
  6 "Wirings/FirstContact.AnswerTheSimulatedCqWorkTheStationAndLogIt/ser2net_rfc2217"
  3.5 "HamlibStationTest.TheSimulatedTs440ThroughHamlibsTs440Backend"
  3.5 "HamlibStationTest.SharedThroughRigctldBothProgramsMoveTheRig"
  3.3 "HamlibStationTest.ARigctldThatGoesAwayIsShownAndComesBack"
  3.3 "HamlibLine.ARigctldThatGoesAwayIsALineDownUntilItComesBack"
  3 "Station.IdleStationWakesForTheTurnOfTheDay"
  1.2 "Faults/PrinterCommandThatNeverEnds.HoldsNeitherExitNorSignal/AltF10"
  1.2 "Faults/PrinterCommandThatNeverEnds.HoldsNeitherExitNorSignal/Sigterm"
  2 "HamlibStartUp.ARigThatCannotBeReachedEndsStartUp"
  2 "HamlibLine.StartUpFailuresGiveHamlibsReason"
  2 "ComTest.PutcWaitWaitsForRoomAndGivesUpOnAStuckLine"
  2 "SendToAStuckLine.WaitsOnceForABurstThenSendsWholeOnceItMoves"
  1.5 "HamlibLine.AnswersTheTs440CommandsOnTheDummyRig"
  1.4 "SimBackend.ThePk232SpeaksFirstAndTakesOptions"
  1.4 "Bridges/Ser2netLine.StoppedAndStartedAgain/ser2net_rfc2217"
  1.4 "Bridges/Ser2netLine.StoppedAndStartedAgain/ser2net_tcp")
while(long_tests)
  list(POP_FRONT long_tests seconds name)
  set_tests_properties("${name}" PROPERTIES COST ${seconds})
endwhile()
