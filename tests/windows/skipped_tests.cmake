# Test cases of the shared suites that cannot hold on Windows, each with the
# reason; the Windows build leaves them out when it lists the tests. What
# they check on Linux is checked for Windows by the platform contract suite
# (tests/platform) where it has a Windows form (starting programs,
# arguments, the working folder).
set(LAUNCHER_WINDOWS_SKIPPED_TESTS
  # This C++ library cannot make symbolic links on Windows (ENOSYS), so the
  # link fixtures cannot be made.
  RemoveTree.SymbolicLinksAreNeverFollowed
  RemoveTree.LinkGivenAsTheFolderIsNotFollowed
  DirectoryListing.ListsEachEntryOnceWithItsKind
  LocalCheckTest.NeverFollowsASymbolicLink
  # Windows has no FIFOs, and this C++ library makes no socket files there.
  LocalCheckTest.ReplacesASpecialFileAtAListedName
  # Windows file names ignore case: "data" and "Data" are one folder, so the
  # case-sensitive fixture cannot be made.
  LocalCheckTest.MirrorsTheGameFolderToTheList
  # Windows file names cannot hold tabs, line feeds or backslashes, nor can
  # links be made: the refused names cannot be made in the first place.
  PublishTest.RefusesWhatTheLauncherCouldNotFetch
  # Windows cannot make files with device names, with * ? " < > | : or a final
  # dot or blank (a write to "aux.pbo" reaches a device): the fixtures cannot
  # be made. The engine's refusal of such listed names runs there
  # (ListedNamesTest.NamesWindowsCannotHoldAreUnsafeEverywhere).
  PublishTest.RefusesNamesWindowsCannotHold
  ListedNamesTest.AFileAtARefusedNameIsNeitherDeletedNorReplaced
  # The fake game and launchers of these tests are shell scripts and Linux
  # programs; the Windows form is RunProgram.ArgumentsArriveExactlyAsGiven.
  GameLaunch.StartsTheGameFromItsFolderWithExactlyItsArguments
  # Windows starts DayZ_x64.exe itself: no runner is ever looked for there.
  GameLaunch.AWindowsGameFileStartsThroughTheRunnerOnPath
  # Windows opens web addresses and the log through its shell, never an
  # opener on PATH.
  CommunityLink.AMissingOpenerIsToldToThePlayer
  CommunityLink.TheLogOpensWithTheSystemsOpenerOrIsToldWhereItIs
  LauncherUpdateTest.StartsTheVerifiedPublishedLauncherAndEnds
  SignedReleaseTest.TheGenuineLauncherOfASignedReleaseIsStarted
  HandOver.PutsItselfInPlaceAndStartsTheInstalledLauncher
  HandOver.WaitsUntilTheOldLauncherNoLongerRuns
  # This C++ library cannot make symbolic links on Windows (ENOSYS): the
  # planted links cannot be made. The other damage rows run there.
  SignedReleaseTest.RecordDamageByALink
  VerifiedFilesRecord.NeverWritesThroughALink
  SigningTest.KeygenRefusesAnythingAtEitherName
  # Windows files have no POSIX permission bits: the key file takes its
  # folder's access rules there.
  SigningTest.KeygenMakesThePrivateKeyFileOwnerOnly
  # Windows always has its own video driver: there is no display to take away.
  WindowConstruction.NoDisplayFailsInsteadOfAnInvisibleWindow
)
list(JOIN LAUNCHER_WINDOWS_SKIPPED_TESTS ":" LAUNCHER_WINDOWS_SKIPPED_FILTER)
set(LAUNCHER_WINDOWS_SKIPPED_FILTER "-${LAUNCHER_WINDOWS_SKIPPED_FILTER}")
