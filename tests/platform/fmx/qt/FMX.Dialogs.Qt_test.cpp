// The file dialogs of FMX.Dialogs through the Qt host's dialog service: a QFileDialog
// answered by the test on the offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FMX.Dialogs.h"
#include "QtHostFixture.h"

namespace {

using lmrtest::QtHostTest;

std::filesystem::path DialogFolder() {
  const char* Root = std::getenv("LUMORASCENE_ROOT");
  std::filesystem::path P = std::filesystem::path(Root ? Root : "/tmp") / "qt-dialogs";
  std::filesystem::create_directories(P);
  return P;
}

// Answers the QFileDialog that opens next with the file Name, as soon as it is shown
// (checked every 20 ms; after 5 s without one the test fails and any dialog is closed).
void AnswerWith(const QString& Name, QString* Title) {
  auto* Poll = new QTimer;
  auto Started = std::make_shared<QElapsedTimer>();
  Started->start();
  QObject::connect(Poll, &QTimer::timeout, [Poll, Started, Name, Title] {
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
    D->selectFile(Name);
    // What a user types into the name field (the save dialog reads its answer there).
    if (auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) Edit->setText(Name);
    // accept() is a protected slot: reached through the meta-object, as a button would.
    QMetaObject::invokeMethod(D, "accept");
  });
  Poll->start(20);
}

TEST_F(QtHostTest, TheOpenAndSaveDialogsTakeTheAnswerOfQFileDialog) {
  const std::filesystem::path Dir = DialogFolder();
  std::ofstream(Dir / "amazing.txt") << "grace";
  QString Title;

  TOpenDialog Open(nullptr);
  Open.SetTitle(u"Open a song");
  Open.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Open.SetFilter(u"Songs|*.txt|All|*");
  Open.SetOptions(Open.Options() + TOpenOptions{ofFileMustExist});
  AnswerWith(QString::fromStdString((Dir / "amazing.txt").string()), &Title);
  ASSERT_TRUE(Open.Execute());
  EXPECT_EQ(Title, QStringLiteral("Open a song"));
  EXPECT_EQ(Open.FileName(), UTF8ToUTF16((Dir / "amazing.txt").string()));

  TSaveDialog Save(nullptr);
  Save.SetTitle(u"Save the service");
  Save.SetInitialDir(UTF8ToUTF16(Dir.string()));
  Save.SetDefaultExt(u"lmr");
  AnswerWith(QString::fromStdString((Dir / "sunday").string()), &Title);
  ASSERT_TRUE(Save.Execute());
  EXPECT_EQ(Title, QStringLiteral("Save the service"));
  EXPECT_EQ(Save.FileName(), UTF8ToUTF16((Dir / "sunday.lmr").string()));
}

}  // namespace
