// The main window's four layouts: the panes, splitters and previews re-parented for the
// interface mode, the live preview's place, the library tabs' dock, the live list's page and
// editing, the interface colour, the splitters' snap sizes kept in step with the previews,
// and the user's choices stored in the user settings.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.Profile.Themes.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "System.Actions.h"

namespace {

// The radio groups of the view actions: the three layouts, the live preview's two places and
// the two interface colours.
constexpr int32_t cModeActionGroup = 3;
constexpr int32_t cLocActionGroup = 2;
constexpr int32_t cColorActionGroup = 4;

bool IsStacked(TkvInterfaceMode Mode) { return Mode == imStacked || Mode == imStackedContiguous; }

// Puts Control into Parent (nothing when it is there already); a tab page holds its
// controls in its content.
void MoveInto(TFmxObject* Control, TFmxObject* Parent) {
  if (!Control || !Parent) return;
  auto* Page = dynamic_cast<TTabItem*>(Parent);
  const TFmxObject* Holder = Page && Page->Content() ? Page->Content() : Parent;
  if (Control->Parent() != Holder) Control->SetParent(Parent);
}

}  // namespace

void TFormLumorasceneMain::BindInterfaceLayout() {
  TabControl_LiveSelectorAndOutput = FindComponentAs<TTabControl>(u"TabControl_LiveSelectorAndOutput");
  TabControl_LivePreviewSchedule = FindComponentAs<TTabControl>(u"TabControl_LivePreviewSchedule");
  TabItem_ResourcePreview = FindComponentAs<TTabItem>(u"TabItem_ResourcePreview");
  TabItem_Stacked = FindComponentAs<TTabItem>(u"TabItem_Stacked");
  TabItem_Schedule = FindComponentAs<TTabItem>(u"TabItem_Schedule");
  SplitterItem_LiveSelector = FindComponentAs<TkvSplitterItem>(u"SplitterItem_LiveSelector");
  SplitterItem_Live = FindComponentAs<TkvSplitterItem>(u"SplitterItem_Live");
  SplitterItem_LivePreview = FindComponentAs<TkvSplitterItem>(u"SplitterItem_LivePreview");
  SplitterItem_LivePreviewLeft = FindComponentAs<TkvSplitterItem>(u"SplitterItem_LivePreviewLeft");
  SplitterItem_Schedule = FindComponentAs<TkvSplitterItem>(u"SplitterItem_Schedule");
  SplitterItem_ResourcesLeft = FindComponentAs<TkvSplitterItem>(u"SplitterItem_ResourcesLeft");
  ToolBar_LivePreview = FindComponentAs<TLayout>(u"ToolBar_LivePreview");
  ToolBar_PreviewOutput = FindComponentAs<TLayout>(u"ToolBar_PreviewOutput");

  struct TViewAction {
    TCustomAction** Slot;
    const char16_t* Name;
    const char16_t* Caption;
    int32_t Tag;
    int32_t Group;
    void (TFormLumorasceneMain::*Execute)(TObject*);
  };
  const TViewAction Actions[] = {
      {&Action_ViewSideBySide, u"Action_ViewSideBySide", u"Preview and Live", imSideBySide, cModeActionGroup,
       &TFormLumorasceneMain::Action_ViewInterfaceModeExecute},
      {&Action_ViewResourcePreview, u"Action_ViewResourcePreview", u"Live with Resource Preview", imResourcePreview,
       cModeActionGroup, &TFormLumorasceneMain::Action_ViewInterfaceModeExecute},
      {&Action_ViewPreviewAndLiveCombined, u"Action_ViewPreviewAndLiveCombined", u"Preview and Live Combined",
       imStacked, cModeActionGroup, &TFormLumorasceneMain::Action_ViewInterfaceModeExecute},
      {&Action_ViewLivePreviewLeft, u"Action_ViewLivePreviewLeft", u"Left", lplLeft, cLocActionGroup,
       &TFormLumorasceneMain::Action_ViewLivePreviewLocExecute},
      {&Action_ViewLivePreviewRight, u"Action_ViewLivePreviewRight", u"Right", lplRight, cLocActionGroup,
       &TFormLumorasceneMain::Action_ViewLivePreviewLocExecute},
      {&Action_InterfaceColorLight, u"Action_InterfaceColorLight", u"Light", 0, cColorActionGroup,
       &TFormLumorasceneMain::Action_InterfaceColorExecute},
      {&Action_InterfaceColorDark, u"Action_InterfaceColorDark", u"Dark", 1, cColorActionGroup,
       &TFormLumorasceneMain::Action_InterfaceColorExecute},
  };
  for (const TViewAction& A : Actions) {
    auto* Action = FindOrCreateAction(A.Name);
    Action->SetCategory(u"View");
    Action->SetCaption(A.Caption);
    Action->SetTag(A.Tag);
    if (A.Group != 0) Action->SetGroupIndex(A.Group);
    auto Execute = A.Execute;
    Action->OnExecute = [this, Execute](TObject* Sender) { (this->*Execute)(Sender); };
    *A.Slot = Action;
  }
  if (Frame_LivePreview) Frame_LivePreview->OnResize = [this](TObject* Sender) { Frame_LivePreviewResize(Sender); };
}

