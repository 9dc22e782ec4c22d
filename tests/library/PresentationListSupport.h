// Test support of the presentation and theme library lists: a profile of its own under a fresh
// root with the fifteen library databases and the library folders, items imported into the
// presentation or theme library through the loader (each slide one colour), the lists made on
// it and loaded, and the message-dialog front recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KV.DataSet.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementColor.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace prestest {

inline String S16(const std::string& S) { return UTF8ToUTF16(S); }
inline std::string S8(const String& S) { return UTF16ToUTF8(S); }

// Records the messages of the message-dialog front and answers Answer.
class TRecordedDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  struct TShown {
    String Msg;
    uint8_t Type;
  };
  TRecordedDialogs(std::vector<TShown>* Shown, int32_t Answer) : FShown(Shown), FAnswer(Answer) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back({Msg, AType});
    return FAnswer;
  }

 private:
  std::vector<TShown>* FShown;
  int32_t FAnswer;
};

inline std::vector<int64_t> IDsOf(const TkvInt64List& L) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

// A slide of P covered by one colour (0x00BBGGRR).
inline TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour) {
  TkvSlide* S = P->CreateSlide();
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  return S;
}

class PresentationLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    static int Counter = 0;
    const std::string Name = "PresList" + std::to_string(++Counter);
    lmrtest::WriteFileBytes(
        S8(FM->ProfilesPath()) + Name + ".lmp",
        "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("preslist") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ForceDirectories(Data);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
    for (const String& F :
         {FM->ResPresentationPath(), FM->ResThemePath(), FM->ResImagePath(), FM->ResVideoPath(), FM->ResAudioPath()})
      ForceDirectories(F);
  }
  void TearDown() override {
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    FM->SetActiveProfile(nullptr);
  }

  // A library item of Type titled Title, one slide of Colour; its file_item row.
  int64_t AddItem(TkvPresentationType Type, const String& Title, TColor Colour = 0x0000FF) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(NewGUIDString());
    P->SetTitle(Title);
    P->SetAuthor(u"Newton");
    ColourSlide(P.get(), Colour);
    TkvImportFlag Flag = TkvImportFlag::Add;
    EXPECT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0) << S8(Title);
    const bool Theme = Type >= ptTheme && Type <= ptScriptureTheme;
    return Library(Theme)->ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s", {QuotedStr(P->UID())}));
  }
  // The presentation library (Presentations.db with the layouts) or the theme library.
  std::unique_ptr<TkvSQLDB> Library(bool Themes) {
    return TlmDatabase::OpenFileTypeDB(Data, Themes ? ptTheme : ptPresentation);
  }

  // A list of the kind, loaded; LibraryID 8 (or a theme kind) shows the whole library.
  template <class TList = TkvPresentationSelector>
  std::unique_ptr<TList> MakeList(TkvLibraryResourceType Kind, TkvPresentationType Specific = ptNone,
                                  int32_t LibraryID = 8) {
    auto S = std::make_unique<TList>(nullptr);
    S->SetLibraryID(LibraryID);
    S->Init(Kind, Specific);
    S->RefreshDataInline(nullptr);
    return S;
  }
  static std::vector<int64_t> Visible(TkvBaseSelector& S) { return IDsOf(*S.DataSource()->Data()->VisibleIDs); }
  static void Select(TkvBaseSelector& S, const std::vector<int64_t>& RowIDs) {
    S.SetSelectedIndex(0);
    for (int64_t R : RowIDs) S.SetSelected(S.DataSource()->GetIndex(R), true);
    if (!RowIDs.empty()) S.SetSelectedIndexLow(S.DataSource()->GetIndex(RowIDs.front()));
  }
  void Pump() {
    while (CheckSynchronize(0)) {
    }
  }
  bool PumpUntil(const std::function<bool()>& Done, int Ms = 20000) {
    for (int I = 0; I < Ms / 5 && !Done(); ++I) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    return Done();
  }
  void RecordDialogs(int32_t Answer = mrOk) {
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Answer] { return Ref<IkvMessageDlg>(new TRecordedDialogs(&Shown, Answer)); });
  }

  TlmFileMgr* FM = nullptr;
  String Data;
  std::vector<TRecordedDialogs::TShown> Shown;
};

}  // namespace prestest
