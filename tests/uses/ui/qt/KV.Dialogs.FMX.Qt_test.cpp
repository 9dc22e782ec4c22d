// The program's file and folder dialogs under the Qt host on the offscreen platform: a
// real QFileDialog, answered or cancelled by the test as a user would.
#include "KV.Dialogs.FMX.h"

#include <QFileDialog>
#include <filesystem>
#include <fstream>

#include "../../../platform/fmx/qt/QtFileDialogAnswer.h"
#include "../../../platform/fmx/qt/QtHostFixture.h"

namespace {

using lmrtest::QtHostTest;

using lmrtest::AnswerNextFileDialog;

std::filesystem::path Folder(const char* Name) { return lmrtest::DialogTestFolder(Name); }

TEST_F(QtHostTest, TheKitsFileDialogsAnswerThroughQFileDialog) {
  const std::filesystem::path Dir = Folder("kv-dialogs");
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before the dialog has to accept it.
  std::ofstream(Dir / "psalm23.txt") << "The Lord is my shepherd";
  QString Title;

  TkvOpenDialog Open(nullptr);
  Open.SetTitle(u"Open a song");
  Open.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Open.SetFilter(u"Songs|*.txt");
  // Arranged before Execute, which blocks until the dialog is answered. Each call serves one
  // dialog and stores its title in Title.
  AnswerNextFileDialog(QString::fromStdString((Dir / "psalm23.txt").string()), &Title);
  ASSERT_TRUE(Open.Execute());
  EXPECT_EQ(Title, QStringLiteral("Open a song"));
  EXPECT_EQ(Open.FileName(), UTF8ToUTF16((Dir / "psalm23.txt").string()));

  // Cancelled: false, and what the dialogs held stays.
  AnswerNextFileDialog(QString(), &Title);
  EXPECT_FALSE(Open.Execute());
  EXPECT_EQ(Open.FileName(), UTF8ToUTF16((Dir / "psalm23.txt").string()));

  TkvSaveDialog Save(nullptr);
  Save.SetTitle(u"Save the service");
  Save.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Save.SetFileName(u"before");
  // An empty answer stands for the user cancelling; the name set beforehand must survive it.
  AnswerNextFileDialog(QString(), &Title);
  EXPECT_FALSE(Save.Execute());
  EXPECT_EQ(Title, QStringLiteral("Save the service"));
  EXPECT_EQ(Save.FileName(), u"before");
  // The answer below has no extension, so "sunday" has to come back as "sunday.lmr".
  Save.SetDefaultExt(u"lmr");
  AnswerNextFileDialog(QString::fromStdString((Dir / "sunday").string()), &Title);
  ASSERT_TRUE(Save.Execute());
  EXPECT_EQ(Save.FileName(), UTF8ToUTF16((Dir / "sunday.lmr").string()));

  const std::filesystem::path Sub = Folder("kv-dialogs/hymns");
  // A marker that is no path, so any write to Directory on cancelling would show.
  String Directory = u"unchanged";
  AnswerNextFileDialog(QString(), &Title);
  EXPECT_FALSE(kvSelectDirectory(u"Choose a folder", UTF8ToUTF16(Dir.string()), Directory));
  EXPECT_EQ(Title, QStringLiteral("Choose a folder"));
  EXPECT_EQ(Directory, u"unchanged");
  // Starts from the parent folder, so that ending at the subfolder proves the answer was taken
  // over and not the start value returned.
  Directory = UTF8ToUTF16(Dir.string());
  AnswerNextFileDialog(QString::fromStdString(Sub.string()), &Title);
  ASSERT_TRUE(kvSelectDirectory(u"Choose a folder", UTF8ToUTF16(Dir.string()), Directory));
  EXPECT_EQ(Directory, UTF8ToUTF16(Sub.string()));
}

}  // namespace