TkvLivePreviewLoc TFormLumorasceneMain::LivePreviewLoc() const {
  return FInterfaceMode == imSideBySide ? lplRight : FLivePreviewLoc;
}

void TFormLumorasceneMain::StoreUserSetting(const String& Key, uint8_t FieldType, const Variant& Value) {
  try {
    TlmOptions* Options = GetOptions();
    // The value goes into the program's own user settings (the file is written from them)
    // and into the live global theme's copy, so that a later copy from the theme keeps it.
    TlmOptionsBase::ChildOf(*Options->UserSettings(), u"User_Settings")
        ->SetPropertyValue(Key, TkvFieldType(FieldType), Value);
    if (TkvPresentation* Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal))
      if (TkvPropertySet* Globals = Live->Globals())
        TlmOptionsBase::ChildOf(*TlmOptionsBase::ChildOf(*Globals, u"U"), u"User_Settings")
            ->SetPropertyValue(Key, TkvFieldType(FieldType), Value);
    Options->WriteUserSettings(*Options, u"User_Settings");
  } catch (const std::exception&) {
    // A choice that cannot be stored is lost; the layout stays as chosen.
  }
}

void TFormLumorasceneMain::ApplyInterfaceMode(bool SaveSetting) {
  const TkvInterfaceMode Mode = InterfaceMode();
  // 1. Once shown, an unchanged layout is left alone.
  if (FInitialShownMain && FInterfaceModeApplied && Mode == FLastInterfaceMode &&
      LivePreviewLoc() == FLastLivePreviewLoc)
    return;
  // 2. The live preview's place follows the layout only when the layout changed: a place
  // chosen with the view actions survives applying the same layout again.
  const bool ModeChanged = !FInterfaceModeApplied || Mode != FLastInterfaceMode;
  FInterfaceModeApplied = true;
  FLastInterfaceMode = Mode;

  // 3. The live preview is hidden and locked while its panes move.
  struct TPreviewHold {
    TFrame_LivePreview* Frame = nullptr;
    bool WasVisible = false;
    ~TPreviewHold() {
      if (!Frame) return;
      Frame->SetVisible(WasVisible);
      Frame->UnLockPreview();
    }
  } Hold;
  if (FInitialShownMain && Frame_LivePreview) {
    Hold.WasVisible = Frame_LivePreview->Visible();
    Frame_LivePreview->SetVisible(false);
    Frame_LivePreview->LockPreview();
    Hold.Frame = Frame_LivePreview;
  }

  // 4. Snap sizes.
  const float LiveToolBar = ToolBar_LivePreview ? ToolBar_LivePreview->Height() : 0;
  if (Mode == imSideBySide) {
    SplitterPanel_Live->SetSplitterSnap2(Frame_LivePreview->SnapHeight() + LiveToolBar);
    SplitterPanel_Preview->SetSplitterSnap2(Frame_ResourcePreview->SnapHeight() +
                                            (ToolBar_PreviewOutput ? ToolBar_PreviewOutput->Height() : 0));
  } else if (Frame_LivePreview->Frame_VideoControls) {
    SplitterPanel_Live->SetSplitterSnap2(Frame_LivePreview->Frame_VideoControls->MinWidth());
  }

  // 5. The live list: in the stacked layouts it edits partially and may have no selection.
  const bool Stacked = IsStacked(Mode);
  if (ModeChanged) FLivePreviewLoc = Stacked ? lplLeft : lplRight;
  FLastLivePreviewLoc = LivePreviewLoc();
  SlideSelector_Live->SetNoSelectionValid(Stacked);
  SlideSelector_Live->SetEditorMode(Stacked ? emPartial : emNone);
  if (TkvOutlineEdit* LiveOutline = Frame_LiveOutlineView ? Frame_LiveOutlineView->OutlineEdit : nullptr) {
    LiveOutline->SetNoSelectionValid(Stacked);
    LiveOutline->SetMultiSelect(Stacked);
    LiveOutline->SetCanDragAndDelete(Stacked);
  }

  // 6. The live list's page.
  TabControl_LiveSelectorAndOutput->SetTabIndex(int32_t(Mode));

  // 7. The panes.
  auto CheckOnly = [this](TCustomAction* Checked) {
    for (TCustomAction* A : {Action_ViewSideBySide, Action_ViewResourcePreview, Action_ViewPreviewAndLiveCombined})
      A->SetChecked(A == Checked);
  };
  auto PlaceResourcePreview = [this](TFmxObject* Parent, float Margin, bool FullPlayer) {
    MoveInto(Frame_ResourcePreview, Parent);
    Frame_ResourcePreview->SetAlign(TAlignLayout::Client);
    if (Frame_ResourcePreview->Layout_Main)
      Frame_ResourcePreview->Layout_Main->Margins()->SetRect(TRectF(Margin, Margin, Margin, Margin));
    Frame_ResourcePreview->SetFullPlayer(FullPlayer);
  };
  switch (Mode) {
    case imResourcePreview:
      CheckOnly(Action_ViewResourcePreview);
      MoveInto(Panel_LiveSelector, SplitterItem_LiveSelector);
      PlaceResourceTabs();
      SplitterPanel_Live->SetDefaultSnapped2(false);
      SplitterPanel_Live->SetSplitterLayout(slHorizontal);
      MoveInto(SplitterPanel_Live, TabItem_ResourcePreview);
      PlaceResourcePreview(Panel_ResourcePreview, 0, false);
      Frame_ResourcePreview->SetVisible(true);
      PlaceLivePreview(LivePreviewLoc());
      Action_ViewLivePreviewLeft->SetEnabled(true);
      break;
    case imStacked:
    case imStackedContiguous:
      PlaceResourceTabs();
      SplitterPanel_Live->SetDefaultSnapped2(true);
      CheckOnly(Action_ViewPreviewAndLiveCombined);
      MoveInto(Panel_LiveSelector, TabItem_Stacked);
      Frame_ResourcePreview->SetVisible(false);
      PlaceResourcePreview(Panel_ResourcePreview, 0, false);
      PlaceLivePreview(LivePreviewLoc());
      Action_ViewLivePreviewLeft->SetEnabled(true);
      ApplyContiguousTab(false);
      break;
    case imSideBySide:
      PlaceResourceTabs();
      SplitterPanel_Live->SetDefaultSnapped2(true);
      CheckOnly(Action_ViewSideBySide);
      MoveInto(Panel_LiveSelector, SplitterItem_LiveSelector);
      SplitterPanel_Live->SetSplitterLayout(slVertical);
      MoveInto(SplitterPanel_Live, SplitterItem_Live);
      PlaceResourcePreview(Panel_Preview, 4, true);
      Frame_ResourcePreview->SetVisible(true);
      (void)Frame_ResourcePreview->WantPresentationWin();
      PlaceLivePreview(lplRight);
      Action_ViewLivePreviewLeft->SetEnabled(false);
      break;
  }
  Action_ViewLivePreviewLeft->SetChecked(LivePreviewLoc() == lplLeft);
  Action_ViewLivePreviewRight->SetChecked(LivePreviewLoc() == lplRight);

  // 8. Snap sizes after the moves.
  Frame_LivePreviewResize(Frame_LivePreview);
  Frame_ResourcePreviewResize(Frame_ResourcePreview);

  // 9. Once shown: the resource preview starts again on the Songs page.
  if (FInitialShownMain) {
    FLastPrevHash.clear();
    TkvPresentationWin* Win = Frame_ResourcePreview->WantPresentationWin();
    // The resource buttons have no selection routine of their own yet: the Songs button and
    // its page are selected here directly.
    Button_Songs->SetIsSelected(true);
    SetResourceTab(0);
    BindPreviewSlideChange();
    if (Win) Win->OnDblClick = [this](TObject* Sender) { PreviewDBLClick(Sender); };
    SplitterPanel_Live->ResizePanels(false);
  }

  // 10. The splitters' stored sizes for this layout.
  TlmOptions* Options = GetOptions();
  Options->LoadSplitterSize(SplitterPanel_Preview, -1);
  Options->LoadSplitterSize(SplitterPanel_Live, Mode == imResourcePreview ? 0.56f : -1);

  // 11.
  if (SaveSetting) StoreUserSetting(u"InterfaceMode", dtInt, int32_t(FInterfaceMode));

  // 12. Once shown, the preview of the go-live context is rebuilt.
  if (FInitialShownMain) {
    if (Mode == imSideBySide) {
      GoLiveContextChanged(GoLiveContext());
    } else if (Stacked && !ScheduleSelector->Active() && LibraryResourceSelectorType() == rSong) {
      SongPreviewChanged();
    }
  }
}

