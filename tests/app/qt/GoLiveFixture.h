// Test support for going live from the main window: the window on a fresh root with its
// profile active (and so its three output windows), songs made from words, a remote-control
// front that records what the clients would hear, and the resource preview the library panes
// show their selection in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KV.WordWrapUtils.Linux.h"
#include "LM.Main.Fronts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.RTFSong.h"
#include "LM.ShowController.h"
#include "LM.SongActivity.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "ProfileWindowFixture.h"
#include "System.SysUtils.h"

namespace lmrtest {

// What the remote clients would have been told.
class TRecordingRemoteFront : public IlmRemoteControlFront {
 public:
  struct TSlideChange {
    TkvRSRecordType RecType;
    int64_t PresID, SlideRowID;
  };
  static inline std::vector<TSlideChange> SlideChanges;
  static inline std::vector<TkvRSClientRowItems> Rows;
  static inline std::vector<bool> LivePreviews;
  static void Clear() {
    SlideChanges.clear();
    Rows.clear();
    LivePreviews.clear();
  }
  bool CreateDelegate(IkvMain*) override { return false; }
  void FreeDelegate() override {}
  void AddChangeHandle(const Ref<IkvMsgHandle>&) override {}
  void RemoveChangeHandle(const Ref<IkvMsgHandle>&) override {}
  bool Active() override { return false; }
  int32_t ClientCount() override { return 0; }
  void SlideChanged(TkvRSRecordType RecType, int64_t PresID, int64_t SlideRowID) override {
    SlideChanges.push_back({RecType, PresID, SlideRowID});
  }
  void UpdateDataRowIDs(const TkvRSClientRowItems& Items, bool Live) override {
    EXPECT_TRUE(Live);
    Rows.push_back(Items);
  }
  void SetLivePreview(bool Value) override { LivePreviews.push_back(Value); }
};

inline TkvShowController* OutputController(TForm_LiveOutput* W) {
  TkvPresentationWin* PW = W && W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr;
  return PW ? PW->ShowController() : nullptr;
}

// The rich text of a song whose slides hold the given texts.
inline String SongWordsOf(const std::vector<String>& Slides) {
  String Plain;
  for (const String& S : Slides) Plain += (Plain.empty() ? u"" : u"\r\n\r\n") + S;
  TaeRTFSong Song;
  Song.SetText(Plain);
  return Song.RTF();
}

class GoLiveTest : public ProfileWindowTest {
 protected:
  void SetUp() override {
    // As the program's start registers it: the texts of the slides are wrapped.
    InitWordWrapUtilsLinux();
    // The controllers the schedule list makes for its work.
    TkvShowControllerBase::RegisterDefaultCreateMethod(
        []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
    TRecordingRemoteFront::Clear();
    RegisterRemoteControlFront(MakeRemoteFront());
    ProfileWindowTest::SetUp();
    ASSERT_NE(Form->FormLiveOutput(), nullptr);
  }
  void TearDown() override {
    Owned.clear();
    ProfileWindowTest::TearDown();
    RegisterRemoteControlFront(nullptr);
    TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr);
  }
  // The remote-control front the window is made with.
  virtual std::unique_ptr<IlmRemoteControlFront> MakeRemoteFront() { return std::make_unique<TRecordingRemoteFront>(); }
  TkvShowController* Live() { return OutputController(Form->FormLiveOutput()); }
  TkvShowController* Alt() { return OutputController(Form->FormAltOutput()); }
  TkvShowController* FoldBack() { return OutputController(Form->FormFoldBackOutput()); }

  // A free-standing song (or scripture) of Slides slides with the live global theme, owned by
  // the test.
  TkvPresentation* MakeSong(const String& Title, int32_t Slides, TkvPresentationType Type = ptSong) {
    TkvSongData Data;
    Data.Title = Title;
    Data.ItemUID = NewGUIDString();
    std::vector<String> Texts;
    for (int32_t I = 1; I <= Slides; ++I) Texts.push_back(Title + Format(u" line %d", {I}));
    Data.Words = SongWordsOf(Texts);
    TkvPresentation* P = nullptr;
    TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, P, ProfileWindowTest::Live(),
                                                         Form->GetDefaultTheme(Type), Data, Type);
    EXPECT_NE(P, nullptr);
    if (P) P->SetCurrentSlideNumLow(1);
    Owned.emplace_back(P);
    return P;
  }
  TkvPresentation* MakeOfType(TkvPresentationType Type, const String& Title) {
    auto* P = new TkvPresentation(nullptr, Type);
    P->SetUID(NewGUIDString());
    P->SetTitle(Title);
    Owned.emplace_back(P);
    return P;
  }
  // Songs of three slides stored in the library, and as many library songs added to a new
  // schedule (the tests of one process share the song library); the items' row ids.
  std::vector<int64_t> ScheduleSongs(const std::vector<String>& Titles) {
    TkvSongSelector* Songs = Form->SongSelector;
    const int32_t Before = Songs->DataSource()->GetRecordCount();
    for (const String& T : Titles)
      EXPECT_GT(TkvPresentationsLoader::PresentationToSong(FM, MakeSong(T, 3), FM->DataPath(), 0), 0);
    Songs->SetLibraryID(0);
    Songs->RefreshDataInline(nullptr);
    EXPECT_TRUE(
        lmrtest::RunUntil([&] { return Songs->DataSource()->GetRecordCount() >= Before + int32_t(Titles.size()); }));
    Form->SetResourceTab(0);
    Form->SetGoLiveContext(glcResource);
    for (int32_t I = 1; I <= int32_t(Titles.size()); ++I) {
      Songs->SetSelectedIndex(I);
      EXPECT_TRUE(lmrtest::RunUntil([&] { return Songs->SelectedIndex() == I && Songs->SelectedCount() == 1; }));
      Form->AddSelectedToSchedule();
    }
    TkvScheduleSelector* S = Form->ScheduleSelector;
    EXPECT_TRUE(lmrtest::RunUntil([&] { return S->PresentationCount() == int32_t(Titles.size()); }));
    std::vector<int64_t> IDs;
    for (int32_t I = 1; I <= S->PresentationCount(); ++I) IDs.push_back(S->GetPresentationRowID(I));
    return IDs;
  }
  // The song's uses in the profile's song log by kind.
  int64_t LoggedUses(TkvSongActionType Kind) {
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), {12});
    if (!DB || DB->ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name='action'") == 0) return 0;
    return DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM action WHERE action_type=%d", {int32_t(Kind)}));
  }

  std::vector<std::unique_ptr<TkvPresentation>> Owned;
};

}  // namespace lmrtest
