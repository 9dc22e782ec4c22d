// The program's file and folder dialogs under the Qt host on the offscreen platform: a
// real QFileDialog, answered or cancelled by the test as a user would.
#include "KV.Dialogs.FMX.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../../../platform/fmx/qt/QtHostFixture.h"

namespace {

using lmrtest::QtHostTest;

std::filesystem::path Folder(const char* Name) {
  const char* Root = std::getenv("LUMORASCENE_ROOT");
  std::filesystem::path P = std::filesystem::path(Root ? Root : "/tmp") / Name;
  std::filesystem::create_directories(P);
  return P;
}

// Handles the QFileDialog that opens next as soon as it is shown (checked every 20 ms;
// after 5 s without one the test fails): Answer set accepts it with that name, empty
// cancels it.
void WhenShown(QString Answer, QString* Title) {
  auto* Poll = new QTimer;
  auto Started = std::make_shared<QElapsedTimer>();
  Started->start();
  QObject::connect(Poll, &QTimer::timeout, [Poll, Started, Answer, Title] {
    QFileDialog* D = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* F = qobject_cast<QFileDialog*>(W); F && F->isVisible()) D = F;
    if (!D) {
      if (Started->elapsed() < 5000) return;
      ADD_FAILURE() << "no file dialog";
      Poll->deleteLater();
      return;
    }
    Poll->stop();
    Poll->deleteLater();
    *Title = D->windowTitle();
    if (Answer.isEmpty()) {
      QMetaObject::invokeMethod(D, "reject");
      return;
    }
    D->selectFile(Answer);
    if (auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) Edit->setText(Answer);
    QMetaObject::invokeMethod(D, "accept");
  });
  Poll->start(20);
}

TEST_F(QtHostTest, TheKitsFileDialogsAnswerThroughQFileDialog) {
  const std::filesystem::path Dir = Folder("kv-dialogs");
  std::ofstream(Dir / "psalm23.txt") << "The Lord is my shepherd";
  QString Title;

  TkvOpenDialog Open(nullptr);
  Open.SetTitle(u"Open a song");
  Open.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Open.SetFilter(u"Songs|*.txt");
  WhenShown(QString::fromStdString((Dir / "psalm23.txt").string()), &Title);
  ASSERT_TRUE(Open.Execute());
  EXPECT_EQ(Title, QStringLiteral("Open a song"));
  EXPECT_EQ(Open.FileName(), UTF8ToUTF16((Dir / "psalm23.txt").string()));

  // Cancelled: false, and what the dialogs held stays.
  WhenShown(QString(), &Title);
  EXPECT_FALSE(Open.Execute());
  EXPECT_EQ(Open.FileName(), UTF8ToUTF16((Dir / "psalm23.txt").string()));

  TkvSaveDialog Save(nullptr);
  Save.SetTitle(u"Save the service");
  Save.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Save.SetFileName(u"before");
  WhenShown(QString(), &Title);
  EXPECT_FALSE(Save.Execute());
  EXPECT_EQ(Title, QStringLiteral("Save the service"));
  EXPECT_EQ(Save.FileName(), u"before");
  Save.SetDefaultExt(u"lmr");
  WhenShown(QString::fromStdString((Dir / "sunday").string()), &Title);
  ASSERT_TRUE(Save.Execute());
  EXPECT_EQ(Save.FileName(), UTF8ToUTF16((Dir / "sunday.lmr").string()));

  const std::filesystem::path Sub = Folder("kv-dialogs/hymns");
  String Directory = u"unchanged";
  WhenShown(QString(), &Title);
  EXPECT_FALSE(kvSelectDirectory(u"Choose a folder", UTF8ToUTF16(Dir.string()), Directory));
  EXPECT_EQ(Title, QStringLiteral("Choose a folder"));
  EXPECT_EQ(Directory, u"unchanged");
  Directory = UTF8ToUTF16(Dir.string());
  WhenShown(QString::fromStdString(Sub.string()), &Title);
  ASSERT_TRUE(kvSelectDirectory(u"Choose a folder", UTF8ToUTF16(Dir.string()), Directory));
  EXPECT_EQ(Directory, UTF8ToUTF16(Sub.string()));
}

}  // namespace
