// The overwrite question on the Qt host: which of the files being copied are there already
// (a companion named like the file followed by ".$del" means it is being deleted), the
// dialog's heading in the singular and the plural, its answer returned, and the main window
// handing the question to the library file builder. The dialog's picture goes to
// test-output/windows/overwrite-dialog.png in the build folder.
#include "LMform.OverWriteFileDialog.FMX.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <fstream>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "LM.FileBuilder.h"
#include "MainWindowFixture.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

class OverWriteDialogQt : public MainWindowFixture {
 protected:
  // The kit's styles, as the program makes them at start-up: the pictures show the windows
  // as the user sees them.
  std::unique_ptr<TStyleBook> Kit{CreateKitStyleBook(nullptr)};
  std::unique_ptr<TStyleBook> Controls{CreateKitControlStyleBook(nullptr)};
  // Three sources and their destinations: one free, one taken, one taken but marked for
  // deletion; Extra more destinations that are taken.
  void Files(int32_t ExtraTaken = 0) {
    const std::string Dst = MakeTempDir("dst");
    const std::string Src = MakeTempDir("src");
    auto Touch = [](const std::string& Path) { std::ofstream(Path) << "x"; };
    for (const char* Name : {"free.png", "taken.png", "deleting.png"}) {
      Touch(Src + "/" + Name);
      SrcFiles.Add(S16(Src + "/" + Name));
      DstFiles.Add(S16(Dst + "/" + Name));
    }
    Touch(Dst + "/taken.png");
    Touch(Dst + "/deleting.png");
    Touch(Dst + "/deleting.png.$del");
    for (int32_t I = 0; I < ExtraTaken; ++I) {
      const std::string Name = "more" + std::to_string(I) + ".png";
      Touch(Src + "/" + Name);
      Touch(Dst + "/" + Name);
      SrcFiles.Add(S16(Src + "/" + Name));
      DstFiles.Add(S16(Dst + "/" + Name));
    }
    // A folder of the destination's name counts as taken as well.
    std::filesystem::create_directories(Dst + "/folder.png");
    Touch(Src + "/folder.png");
    SrcFiles.Add(S16(Src + "/folder.png"));
    DstFiles.Add(S16(Dst + "/folder.png"));
  }
  static String S16(const std::string& S) { return UTF8ToUTF16(S); }

  TStringList SrcFiles, DstFiles;
  std::vector<uint8_t> Marks;
};

TEST_F(OverWriteDialogQt, OneConflictAsksInTheSingularAndReturnsTheAnswer) {
  const std::string Dst = MakeTempDir("dst");
  const std::string Src = MakeTempDir("src");
  for (const char* Name : {"free.png", "taken.png", "deleting.png"}) {
    std::ofstream(Src + "/" + Name) << "x";
    SrcFiles.Add(S16(Src + "/" + Name));
    DstFiles.Add(S16(Dst + "/" + Name));
  }
  std::ofstream(Dst + "/taken.png") << "x";
  std::ofstream(Dst + "/deleting.png") << "x";
  std::ofstream(Dst + "/deleting.png.$del") << "x";

  String Title;
  TModalFormAnswers Answers;
  Answers.Then<TForm_OverWriteFileDialog>([&](TForm_OverWriteFileDialog* D) {
    Title = D->Label_Title->Text();
    EXPECT_EQ(D->ClientWidth(), 396);
    EXPECT_EQ(D->ClientHeight(), 188);
    EXPECT_EQ(D->Button_Replace->Text(), u"Replace the files in the destination folder");
    EXPECT_EQ(D->Button_Replace->ModalResult(), 14);
    EXPECT_EQ(D->Button_Skip->Text(), u"Skip these files");
    EXPECT_EQ(D->Button_Skip->ModalResult(), 13);
    EXPECT_EQ(D->Button_CancelClose->Text(), u"&Cancel");
    EXPECT_EQ(D->Button_CancelClose->ModalResult(), 2);
    D->Invalidate();
    RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "windows";
    std::filesystem::create_directories(Dir);
    auto* W = static_cast<QWidget*>(Host->HostWidget(D));
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / "overwrite-dialog.png").string())));
    D->SetModalResult(13);
  });
  EXPECT_EQ(TForm_OverWriteFileDialog::CanOverWriteFiles(DstFiles, SrcFiles, Marks), 13);
  EXPECT_EQ(Title, u"Resources has 1 file with the same name as the one being copied");
  EXPECT_EQ(Marks, (std::vector<uint8_t>{6, 7, 6}));
}

TEST_F(OverWriteDialogQt, SeveralConflictsAskInThePluralFoldersIncluded) {
  Files(1);
  String Title;
  TModalFormAnswers Answers;
  Answers.Then<TForm_OverWriteFileDialog>([&](TForm_OverWriteFileDialog* D) {
    Title = D->Label_Title->Text();
    D->SetModalResult(2);
  });
  EXPECT_EQ(TForm_OverWriteFileDialog::CanOverWriteFiles(DstFiles, SrcFiles, Marks), 2);
  EXPECT_EQ(Title, u"Resources has 3 files with the same names as the ones being copied");
  EXPECT_EQ(Marks, (std::vector<uint8_t>{6, 7, 6, 7, 7}));
}

TEST_F(OverWriteDialogQt, NoQuestionWithoutConflictsOrWithListsOfDifferentLengths) {
  Files();
  // Lists of different lengths: no check at all, every source copied.
  DstFiles.Delete(DstFiles.Count() - 1);
  EXPECT_EQ(TForm_OverWriteFileDialog::CanOverWriteFiles(DstFiles, SrcFiles, Marks), 1);
  EXPECT_EQ(Marks, (std::vector<uint8_t>(4, 6)));
  // Nothing in the way.
  TStringList Src, Dst;
  Src.Add(u"/nowhere/a.png");
  Dst.Add(UTF8ToUTF16(MakeTempDir("empty") + "/a.png"));
  EXPECT_EQ(TForm_OverWriteFileDialog::CanOverWriteFiles(Dst, Src, Marks), 1);
  EXPECT_EQ(Marks, (std::vector<uint8_t>{6}));
}

TEST_F(OverWriteDialogQt, TheMainWindowAsksThroughTheFileBuilder) {
  ASSERT_NE(Make(), nullptr);
  const TkvOnOverwriteEvent& Event = GetFileBuilder()->OnOverwriteEvent();
  ASSERT_TRUE(bool(Event));
  Files();
  TModalFormAnswers Answers;
  Answers.Then<TForm_OverWriteFileDialog>([&](TForm_OverWriteFileDialog* D) {
    EXPECT_EQ(D->FileCount(), 2);
    D->SetModalResult(14);
  });
  EXPECT_EQ(Event(DstFiles, SrcFiles, Marks), 14);
  EXPECT_EQ(Marks, (std::vector<uint8_t>{6, 7, 6, 7}));
}

}  // namespace
