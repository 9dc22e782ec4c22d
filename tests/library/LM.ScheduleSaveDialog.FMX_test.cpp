// The schedule save dialog on the fake dialog service: its titles and start folders for saving
// and exporting, the ".lmsx" rule and the folders it remembers.
#include "LM.ScheduleSaveDialog.FMX.h"

#include <gtest/gtest.h>

#include "FMX.Dialogs.h"
#include "FMX.Platform.Fakes.h"
#include "LM.Options.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// Each test queues a scripted answer with Answer, runs Execute, then reads the last recorded
// request, the dialog's FFileName or the stored option. The answer has to be queued before the
// Execute that uses it. SetUp makes a fresh folder with "saved" and "exported" inside, so the
// paths under test are real ones.
class ScheduleSaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxDialogsClasses();
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("schedule-save"));
    ForceDirectories(Dir + u"/saved");
    ForceDirectories(Dir + u"/exported");
  }
  void Answer(const String& File, bool Accepted = true) { Platform.Dialogs->Answers.push_back({Accepted, {File}}); }
  TFakePlatform Platform;
  String Dir;
};

TEST_F(ScheduleSaveDialog, TheChosenNameEndsWithTheScheduleExtension) {
  struct TCase {
    const char16_t* Chosen;
    const char16_t* Result;
  };
  // The extension is matched without regard to case and the typed casing is kept. A different
  // extension stays and the rule appends to it: "notes.txt" becomes "notes.txt.lmsx".
  const TCase Cases[] = {
      {u"/saved/sunday", u"/saved/sunday.lmsx"},       {u"/saved/sunday.lmsx", u"/saved/sunday.lmsx"},
      {u"/saved/EASTER.LMSX", u"/saved/EASTER.LMSX"},  {u"/saved/Easter.LmSx", u"/saved/Easter.LmSx"},
      {u"/saved/notes.txt", u"/saved/notes.txt.lmsx"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Chosen));
    TkvScheduleSaveDialog D(nullptr);
    D.FPackFiles = true;
    Answer(Dir + C.Chosen);
    ASSERT_TRUE(D.Execute());
    EXPECT_EQ(D.FFileName, Dir + C.Result);
    EXPECT_TRUE(D.FPackFiles) << "carried for the caller";
    const TFakeDialogService::TRequest& R = Platform.Dialogs->Requests.back();
    EXPECT_EQ(R.Title, u"Save Lumorascene Schedule");
    EXPECT_EQ(R.Filter, u"Lumorascene Schedule|*.lmsx");
  }
}

TEST_F(ScheduleSaveDialog, SavingAndExportingEachStartWhereTheyLastEnded) {
  // The two dialogs take turns, and that is the point: with one folder shared between them, the
  // second save would start in "exported", where the export just before it ended.
  TkvScheduleSaveDialog Save(nullptr);
  Answer(Dir + u"/saved/one");
  ASSERT_TRUE(Save.Execute());
  TkvScheduleSaveDialog Export(nullptr);
  Export.FIsExport = true;
  Answer(Dir + u"/exported/two");
  ASSERT_TRUE(Export.Execute());
  EXPECT_EQ(Platform.Dialogs->Requests.back().Title, u"Export Schedule");

  Answer(Dir + u"/saved/three");
  ASSERT_TRUE(Save.Execute());
  // The trailing delimiter is stripped, so the check holds with or without one.
  EXPECT_EQ(ExcludeTrailingPathDelimiter(Platform.Dialogs->Requests.back().InitialDir), Dir + u"/saved");
  Answer(Dir + u"/exported/four");
  ASSERT_TRUE(Export.Execute());
  EXPECT_EQ(ExcludeTrailingPathDelimiter(Platform.Dialogs->Requests.back().InitialDir), Dir + u"/exported");

  // A cancel answers false, takes what the dialog held and stores no folder.
  Save.FFileName = u"kept";
  Answer(String(), false);
  EXPECT_FALSE(Save.Execute());
  // The folder is still that of "three", the last accepted save.
  EXPECT_EQ(ExcludeTrailingPathDelimiter(GetOptions()->LoadPath(u"schedule_path")), Dir + u"/saved");
}

}  // namespace
