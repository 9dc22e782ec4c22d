/*
 * Checks the copying of the shipped shape definitions into the computer's plugin folder. A table
 * of starting states runs through InstallPresetShapes, each in a fresh folder, comparing the
 * returned state and the bytes on disk, then calling it again to see that nothing is left to do. A
 * second test makes the write fail and expects the old file intact and a later call to succeed.
 * The last one checks only where the shipped file is looked for.
 */
#include "PresetShapesInstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "AtomicWriteFaultLoop.h"
#include "OS.KnownFolders.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// Gives 0 for a missing file. A file replaced by a new one moved over it gets another inode even
// when the bytes are equal, so the number shows a rewrite that comparing contents would miss.
ino_t InodeOf(const std::string& Path) {
  struct stat St {};
  return stat(Path.c_str(), &St) == 0 ? St.st_ino : 0;
}

const std::string kShipped = "<presetShapeDefinitons><rect/></presetShapeDefinitons>\n";

// Where the copy starts from, and what the installed file must hold afterwards.
struct TInstallCase {
  const char* Name;
  bool HasSource;
  const char* Installed;  // nullptr: no installed copy
  TPresetShapesInstall Expected;
};

TEST(PresetShapesInstall, CopiesWhenMissingOrDifferentAndOnlyThen) {
  // Without a shipped file the result is NoSource, whether or not a copy is installed. With one,
  // only equal bytes count as up to date, so an empty installed file is replaced like an older
  // one.
  const TInstallCase Cases[] = {
      {"no shipped file, none installed", false, nullptr, TPresetShapesInstall::NoSource},
      {"no shipped file, an old copy stays", false, "old", TPresetShapesInstall::NoSource},
      {"nothing installed", true, nullptr, TPresetShapesInstall::Installed},
      {"an older copy", true, "<presetShapeDefinitons/>", TPresetShapesInstall::Installed},
      {"an empty copy", true, "", TPresetShapesInstall::Installed},
      {"the same bytes", true, kShipped.c_str(), TPresetShapesInstall::UpToDate},
  };
  for (const TInstallCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Dir = lmrtest::MakeTempDir("presets");
    const std::string Shipped = Dir + "/program/Shapes/KV.PresetShapes.1.xml";
    // The installed copy's folder is made only when a copy exists, so the install must
    // make it itself otherwise.
    const std::string Installed = Dir + "/computer/Plugins/Shapes/KV.PresetShapes.1.xml";
    if (C.HasSource) {
      ASSERT_TRUE(ForceDirectories(S16(Dir + "/program/Shapes")));
      lmrtest::WriteFileBytes(Shipped, kShipped);
    }
    if (C.Installed) {
      ASSERT_TRUE(ForceDirectories(S16(Dir + "/computer/Plugins/Shapes")));
      lmrtest::WriteFileBytes(Installed, C.Installed);
    }
    // Taken before the install, for the up-to-date case to compare with afterwards.
    const ino_t Before = InodeOf(Installed);

    EXPECT_EQ(InstallPresetShapes(S16(Shipped), S16(Installed)), C.Expected);

    if (C.Expected == TPresetShapesInstall::NoSource) {
      // With no source, nothing is created and nothing removed: a copy exists afterwards only if
      // there was one before.
      EXPECT_EQ(FileExists(S16(Installed)), C.Installed != nullptr);
      if (C.Installed) {
        EXPECT_EQ(lmrtest::ReadFileBytes(Installed), C.Installed);
      }
    } else {
      EXPECT_EQ(lmrtest::ReadFileBytes(Installed), kShipped);
    }
    // An up-to-date copy is left as it is, not rewritten.
    if (C.Expected == TPresetShapesInstall::UpToDate) {
      EXPECT_EQ(InodeOf(Installed), Before);
    }
    // A second start finds the copy up to date.
    if (C.HasSource) {
      EXPECT_EQ(InstallPresetShapes(S16(Shipped), S16(Installed)), TPresetShapesInstall::UpToDate);
    }
  }
  // An empty source name counts as no shipped file, and the call returns before the target folder
  // matters.
  EXPECT_EQ(InstallPresetShapes(u"", u"/nowhere/KV.PresetShapes.1.xml"), TPresetShapesInstall::NoSource);
}

TEST(PresetShapesInstall, AFailedCopyLeavesTheOldDefinitionsAndIsReported) {
  const std::string Dir = lmrtest::MakeTempDir("presets");
  const std::string Shipped = Dir + "/KV.PresetShapes.shipped.xml";
  const std::string Installed = Dir + "/KV.PresetShapes.1.xml";
  lmrtest::WriteFileBytes(Shipped, kShipped);
  const std::string Old = "<presetShapeDefinitons/>";
  // The first function puts the old file back, the second is the install under test, and the third
  // checks the state after a run in which a fault was raised.
  lmrtest::RunAtomicWriteFaultLoop(
      Dir, [&] { lmrtest::WriteFileBytes(Installed, Old); }, [&] { InstallPresetShapes(S16(Shipped), S16(Installed)); },
      [&](const lmrtest::TFaultRun& Run) {
        // The copy is made again at the next start, so a failure is raised, not retried.
        EXPECT_TRUE(Run.Threw);
        EXPECT_EQ(lmrtest::ReadFileBytes(Installed), Old);
        // Called again without a fault, the install must succeed, so whatever the failed run left
        // behind does not block it.
        EXPECT_EQ(InstallPresetShapes(S16(Shipped), S16(Installed)), TPresetShapesInstall::Installed);
        EXPECT_EQ(lmrtest::ReadFileBytes(Installed), kShipped);
      });
}

TEST(PresetShapesInstall, TheShippedFileLiesBesideTheProgram) {
  const String Program = OSProgramFileName();
  ASSERT_FALSE(Program.empty());
  // The program here is the test's own executable. Only the path is compared, so the file need not
  // exist. ExtractFilePath keeps the closing separator, so "Shapes/" can be added directly.
  EXPECT_EQ(ShippedPresetShapesFile(), ExtractFilePath(Program) + u"Shapes/KV.PresetShapes.1.xml");
}

}  // namespace
