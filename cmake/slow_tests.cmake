# Read by ctest after the discovered tests: the cases that take a second or
# more get the label "slow" beside their own, so `ctest -LE slow` is the quick
# round while working. Every name here is a test of a build with workbooks
# and git (CMakeLists.txt reads this file only then).
set(KWELT_SLOW_TESTS
  "KweltDiff.WorkbookMatchesCsv=cli"
  "KweltCount.XlsxHoldsTheViewOfTheCsv=cli"
  "KweltCount.XlsxHoldsTheCsvOfTheSameRun=cli"
  "KweltCount.ALargeFileInPiecesGivesTheBytesOfOneJob=cli"
  "KweltDiff.RevisionsOfARepository=cli"
  "KweltDiff.RevisionsInTheOrderOfTheirCheckouts=cli"
  "KweltDiff.TreesNestedTooDeepAreRefused=cli"
  "KweltDiff.RangesAndTheFilesOnDisk=cli"
  "KweltDiff.DamagedLooseObjectsAreNamedNotLoopedOver=cli"
  "ObjectSources.AlternatesNamingMissingFoldersStillReadTheBorrowedObjects=cli"
  "RevisionLinks.ACleanTreeIsTheSameAsItsHead=cli"
  "RevisionLinks.HistoryCountsTheLinksAsTheCheckoutDoes=cli"
  "DiffWholeFiles.AboveTheSizeCountedAsRead=core"
  "CMelkInfModel.GeneratedFilesLoadAndSaveAsTheModelSays=core"
  "DiffAgainstGit.AddedAndDeletedLinesMatchGitNumstat=core"
  "CollectFilesSizeTest.WideFolderKeepsSearchOrder=core"
  "BlobsReadOnce.OneReadPerBlobTheRowsOfTheCheckouts=core"
  "EmptyFilesMoved.PairedAsGitPairsThem=core"
  "HistoryWholeFiles.RowsAreTheDiffsOfTheirCommits=core"
  "HistoryLargeBlob.CountedInPiecesNeverHeldWhole=cli")
foreach(entry ${KWELT_SLOW_TESTS})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 label)
  set_tests_properties("${name}" PROPERTIES LABELS "${label};slow")
endforeach()
