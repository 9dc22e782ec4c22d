// The file dialogs of FMX.Dialogs through the Qt host's dialog service: a QFileDialog
// answered by the test on the offscreen platform.
#include <QFileDialog>
#include <filesystem>
#include <fstream>

#include "FMX.Dialogs.h"
#include "QtFileDialogAnswer.h"
#include "QtHostFixture.h"

namespace {

using lmrtest::QtHostTest;

using lmrtest::AnswerNextFileDialog;

TEST_F(QtHostTest, TheOpenAndSaveDialogsTakeTheAnswerOfQFileDialog) {
  const std::filesystem::path Dir = lmrtest::DialogTestFolder("qt-dialogs");
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // open dialog, which has ofFileMustExist set, is given its name.
  std::ofstream(Dir / "amazing.txt") << "grace";
  QString Title;

  TOpenDialog Open(nullptr);
  Open.SetTitle(u"Open a song");
  Open.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Open.SetFilter(u"Songs|*.txt|All|*");
  Open.SetOptions(Open.Options() + TOpenOptions{ofFileMustExist});
  // The answer has to be set up before Execute, which returns only once the dialog is closed;
  // Title is read after that.
  AnswerNextFileDialog(QString::fromStdString((Dir / "amazing.txt").string()), &Title);
  ASSERT_TRUE(Open.Execute());
  EXPECT_EQ(Title, QStringLiteral("Open a song"));
  EXPECT_EQ(Open.FileName(), UTF8ToUTF16((Dir / "amazing.txt").string()));

  TSaveDialog Save(nullptr);
  Save.SetTitle(u"Save the service");
  Save.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Save.SetDefaultExt(u"lmr");
  // The answer has no extension and DefaultExt is given without a dot, so "sunday" must come back
  // as "sunday.lmr". No such file is created first.
  AnswerNextFileDialog(QString::fromStdString((Dir / "sunday").string()), &Title);
  ASSERT_TRUE(Save.Execute());
  EXPECT_EQ(Title, QStringLiteral("Save the service"));
  EXPECT_EQ(Save.FileName(), UTF8ToUTF16((Dir / "sunday.lmr").string()));
}

}  // namespace