void TFormLumorasceneMain::PlaceLivePreview(TkvLivePreviewLoc Loc) {
  if (Loc == lplLeft) {
    TabControl_LivePreviewSchedule->SetTabIndex(1);
    MoveInto(Panel_Schedule, SplitterItem_Schedule);
    MoveInto(Panel_LivePreview, SplitterItem_LivePreviewLeft);
  } else {
    TabControl_LivePreviewSchedule->SetTabIndex(0);
    MoveInto(Panel_Schedule, TabItem_Schedule);
    MoveInto(Panel_LivePreview, SplitterItem_LivePreview);
  }
  SplitterPanel_LiveOutputAndSchedule->SetSplitterSnap1(Frame_LivePreview->SnapHeight() +
                                                        (ToolBar_LivePreview ? ToolBar_LivePreview->Height() : 0));
  GetOptions()->LoadSplitterSize(SplitterPanel_LiveOutputAndSchedule, -1);
}

void TFormLumorasceneMain::PlaceResourceTabs() {
  // 1. Leaving an online page re-lays the browser: the window does not paint meanwhile.
  const bool Lock = FInitialShownMain && (FLastLibraryResourceSelectorType == rSongOnline ||
                                          FLastLibraryResourceSelectorType == rMediaOnline);
  if (Lock) LockPaint();
  ++FForceProportionalSize;
  TkvResourceContext T = rNone;
  struct TRestore {
    TFormLumorasceneMain& Form;
    bool Locked;
    TkvResourceContext& Kind;
    ~TRestore() {
      if (Locked) Form.UnLockPaint();
      Form.FLastLibraryResourceSelectorType = Kind;
      --Form.FForceProportionalSize;
    }
  } Restore{*this, Lock, T};

  // 2. The page of the library shown.
  T = LibraryResourceSelectorType();
  switch (T) {
    case rSong: SetSongSelectorTab(0); break;
    case rMedia: SetMediaSelectorTab(0); break;
    case rSongOnline: SetSongSelectorTab(1); break;
    case rMediaOnline: SetMediaSelectorTab(1); break;
    default: break;
  }
  // 3. Beside the resource preview, or alone in the libraries' panel.
  const bool Online = T == rSongOnline || T == rScriptureOnline || T == rMediaOnline;
  if (InterfaceMode() == imResourcePreview && !Online) {
    SplitterPanel_Resources->SetVisible(true);
    MoveInto(TabControl_Resources, SplitterItem_ResourcesLeft);
  } else {
    MoveInto(TabControl_Resources, Panel_Resources);
    SplitterPanel_Resources->SetVisible(false);
  }
  TabControl_Resources->SetAlign(TAlignLayout::Client);
}

