// The schedule save dialog under the Qt host on the offscreen platform: a real QFileDialog
// answered with a name without extension.
#include "LM.ScheduleSaveDialog.FMX.h"

#include <QFileDialog>

#include "../../platform/fmx/qt/QtFileDialogAnswer.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::QtHostTest;

TEST_F(QtHostTest, TheScheduleSaveDialogAppendsTheScheduleExtension) {
  const std::filesystem::path Dir = lmrtest::DialogTestFolder("schedule-save");
  QString Title;
  TkvScheduleSaveDialog D(nullptr);
  lmrtest::AnswerNextFileDialog(QString::fromStdString((Dir / "sunday").string()), &Title);
  ASSERT_TRUE(D.Execute());
  EXPECT_EQ(Title, QStringLiteral("Save Lumorascene Schedule"));
  EXPECT_EQ(D.FFileName, UTF8ToUTF16((Dir / "sunday.lmsx").string()));
}

}  // namespace
