// Test support for the file dialogs under the Qt host: a folder of the test's own and the
// answer a user would give the QFileDialog that opens next.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace lmrtest {

// Name below the test's LUMORASCENE_ROOT (else /tmp), made if missing.
inline std::filesystem::path DialogTestFolder(const char* Name) {
  const char* Root = std::getenv("LUMORASCENE_ROOT");
  std::filesystem::path P = std::filesystem::path(Root ? Root : "/tmp") / Name;
  std::filesystem::create_directories(P);
  return P;
}

// Handles the QFileDialog that opens next as soon as it is shown (checked every 20 ms;
// after 5 s without one the test fails): Answer set accepts it with that name, empty
// cancels it. Title receives the dialog's title.
inline void AnswerNextFileDialog(QString Answer, QString* Title) {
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
    // accept() and reject() are protected slots: reached through the meta-object, as a
    // button would.
    if (Answer.isEmpty()) {
      QMetaObject::invokeMethod(D, "reject");
      return;
    }
    D->selectFile(Answer);
    // What a user types into the name field (the save dialog reads its answer there).
    if (auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) Edit->setText(Answer);
    QMetaObject::invokeMethod(D, "accept");
  });
  Poll->start(20);
}

}  // namespace lmrtest
