// Test support: the main window made on a fresh root under the Qt host with the program's
// start-up registrations, its profile active, and a plain output window to stand for the
// live output.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Database.Check.h"
#include "LM.Database.h"
#include "LM.Devices.DB.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.Profile.Themes.h"
#include "LM.RebuildKeys.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramClasses.h"
#include "ProgramRegistrationsQt.h"

namespace lmrtest {

// A message dialog that records the messages it is asked and answers their default.
class TProfileWindowDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  static inline std::vector<String> Messages;
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t DefaultResult) override {
    Messages.push_back(Msg);
    return DefaultResult;
  }
};

class ProfileWindowTest : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    static bool Once = [] {
      InitProgramRegistrationsQt();
      return true;
    }();
    (void)Once;
    TProfileWindowDlg::Messages.clear();
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TProfileWindowDlg()); });
    Form = TFormLumorasceneMain::CreateMainForm(nullptr);
    ASSERT_NE(Form, nullptr);
    FM = GetFileMgr();
    ASSERT_NE(FM->ActiveProfile(), nullptr);
    // The activation read the profile's option files: nothing is left to load.
    ASSERT_FALSE(TlmProfileThemes::LoadProfileOptions());
    SettleLibraryTrees();
    Output = TForm_LiveOutput::CreateWithTag(nullptr, 1);
    Slot = Form->DefaultSongTheme();
  }
  // Runs the event loop in steps of 100 ms (10 s at most) until the library trees and the
  // five library lists have no load running and nothing is queued for the main thread: the
  // window at rest after what its start-up and earlier steps asked for.
  void SettleWindow() {
    for (int Round = 0; Round < 100; ++Round) {
      RunUntil([] { return false; }, 100);
      bool Busy = false;
      for (TControl* Pane : {Form->SongLibrary, Form->ScriptureLibrary, Form->MediaLibrary, Form->PresentationLibrary,
                             Form->ThemeLibrary})
        if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(Pane)) Busy = !Tree->DataSource()->WaitRefreshIdle() || Busy;
      for (TkvBaseSelector* List :
           {static_cast<TkvBaseSelector*>(Form->SongSelector), static_cast<TkvBaseSelector*>(Form->ScriptureSelector),
            static_cast<TkvBaseSelector*>(Form->MediaSelector),
            static_cast<TkvBaseSelector*>(Form->PresentationSelector),
            static_cast<TkvBaseSelector*>(Form->ThemeSelector)})
        if (List && List->DataSource()) Busy = !List->DataSource()->WaitRefreshIdle() || Busy;
      if (!Busy && !CheckSynchronize(0)) return;
    }
  }
  // Waits (10 s at most) until the library trees have loaded on their refresh threads and their
  // first selections have reached the lists, so that a test starts from the window at rest.
  // Only the threads' queue is run: the window's posted messages wait for the test's own loop.
  void SettleLibraryTrees() {
    for (int I = 0; I < 2000; ++I) {
      bool Busy = false;
      for (TControl* Pane : {Form->SongLibrary, Form->ScriptureLibrary, Form->MediaLibrary, Form->PresentationLibrary,
                             Form->ThemeLibrary})
        if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(Pane)) Busy = !Tree->DataSource()->WaitRefreshIdle() || Busy;
      if (!CheckSynchronize(0) && !Busy) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void TearDown() override {
    if (Slot && Slot != Form->DefaultSongTheme()) delete Slot;
    delete Output;
    delete Form;
    // The splash of a window that was never shown.
    delete TForm_Splash8::CurrentSplash();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    QtHostTest::TearDown();
  }

  // A song theme of the theme library; its library row.
  int64_t AddSongTheme(const String& Title) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptSongTheme);
    P->SetUID(NewGUIDString());
    P->SetTitle(Title);
    TkvImportFlag Flag = TkvImportFlag::Add;
    EXPECT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
    return Themes()->ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s", {QuotedStr(P->UID())}));
  }
  std::unique_ptr<TkvSQLDB> Themes() { return TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptTheme); }
  static TkvPresentation* Live() { return TlmProfileThemes::GetTheme(ptcLive, pttNormal); }
  static int64_t Stored(const String& Key) {
    return Live()->GetGlobalStylePropertyValue(u"P", u"Default_Song_BK", Key).AsInt64();
  }
  bool Choose(int64_t ID) {
    return Form->UpdateDefaultTheme(Output, Live(), Slot, Form->DefaultSongTheme(), ID, ptTheme, false, true);
  }
  bool Load(bool Reload) {
    return Form->LoadDefaultTheme(Output, Live(), Slot, Form->DefaultSongTheme(), Reload, false);
  }

  TFormLumorasceneMain* Form = nullptr;
  TForm_LiveOutput* Output = nullptr;
  TlmFileMgr* FM = nullptr;
  TkvPresentation* Slot = nullptr;
};

}  // namespace lmrtest
