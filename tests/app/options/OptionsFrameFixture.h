// Test support for the options page of one output: a form on the Qt host (offscreen), real
// profile themes of each output, preview output frames whose renderers paint on llvmpipe, and
// a small recording stand-in for the open options window (the window itself is built beside
// the page).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../../platform/gpu/GpuTestSupport.h"
#include "EditorFramesQtFixture.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "LMform.LiveOutput.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.Options.FMX.h"
#include "mainIntf.h"
#include "System.Variants.h"

namespace lmrtest {


// The open window as the pages reach it: the page code and preview context the test sets,
// and what the pages asked of it.
class TRecordingOptionsWindow : public TInterfacedObject, public IkvFormOptions {
 public:
  int32_t ActiveTab = 0;
  TkvPreviewContext Context = pcSong;
  bool DefaultPreview = false;
  TModalResult ModalResult = mrNone;
  std::vector<TkvOptionsType> Shown;
  std::vector<TRectF> Aspects;
  int32_t UpdatePreviews = 0;

  int32_t GetActiveTab() override { return ActiveTab; }
  TkvPreviewContext GetPreviewContext() override { return Context; }
  TFrame_LiveOutput* GetFramePreviewLive() override { return nullptr; }
  TModalResult GetModalResult() override { return ModalResult; }
  bool GetShowDefaultPreview() override { return DefaultPreview; }
  TkvPresentation* GetLiveGlobalTheme() override { return nullptr; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void LockPresentations() override {}
  void UnLockPresentations() override {}
  void UpdatePreview() override { ++UpdatePreviews; }
  void ShowPreview(TkvOptionsType OptionsType) override { Shown.push_back(OptionsType); }
  bool SetGlobalStylePropertyValue(const String&, const String&, const String&, TkvFieldType,
                                   const Variant&) override {
    return false;
  }
  void SetPreviewAspect(const TRectF& Rect) override { Aspects.push_back(Rect); }
  bool Init(const TlmFormOptionsThemes&) override { return false; }
  TModalResult ShowModal() override { return mrCancel; }
  void SaveLists() override {}
  bool TryCloseLivePreview() override { return false; }

  // The song page's copyright block, relayed as the window relays it to the pages the test
  // lists here (in its order).
  std::vector<TFrame_Options*> Pages;
  void CopyrightVisibleChanged(bool IsVisible) override {
    for (TFrame_Options* F : Pages) F->CopyrightVisibleChanged(IsVisible);
  }
  void CopyrightFontChanged(TkvSlideElement* Element) override {
    for (TFrame_Options* F : Pages) F->CopyrightFontChanged(Element);
  }
  void UpdateCopyrightInfoText(const String& Value) override {
    for (TFrame_Options* F : Pages) F->UpdateCopyrightInfoText(Value);
  }
  void CopyrightFirstSlideOnlyChanged(bool Value) override {
    for (TFrame_Options* F : Pages) F->CopyrightFirstSlideOnlyChanged(Value);
  }
  // The scripture page's relay: counted here; a test that needs the pages rebuilt overrides it.
  int32_t ScripturePreviews = 0;
  void CreateScripturePreview() override { ++ScripturePreviews; }
};

// The main window as the page reaches it: its three output windows and the switches the page
// sets; everything else is absent.
class TMainWindowProbe : public IkvMain {
 public:
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  TForm_LiveOutput* LiveOutput = nullptr;
  TForm_LiveOutput* AltOutput = nullptr;
  TForm_LiveOutput* FoldBackOutput = nullptr;
  bool LiveShowing = false, AltEnabled = false, FoldBackEnabled = false;
  int32_t ButtonUpdates = 0;

  TForm_LiveOutput* GetFormLiveOutput() override { return LiveOutput; }
  TForm_LiveOutput* GetFormAltOutput() override { return AltOutput; }
  TForm_LiveOutput* GetFormFoldBackOutput() override { return FoldBackOutput; }
  bool GetLiveShowing() override { return LiveShowing; }
  void SetLiveShowing(bool Value) override { LiveShowing = Value; }
  bool GetAltEnabled() override { return AltEnabled; }
  void SetAltEnabled(bool Value) override { AltEnabled = Value; }
  bool GetFoldBackEnabled() override { return FoldBackEnabled; }
  void SetFoldBackEnabled(bool Value) override { FoldBackEnabled = Value; }
  void UpdateLiveFoldBackOutputButton() override { ++ButtonUpdates; }