void TFormLumorasceneMain::ApplyContiguousTab(bool SaveSetting) {
  const TkvInterfaceMode Mode = InterfaceMode();
  TabControl_LiveSelectorAndOutput->SetTabIndex(int32_t(Mode));
  Frame_LivePreview->SetFocusedControl(Mode == imStackedContiguous ? static_cast<TControl*>(ContiguousSelector)
                                                                   : static_cast<TControl*>(SlideSelector_Live));
  if (SaveSetting) StoreUserSetting(u"ContiguousScheduleEnabled", dtBoolean, FContiguousScheduleEnabled);
}

void TFormLumorasceneMain::ApplyInterfaceColor(bool SaveSetting) {
  const TkvInterfaceColorType Color = InterfaceColorSelector->ActiveColor();
  Action_InterfaceColorLight->SetChecked(int32_t(Color) == 0);
  Action_InterfaceColorDark->SetChecked(int32_t(Color) == 1);
  // The window's own background, painted before any control: the first window colour of the
  // scheme, so that nothing light shows behind a dark layout while it builds.
  Fill()->SetKind(TBrushKind::Solid);
  Fill()->SetColor(TkvStyleResource::GetColor(u"kv.window.bk0.clr", String()));
  // The online panes and the web frame have no rendering context of their own yet (no
  // browser): there is no background paint colour to hand them.
  if (SaveSetting) StoreUserSetting(u"InterfaceColor", dtInt, int32_t(Color));
}

