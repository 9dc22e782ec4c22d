// Deleting the presentation list's selection through the library file builder: a PowerPoint
// item still in use needs a second question, No leaving every item and file, Yes deleting them.
#include "LMctrl.PresentationSelector.FMX.h"

#include <gtest/gtest.h>

#include "../storage/LM.FileBuilderTestSupport.h"
#include "KV.MessageDlg.h"
#include "KV.Utils.h"
#include "LM.Presentations.h"
#include "PresentationListSupport.h"

namespace {

using lmrtest::S16;
using lmrtest::S8;

// Imports two presentations whose database rows point to real files, lets the file builder's
// callback report one of them as in use, and deletes the whole selection twice with a recorded
// dialog giving the answer. The No round has to come first, because it leaves both items and files
// for the Yes round to delete. Count reads the item table itself, so the result does not depend on
// what the list shows.
class PresentationDelete : public lmrtest::FileBuilderFixture {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    lmrtest::FileBuilderFixture::SetUp();
  }
  void TearDown() override {
    // The registered function captures the fixture and writes to Shown, so it must be gone before
    // the fixture is.
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    lmrtest::FileBuilderFixture::TearDown();
  }
  int64_t Count() { return ItemDB(false)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"); }
  std::vector<prestest::TRecordedDialogs::TShown> Shown;
};

TEST_F(PresentationDelete, APowerPointItemInUseAsksAgain) {
  Start();
  B->ResetThread();
  // Two PowerPoint items with their files in the presentation folder; the second is in use.
  for (const char* Name : {"one.pptx", "two.pptx"}) {
    lmrtest::WriteFileBytes(S8(FM->ResPresentationPath()) + Name, Name);
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    P->SetUID(NewGUIDString());
    P->SetTitle(S16(Name));
    P->CreateSlide();
    TkvImportFlag Flag = TkvImportFlag::Add;
    ASSERT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
    // Turns the imported row into a file-based one that names the file written above; the new UID
    // finds the row.
    ItemDB(false)->ExecSQL(
        SQLFormat(u"UPDATE file_item SET path='<presentations>', filename=%s, file_based=1 WHERE "
                  u"file_item_uid=%s",
                  {QuotedStr(S16(Name)), QuotedStr(P->UID())}));
  }
  // True only for a check of two.pptx; one.pptx and other actions get false.
  B->SetOnUpdatePowerPointConnections(
      [](const String& File, TkvUpdateAction Action) { return Action == utaCheck && EndsText(u"two.pptx", File); });
  auto S = std::make_unique<TkvPresentationSelector>(nullptr);
  S->SetFileBuilder(B.get());
  S->SetLibraryID(8);
  S->Init(lrtPresentations, ptNone);
  S->RefreshDataInline(nullptr);
  ASSERT_EQ(S->GetCount(), 2);
  for (const int32_t Answer : {int32_t(mrNo), int32_t(mrYes)}) {
    SCOPED_TRACE(Answer);
    // Emptied each round, so the size of 1 below counts this round's question alone.
    Shown.clear();
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Answer] { return Ref<IkvMessageDlg>(new prestest::TRecordedDialogs(&Shown, Answer)); });
    S->SelectAll();
    S->DeleteSelectedItems();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Msg,
              u"Some of the items you are trying to delete are still being used.\r\nDo you still want to delete them?");
    EXPECT_EQ(Count(), Answer == mrNo ? 2 : 0);
    EXPECT_EQ(FileExists(FM->ResPresentationPath() + u"two.pptx"), Answer == mrNo);
  }
}

}  // namespace