  String GetDefaultFontFamilyName() override { return String(); }
  TkvInterfaceMode GetInterfaceMode() override { return TkvInterfaceMode(0); }
  TkvInterfaceColorType GetInterfaceColorType() override { return icLight; }
  TkvPresentation* GetLiveGlobalTheme() override { return nullptr; }
  TkvPresentation* GetSongTheme() override { return nullptr; }
  TkvPresentation* GetLiveNurseryGlobalTheme() override { return nullptr; }
  TkvPresentation* GetLiveMessageGlobalTheme() override { return nullptr; }
  TkvPresentation* GetFoldBackMessageGlobalTheme() override { return nullptr; }
  TkvBaseSelector* GetSongSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScriptureSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetMediaSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetPresentationSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetThemeSelectorCtrl() override { return nullptr; }
  TkvResourceContext GetLibraryResourceType() override { return rNone; }
  int64_t GetUserID() override { return 0; }
  bool GetRemoteControlActive() override { return false; }
  void SetRemoteControlActive(bool) override {}
  void GoLivePresentation(TkvPresentation*, bool, bool, bool) override {}
  void WebReady() override {}
  void ViewInSongLibrary(int64_t, bool) override {}
  void ViewInMediaLibrary(int64_t, bool) override {}
};

class OptionsFrameQt : public lmrtest::EditorFramesQt {
 protected:
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    EditorFramesQt::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    RegisterLMOutputWindowClasses();
    Form->SetBoundsF(20, 20, 900, 600);
    Window = new TRecordingOptionsWindow;
    WindowRef = Window;
    SetActiveOptionsForm(Window);
    Live.reset(new TlmLiveGlobalTheme(nullptr));
    Alt.reset(new TlmAltGlobalTheme(nullptr));
    FoldBack.reset(new TlmFoldBackGlobalTheme(nullptr));
    Nursery.reset(new TlmNurseryGlobalTheme(nullptr));
    Message.reset(new TlmMessageGlobalTheme(nullptr));
  }
  void TearDown() override {
    ClearActiveOptionsForm();
    Form.reset();
    Pump();
    Live.reset();
    Alt.reset();
    FoldBack.reset();
    Nursery.reset();
    Message.reset();
    WindowRef = nullptr;
    Host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeKitStyles(Kit, Controls);
  }
  // Whether InitPage shows the form before the page's Init.
  bool ShowPage = true;
  TFrame_Options* MakePage(TkvOptionsType Kind) {
    TFrame_Options* F = TFrame_Options::Create(Form.get(), Kind);
    F->SetParent(Form.get());
    F->SetAlign(TAlignLayout::Client);
    return F;
  }
  // A preview output frame in the 160 x 120 box, on the shown form.
  TFrame_LiveOutput* MakePreview() {
    auto* P = TFrame::Create<TFrame_LiveOutput>(Form.get());
    P->SetParent(Form.get());
    P->SetBounds(0, 0, 160, 120);
    return P;
  }
  // A page of Kind initialised on its own preview with the kind's themes.
  TFrame_Options* InitPage(TkvOptionsType Kind, bool* Ok = nullptr) {
    TFrame_Options* F = MakePage(Kind);
    if (ShowPage) ShowForm();
    TkvPresentation* G = Kind == fotLive ? Live.get() : Kind == fotAlt ? Alt.get() : FoldBack.get();
    const bool R = F->Init(MakePreview(), G, Kind == fotFoldBack ? nullptr : Nursery.get(), Message.get());
    if (Ok) *Ok = R;
    return F;
  }
  static void SetMonitor(TkvPresentation* Theme, const String& Prefix, const String& Key, TkvFieldType T,
                         const Variant& V) {
    Theme->SetGlobalStylePropertyValue(u"C", Prefix + u"_Output_Monitor", Key, T, V);
  }

  TRecordingOptionsWindow* Window = nullptr;
  Ref<IkvFormOptions> WindowRef;
  std::unique_ptr<TkvPresentation> Live, Alt, FoldBack, Nursery, Message;
};

inline double Num(const Variant& V) { return VarIsNumeric(V) ? V.AsDouble() : -1; }

}  // namespace lmrtest

// --- The output page's window path --------------------------------------------------------------
namespace lmrtest {

// The recording window whose window path writes, as the options window does, into the global
// themes of every page it was given, the main page's answer first.
class TWritingOptionsWindow : public TRecordingOptionsWindow {
 public:
  int32_t Writes = 0;
  bool SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& Key,
                                   TkvFieldType FieldType, const Variant& Value) override {
    ++Writes;
    bool Result = false;
    for (size_t I = 0; I < Pages.size(); ++I) {
      const bool R = Pages[I]->SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
      if (I == 0) Result = R;
    }
    return Result;
  }
};

}  // namespace lmrtest

namespace lmrtest {

// A thread that asks each given renderer for a frame about every millisecond until Stop (or
// its end), counting its rounds: the paint side of the options pages' stresses.
class TPaintRequester {
 public:
  explicit TPaintRequester(std::vector<TkvPresentationsRenderer*> Renderers)
      : FRenderers(std::move(Renderers)), FThread([this] {
          while (!FStop.load()) {
            for (TkvPresentationsRenderer* R : FRenderers) R->Invalidate();
            ++FRequests;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~TPaintRequester() { Stop(); }
  TPaintRequester(const TPaintRequester&) = delete;
  TPaintRequester& operator=(const TPaintRequester&) = delete;
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  int32_t Requests() const { return FRequests.load(); }

 private:
  std::vector<TkvPresentationsRenderer*> FRenderers;
  std::atomic<bool> FStop{false};
  std::atomic<int32_t> FRequests{0};
  std::thread FThread;
};

}  // namespace lmrtest