void TFormLumorasceneMain::Frame_LivePreviewResize(TObject*) {
  const float Snap = Frame_LivePreview->SnapHeight() + (ToolBar_LivePreview ? ToolBar_LivePreview->Height() : 0);
  if (LivePreviewLoc() == lplLeft) SplitterPanel_LiveOutputAndSchedule->SetSplitterSnap1(Snap);
  if (InterfaceMode() != imSideBySide) {
    if (Frame_LivePreview->Frame_VideoControls)
      SplitterPanel_Live->SetSplitterSnap2(Frame_LivePreview->Frame_VideoControls->MinWidth());
  } else {
    SplitterPanel_Live->SetSplitterSnap2(Snap);
  }
}

void TFormLumorasceneMain::Frame_ResourcePreviewResize(TObject*) {
  SplitterPanel_Preview->SetSplitterSnap2(Frame_ResourcePreview->SnapHeight() +
                                          (ToolBar_PreviewOutput ? ToolBar_PreviewOutput->Height() : 0));
}

void TFormLumorasceneMain::Action_ViewInterfaceModeExecute(TObject* Sender) {
  auto* Action = dynamic_cast<TBasicAction*>(Sender);
  if (!Action) return;
  FInterfaceMode = TkvInterfaceMode(Action->Tag());
  ApplyInterfaceMode(true);
}

void TFormLumorasceneMain::Action_ViewLivePreviewLocExecute(TObject* Sender) {
  auto* Action = dynamic_cast<TBasicAction*>(Sender);
  if (!Action) return;
  FLivePreviewLoc = TkvLivePreviewLoc(Action->Tag());
  ApplyInterfaceMode(true);
}

void TFormLumorasceneMain::Action_InterfaceColorExecute(TObject* Sender) {
  auto* Action = dynamic_cast<TBasicAction*>(Sender);
  if (!Action || Action->Tag() == int32_t(InterfaceColorSelector->ActiveColor())) return;
  InterfaceColorSelector->SetActiveColor(TkvInterfaceColorType(Action->Tag()));
  ApplyInterfaceColor(true);
}
