#include "LMform.LumorasceneMain.FMX.h"

#include <cmath>
#include <functional>

#include "FMX.ActnList.h"
#include "FMX.Forms.Activation.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.Context.DX9.h"
#include "KV.DVDList.Linux.h"
#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.LogList.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Database.Check.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Init.FMX.h"
#include "LM.Main.Fronts.h"
#include "LM.MessageAlerts.h"
#include "LM.NurseryAlerts.h"
#include "LM.Options.h"
#include "LM.PresentationsClipbrd.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.MediaLibrary.FMX.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationLibrary.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureDownloadSelector.FMX.h"
#include "LMctrl.ScriptureLibrary.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongLibrary.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMctrl.ThemeLibrary.FMX.h"
#include "LM.Onboarding.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.OverWriteFileDialog.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.LoadingStatus.FMX.h"
#include "LMframe.LocaleSelection.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.Actions.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// The window's actions by name, created with the window (their handlers are the window's).
constexpr const char16_t* cActionNames[] = {
    u"Action_ProfileMgr",
    u"Action_Options",
    u"Action_NurseryAlert",
    u"Action_MessageAlert",
    u"Action_FoldBackAlert",
    u"Action_AutoExpandScheduleItemsOnDrag",
    u"Action_LogoOnLiveOutput",
    u"Action_BackoutLiveOutput",
    u"Action_ClearTextOnLiveOutput",
    u"Action_ShowLiveOutput",
    u"Action_GoLive",
    u"Action_ResourceMediaSetAsLogoBK",
    u"Action_ResourcePresentationSetAsLogoBK",
    u"Action_GoBack",
    u"Action_ScheduleClose",
};

// The main window's schedule list while the window is open (main thread).
TkvScheduleSelector* OpenScheduleSelector() {
  auto* F = dynamic_cast<TFormLumorasceneMain*>(MainIntf());
  return F && !F->Closed() ? F->ScheduleSelector : nullptr;
}

// Call with the open schedule list, on the main thread, once the list is neither opening nor
// saving a schedule: a schedule being written is not changed under the writer, whose progress
// lets queued calls run (and whose database transaction such a change would wait for without
// end). A worker waits for the list, asking again every 50 ms; on the main thread, which may be
// inside that open or save, the answer is false. False, too, without an open window.
bool WithIdleScheduleSelector(const std::function<bool(TkvScheduleSelector*)>& Call) {
  for (;;) {
    bool Busy = false;
    bool Result = false;
    TThread::Synchronize(nullptr, [&] {
      TkvScheduleSelector* S = OpenScheduleSelector();
      if (!S) return;
      Busy = S->Busy();
      if (!Busy) Result = Call(S);
    });
    if (!Busy || IsMainThread()) return Result;
    ClockSleep(50);
  }
}

void RegisterMainFormClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxFormsClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxStdCtrlsClasses();
  RegisterFmxTabControlClasses();
  RegisterFmxTypesClasses();
  RegisterFmxMenusClasses();
  RegisterActnListClasses();
  RegisterKVButtonClasses();
  RegisterKVSplitterPanelClasses();
  RegisterKVSearchLocatorClasses();
  RegisterKVInterfaceColorClasses();
  RegisterLMframeLivePreviewClasses();
  RegisterLMframeContiguousSelectorClasses();
  RegisterClass<TkvScheduleSelector>(u"TkvScheduleSelector");
  RegisterClass<TkvSongSelector>(u"TkvSongSelector");
  RegisterClass<TkvSongLibrary>(u"TkvSongLibrary");
  RegisterClass<TkvScriptureLibrary>(u"TkvScriptureLibrary");
  RegisterClass<TkvMediaLibrary>(u"TkvMediaLibrary");
  RegisterClass<TkvPresentationLibrary>(u"TkvPresentationLibrary");
  RegisterClass<TkvThemeLibrary>(u"TkvThemeLibrary");
  RegisterClass<TkvScriptureSelector>(u"TkvScriptureSelector");
  // Library resource and collection commands: the scripture download list installs Bible files
  RegisterLMctrlScriptureDownloadSelectorClasses();
  RegisterClass<TkvFileSelector>(u"TkvFileSelector");
  RegisterClass<TkvPresentationSelector>(u"TkvPresentationSelector");
  RegisterClass<TFrame_LoadingStatus>(u"TFrame_LoadingStatus");
  RegisterClass<TkvSlideSelector>(u"TkvSlideSelector");
  RegisterClass<TFrame_OutlineView>(u"TFrame_OutlineView");
  RegisterClass<TFrame_PresentationPreview>(u"TFrame_PresentationPreview");
  RegisterClass<TFormLumorasceneMain>(u"TFormLumorasceneMain");
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TFormLumorasceneMain::TFormLumorasceneMain(TComponent* AOwner) : TlmMain(AOwner) {
  TkvLMInit::LaunchSplash([this](TForm_Splash8* Sender, TCloseAction& Action) { SplashClosed(Sender, Action); });
}

TFormLumorasceneMain* TFormLumorasceneMain::CreateMainForm(TComponent* AOwner) {
  RegisterMainFormClasses();
  LmrRegisterStreams_app_startup();
  // The live preview's paint buffer in the form text needs the GPU back end's contexts.
  StartContextDX9();
  return TCommonCustomForm::Create<TFormLumorasceneMain>(AOwner);
}

TFormLumorasceneMain::~TFormLumorasceneMain() {
  *FAlive = false;
  if (!FClosed) {
    TCloseAction Action = TCloseAction::caFree;
    FormClose(this, Action);
  }
  if (MainIntf() == this) SetMainIntf(nullptr);
}

void TFormLumorasceneMain::DoCreate() {
  // The form text has been read: the controls exist. OnCreate (FormCreate) runs first.
  BindControls();
  CreateActions();
  CreateContextMenus();
  // Library resource and collection commands (some of their actions come with the context menus)
  CreateCollectionActions();
  // Library resource actions and editors (some of their actions come with the context menus)
  CreateResourceActions();
  BindLibraryPanes();
  BindScheduleLists();
  BindLiveOutputActions();
  BindDrops();
  BindOutlineViews();
  // Splitters, view sizers and library trees
  BindSplittersAndSizers();
  BindLibraryTrees();
  // Interface modes
  BindInterfaceLayout();
  // Edit, view, live and help commands (after the view and context-menu actions they bind)
  CreateCommandActions();
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  TlmMain::DoCreate();

  SetClientWidth(1030);
  SetClientHeight(643);
  Constraints()->SetMinWidth(800);
  Constraints()->SetMinHeight(600);
  FWindowPlacementRect = TkvLMInit::SavedRect();
  CloudFront().Init();
  // The GPU back end's contexts; flip mode does not exist there, so its test only logs.
  StartContextDX9();
  TestFlipModeSupport(0);

  // The hidden layout is parked off the window; the form stays disabled and the main layout
  // hidden until a profile is active.
  Layout_Hidden->SetAlign(TAlignLayout::None);
  Layout_Hidden->Position()->SetPoint(TPointF(-32000, -32000));
  Layout_Form->SetEnabled(false);
  Layout_Main->SetVisible(false);
  SetResourceTab(0);
  SetScriptureSelectorTab(0);
  TabControl_ScriptureSearchLocatorBars->SetTabIndex(0);
  TabControl_ScriptureDownload->SetTabIndex(0);

  SetMainIntf(this);
  // The helper connection serves the main program's pipe from here on.
  (void)GetHelperConnection();
  Startup();
}

void TFormLumorasceneMain::BindControls() {
  Layout_Hidden = FindComponentAs<TLayout>(u"Layout_Hidden");
  Layout_Form = FindComponentAs<TLayout>(u"Layout_Form");
  Layout_Main = FindComponentAs<TLayout>(u"Layout_Main");
  Layout_Background = FindComponentAs<TLayout>(u"Layout_Background");
  MenuBar_Main = FindComponentAs<TMenuBar>(u"MenuBar_Main");
  MItem_File = FindComponentAs<TMenuItem>(u"MItem_File");
  MItem_Reopen = FindComponentAs<TMenuItem>(u"MItem_Reopen");
  MItem_Profiles = FindComponentAs<TMenuItem>(u"MItem_Profiles");
  MItem_Help = FindComponentAs<TMenuItem>(u"MItem_Help");
  PopupMenu_Reopen = FindComponentAs<TPopupMenu>(u"PopupMenu_Reopen");
  PopupMenu_Outputs = FindComponentAs<TPopupMenu>(u"PopupMenu_Outputs");
  ActionList_Main = FindComponentAs<TActionList>(u"ActionList_Main");
  InterfaceColorSelector = FindComponentAs<TkvInterfaceColorSelector>(u"InterfaceColorSelector");
  Timer_Live = FindComponentAs<TTimer>(u"Timer_Live");
  Timer_ResourceSelectionChange = FindComponentAs<TTimer>(u"Timer_ResourceSelectionChange");

  SplitterPanel_Main = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Main");
  SplitterPanel_Top = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Top");
  SplitterPanel_Live = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Live");
  SplitterPanel_Preview = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Preview");
  SplitterPanel_LiveAndPreview = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_LiveAndPreview");
  SplitterPanel_Resources = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Resources");
  SplitterPanel_LiveOutputAndSchedule = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_LiveOutputAndSchedule");
  SplitterPanel_Songs = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Songs");
  SplitterPanel_Scriptures = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Scriptures");
  SplitterPanel_Media = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Media");
  SplitterPanel_Presentations = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Presentations");
  SplitterPanel_Themes = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_Themes");

  Panel_Schedule = FindComponentAs<TLayout>(u"Panel_Schedule");
  Panel_Preview = FindComponentAs<TLayout>(u"Panel_Preview");
  Panel_LivePreview = FindComponentAs<TLayout>(u"Panel_LivePreview");
  Panel_LiveSelector = FindComponentAs<TLayout>(u"Panel_LiveSelector");
  Panel_Resources = FindComponentAs<TLayout>(u"Panel_Resources");
  Panel_ResourcePreview = FindComponentAs<TLayout>(u"Panel_ResourcePreview");
  Label_Schedule = FindComponentAs<TLabel>(u"Label_Schedule");
  Label_Preview = FindComponentAs<TLabel>(u"Label_Preview");
  Label_Live = FindComponentAs<TLabel>(u"Label_Live");
  Label_LiveOutput = FindComponentAs<TLabel>(u"Label_LiveOutput");

  TabControl_Resources = FindComponentAs<TTabControl>(u"TabControl_Resources");
  TabControl_SongSearchLocatorBars = FindComponentAs<TTabControl>(u"TabControl_SongSearchLocatorBars");
  TabControl_Scriptures = FindComponentAs<TTabControl>(u"TabControl_Scriptures");
  TabControl_ScriptureSearchLocatorBars = FindComponentAs<TTabControl>(u"TabControl_ScriptureSearchLocatorBars");
  TabControl_ScriptureDownload = FindComponentAs<TTabControl>(u"TabControl_ScriptureDownload");
  TabControl_MediaSearchLocatorBars = FindComponentAs<TTabControl>(u"TabControl_MediaSearchLocatorBars");
  TabControl_PreviewSelector = FindComponentAs<TTabControl>(u"TabControl_PreviewSelector");
  TabControl_LiveSelector = FindComponentAs<TTabControl>(u"TabControl_LiveSelector");
  Button_Songs = FindComponentAs<TkvSpeedButton>(u"Button_Songs");
  Button_Scripture = FindComponentAs<TkvSpeedButton>(u"Button_Scripture");
  Button_Media = FindComponentAs<TkvSpeedButton>(u"Button_Media");
  Button_Presentations = FindComponentAs<TkvSpeedButton>(u"Button_Presentations");
  Button_Themes = FindComponentAs<TkvSpeedButton>(u"Button_Themes");

  ScheduleSelector = FindComponentAs<TkvScheduleSelector>(u"ScheduleSelector");
  SongSelector = FindComponentAs<TkvSongSelector>(u"SongSelector");
  ScriptureSelector = FindComponentAs<TkvScriptureSelector>(u"ScriptureSelector");
  ScriptureDownloadSelector = FindComponentAs<TkvScriptureSelector>(u"ScriptureDownloadSelector");
  MediaSelector = FindComponentAs<TkvFileSelector>(u"MediaSelector");
  PresentationSelector = FindComponentAs<TkvPresentationSelector>(u"PresentationSelector");
  ThemeSelector = FindComponentAs<TkvPresentationSelector>(u"ThemeSelector");
  SongLibrary = FindComponentAs<TControl>(u"SongLibrary");
  ScriptureLibrary = FindComponentAs<TControl>(u"ScriptureLibrary");
  MediaLibrary = FindComponentAs<TControl>(u"MediaLibrary");
  PresentationLibrary = FindComponentAs<TControl>(u"PresentationLibrary");
  ThemeLibrary = FindComponentAs<TControl>(u"ThemeLibrary");
  SlideSelector_Prev = FindComponentAs<TkvSlideSelector>(u"SlideSelector_Prev");
  SlideSelector_Live = FindComponentAs<TkvSlideSelector>(u"SlideSelector_Live");
  ContiguousSelector = FindComponentAs<TFrame_ContiguousSelector>(u"ContiguousSelector");
  Frame_PrevOutlineView = FindComponentAs<TFrame_OutlineView>(u"Frame_PrevOutlineView");
  Frame_LiveOutlineView = FindComponentAs<TFrame_OutlineView>(u"Frame_LiveOutlineView");
  Frame_ResourcePreview = FindComponentAs<TFrame_PresentationPreview>(u"Frame_ResourcePreview");
  Frame_LivePreview = FindComponentAs<TFrame_LivePreview>(u"Frame_LivePreview");
  // (Frame_AlertsList is the alerts popup while it is open, not the pane of that name.)
  Frame_WebBrowser = FindComponentAs<TFrame>(u"Frame_WebBrowser");
  WebBrowser_SongOnline = FindComponentAs<TControl>(u"WebBrowser_SongOnline");
  WebBrowser_MediaOnline = FindComponentAs<TControl>(u"WebBrowser_MediaOnline");

  SearchLocator_Songs = FindComponentAs<TkvSearchLocator>(u"SearchLocator_Songs");
  SearchLocator_Scriptures = FindComponentAs<TkvSearchLocator>(u"SearchLocator_Scriptures");
  SearchLocator_ScriptureDownload = FindComponentAs<TkvSearchLocator>(u"SearchLocator_ScriptureDownload");
  SearchLocator_Media = FindComponentAs<TkvSearchLocator>(u"SearchLocator_Media");
  SearchLocator_Presentations = FindComponentAs<TkvSearchLocator>(u"SearchLocator_Presentations");
  SearchLocator_Themes = FindComponentAs<TkvSearchLocator>(u"SearchLocator_Themes");
  SearchLocator_SongsOnline = FindComponentAs<TkvSearchLocator>(u"SearchLocator_SongsOnline");
  SearchLocator_MediaOnline = FindComponentAs<TkvSearchLocator>(u"SearchLocator_MediaOnline");
  Frame_LoadingStatusSong = FindComponentAs<TFrame_LoadingStatus>(u"Frame_LoadingStatusSong");
  Frame_LoadingStatusScriptures = FindComponentAs<TFrame_LoadingStatus>(u"Frame_LoadingStatusScriptures");
  Frame_LoadingStatusMedia = FindComponentAs<TFrame_LoadingStatus>(u"Frame_LoadingStatusMedia");
  Frame_LoadingStatusPresentations = FindComponentAs<TFrame_LoadingStatus>(u"Frame_LoadingStatusPresentations");
  Frame_LoadingStatusThemes = FindComponentAs<TFrame_LoadingStatus>(u"Frame_LoadingStatusThemes");

  ToolButton_GoLive = FindComponentAs<TkvSpeedButton>(u"ToolButton_GoLive");
  ToolButton_Live = FindComponentAs<TkvSpeedButton>(u"ToolButton_Live");
  ToolButton_Logo = FindComponentAs<TkvSpeedButton>(u"ToolButton_Logo");
  ToolButton_BlackScreen = FindComponentAs<TkvSpeedButton>(u"ToolButton_BlackScreen");
  ToolButton_Alerts = FindComponentAs<TkvSpeedButton>(u"ToolButton_Alerts");
  ToolButton_Remote = FindComponentAs<TkvSpeedButton>(u"ToolButton_Remote");
  ToolButton_Web = FindComponentAs<TkvSpeedButton>(u"ToolButton_Web");
  ToolButton_LiveFoldBackOuputSelect = FindComponentAs<TkvSpeedButton>(u"ToolButton_LiveFoldBackOuputSelect");
  ToolButton_ResourceGoLive = FindComponentAs<TkvSpeedButton>(u"ToolButton_ResourceGoLive");
  ToolButton_ResourceAddToSchedule = FindComponentAs<TkvSpeedButton>(u"ToolButton_ResourceAddToSchedule");
  ToolButton_ScheduleAction = FindComponentAs<TkvSpeedButton>(u"ToolButton_ScheduleAction");
  kvSpacer_AlertsLogo = FindComponentAs<TLayout>(u"kvSpacer_AlertsLogo");
  kvSpacer_GoLive = FindComponentAs<TLayout>(u"kvSpacer_GoLive");
  Spacer_Remote = FindComponentAs<TLayout>(u"Spacer_Remote");
  ToolBar_GoBackLeft = FindComponentAs<TLayout>(u"ToolBar_GoBackLeft");
}

void TFormLumorasceneMain::CreateActions() {
  for (const char16_t* Name : cActionNames) {
    auto* A = new TCustomAction(this);
    A->SetName(Name);
    A->SetActionList(ActionList_Main);
  }
  Action_ProfileMgr = FindAction(u"Action_ProfileMgr");
  Action_Options = FindAction(u"Action_Options");
  Action_Options->OnExecute = [this](TObject* Sender) { Action_OptionsExecute(Sender); };
  Action_NurseryAlert = FindAction(u"Action_NurseryAlert");
  Action_MessageAlert = FindAction(u"Action_MessageAlert");
  Action_FoldBackAlert = FindAction(u"Action_FoldBackAlert");
  Action_AutoExpandScheduleItemsOnDrag = FindAction(u"Action_AutoExpandScheduleItemsOnDrag");
  Action_LogoOnLiveOutput = FindAction(u"Action_LogoOnLiveOutput");
  Action_BackoutLiveOutput = FindAction(u"Action_BackoutLiveOutput");
  Action_ClearTextOnLiveOutput = FindAction(u"Action_ClearTextOnLiveOutput");
  Action_ShowLiveOutput = FindAction(u"Action_ShowLiveOutput");
  Action_GoLive = FindAction(u"Action_GoLive");
  Action_GoLive->OnExecute = [this](TObject* Sender) { Action_GoLiveExecute(Sender); };
  Action_ResourceMediaSetAsLogoBK = FindAction(u"Action_ResourceMediaSetAsLogoBK");
  Action_ResourcePresentationSetAsLogoBK = FindAction(u"Action_ResourcePresentationSetAsLogoBK");
  Action_GoBack = FindAction(u"Action_GoBack");
  Action_GoBack->SetCategory(u"Live");
  Action_GoBack->SetCaption(u"Go Back");
  Action_GoBack->OnExecute = [this](TObject* Sender) { Action_GoBackExecute(Sender); };
  if (auto* B = FindComponentAs<TkvSpeedButton>(u"ToolButton_GoBack")) B->SetAction(Action_GoBack);
  // Closing the schedule: once it has closed, the next go-live comes from the web page when
  // that is shown, else from the library; not while the window is being torn down.
  Action_ScheduleClose = FindAction(u"Action_ScheduleClose");
  Action_ScheduleClose->SetCategory(u"File");
  Action_ScheduleClose->SetCaption(u"&Close Schedule");
  Action_ScheduleClose->OnExecute = [this](TObject*) {
    if (!ScheduleSelector->CloseSchedule()) return;
    if (FClosed || ComponentState().Contains(csDestroying)) return;
    TCustomAction* Web = FindAction(u"Action_Web");
    SetGoLiveContext(Web && Web->Checked() ? glcWeb : glcResource);
  };
  // Schedule commands
  CreateScheduleActions();
  // Reports
  CreateReportActions();
  // Tool buttons and item menus.
  CreateMenuActions();
  BindMenus();
}

TCustomAction* TFormLumorasceneMain::FindAction(const String& Name) {
  return dynamic_cast<TCustomAction*>(FindComponent(Name));
}

TCustomAction* TFormLumorasceneMain::FindOrCreateAction(const String& Name) {
  if (TCustomAction* A = FindAction(Name)) return A;
  auto* A = new TCustomAction(this);
  A->SetName(Name);
  A->SetActionList(ActionList_Main);
  return A;
}

// The start-up body.
void TFormLumorasceneMain::Startup() {
  {
    TlmFileMgr* FM = GetFileMgr();
    auto Lines = std::make_unique<TStringList>();
    Lines->Add(u"Executable path: " + GetProgramFileName());
    Lines->Add(FM->ComputerSettingsFile());
    Lines->Add(FM->UserSettingsFile());
    Lines->Add(FM->HistoryFile());
    Lines->Add(FM->ProfilesPath());
    Lines->Add(FM->SharedPath());
    TroubleshootingLog().TakeList(std::move(Lines));
  }
  FGoLiveContext = glcResource;
  FWantOnboardingCheck = true;
  DevicesFront().SetHookClientMutexName(u"LumorasceneAppMutex8");

  // The window's wiring.
  FTopMenu = MenuBar_Main;
  TkvLMInit::SizeMainForm(this);
  BindFileBuilder();
  struct TNouns {
    TFrame_LoadingStatus* Frame;
    const char16_t* Singular;
    const char16_t* Plural;
  };
  for (const TNouns& N : {TNouns{Frame_LoadingStatusSong, u"song", u"songs"},
                          TNouns{Frame_LoadingStatusScriptures, u"reference", u"references"},
                          TNouns{Frame_LoadingStatusMedia, u"item", u"items"},
                          TNouns{Frame_LoadingStatusPresentations, u"presentation", u"presentations"},
                          TNouns{Frame_LoadingStatusThemes, u"theme", u"themes"}}) {
    N.Frame->SetPostFix(N.Singular);
    N.Frame->SetPostFixPlural(N.Plural);
  }
  SearchLocator_Songs->SetMode(slmLocate);
  SearchLocator_Scriptures->SetMode(slmLocate);
  for (TkvSearchLocator* L : {SearchLocator_ScriptureDownload, SearchLocator_SongsOnline, SearchLocator_MediaOnline})
    L->SetViewType(sltSearch);
  SearchLocator_Songs->SetSelector(SongSelector);
  SearchLocator_Scriptures->SetSelector(ScriptureSelector);
  SearchLocator_ScriptureDownload->SetSelector(ScriptureDownloadSelector);
  SearchLocator_Media->SetSelector(MediaSelector);
  SearchLocator_Presentations->SetSelector(PresentationSelector);
  SearchLocator_Themes->SetSelector(ThemeSelector);
  SearchLocator_SongsOnline->SetBrowser(WebBrowser_SongOnline);
  SearchLocator_MediaOnline->SetBrowser(WebBrowser_MediaOnline);

  FillReopenList();
  ReadUserSettings();
  Action_AutoExpandScheduleItemsOnDrag->SetChecked(FScheduleItemAutoExpandDrag);
  ScheduleSelector->SetAutoExpandOnDragOver(FScheduleItemAutoExpandDrag);
  // Interface modes: the stored layout, contiguous page and colour, not written back.
  ApplyInterfaceMode(false);
  ApplyContiguousTab(false);
  ApplyInterfaceColor(false);

  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { HandleAppMessage(Msg); });
  SetMainWindowMsgHandle(FMsgHandle);
  ScheduleSelector->SetUpdateHandle(FMsgHandle);
  GetHelperConnection().SetTargetHandle(FMsgHandle);

  TMessageManager& MM = TMessageManager::DefaultManager();
  FActivateSubscription = MM.SubscribeToMessage<TFormActivateMessage>(
      [this](TObject* Sender, TMessageBase* M) { FormActivationHandler(Sender, M); });
  FDeactivateSubscription = MM.SubscribeToMessage<TFormDeactivateMessage>(
      [this](TObject* Sender, TMessageBase* M) { FormActivationHandler(Sender, M); });
  BindKeyDispatch();

  FSlideThumbnailBuilder = std::make_unique<TkvSlideThumbnailBuilder>();

  // The main show controller renders on the GPU layer's hidden context.
  FShowController = std::make_unique<TkvShowController>();
  FShowController->SetDisplayMode(dmLive);
  FShowController->SetDisplayType(dtMain);
  FShowController->CreateRenderer(nullptr, TRect(0, 0, 640, 480), true);
  FShowController->SetOutputSize(TRect(0, 0, 640, 480));
  FShowController->SetTargetSize(TRect(0, 0, 640, 480));
  FDefaultPresentationTheme = std::make_unique<TlmPresentationTheme>(FShowController.get());
  FDefaultSongTheme = std::make_unique<TlmSongTheme>(FShowController.get());
  FDefaultScriptureTheme = std::make_unique<TlmScriptureTheme>(FShowController.get());
  for (TkvPresentation* T : {static_cast<TkvPresentation*>(FDefaultPresentationTheme.get()),
                             static_cast<TkvPresentation*>(FDefaultSongTheme.get()),
                             static_cast<TkvPresentation*>(FDefaultScriptureTheme.get())})
    T->ThemeContextChanged();
  // New presentations take the default themes as their blank themes.
  RegisterBlankThemes(FDefaultSongTheme.get(), FDefaultScriptureTheme.get(), FDefaultPresentationTheme.get());
  // Profile themes: the show controller and the profile-options reload handler go to them.
  TlmProfileThemes::SetShowController(FShowController.get());
  TlmProfileThemes::SetOnLoadProfileOptions([this](TObject* Sender) { ProfileOptionsChanged(Sender); });
  // Default themes: the six slots start with the default themes.
  FLiveSongTheme = FAltSongTheme = FDefaultSongTheme.get();
  FLiveScriptureTheme = FAltScriptureTheme = FDefaultScriptureTheme.get();
  FLivePresentationTheme = FAltPresentationTheme = FDefaultPresentationTheme.get();

  FShowControllerShared = std::make_unique<TkvShowControllerShared>(*FSlideThumbnailBuilder, true);
  FShowControllerShared->SetDisplayMode(dmThumbs);
  FShowControllerShared->CreateRenderer(nullptr, TRect(0, 0, 192, 192), true);
  FShowControllerShared->SetOutputSize(TRect(0, 0, 192, 192));
  FShowControllerShared->SetTargetSize(FShowController->OutputSize());
  FShowControllerShared->SetHideFeedIcon(true);

  SplitterPanel_Main->SetPopupIndex(2);
  SplitterPanel_Main->SetPopupSize(200);
  // Both outline views act as selectors; the preview's selects several slides and drags and
  // deletes them.
  for (TFrame_OutlineView* View : {Frame_PrevOutlineView, Frame_LiveOutlineView})
    if (View && View->OutlineEdit) View->OutlineEdit->SetSelectorMode(true);
  if (Frame_PrevOutlineView && Frame_PrevOutlineView->OutlineEdit) {
    Frame_PrevOutlineView->OutlineEdit->SetMultiSelect(true);
    Frame_PrevOutlineView->OutlineEdit->SetCanDragAndDelete(true);
  }
  BindContiguousSelector();

  SetPresentationClipboardAccess(new TkvPresentationClipboardAccess());
  // The optical drives, listed on the main thread from here on.
  (void)GetDVDList();
  // The online panes' names.
  WebBrowser_SongOnline->SetTagString(u"ccli");
  WebBrowser_MediaOnline->SetTagString(u"media");
  // The online panes' browsers and item menus.
  CreateOnlinePanes();

  StartRemoteControl();
  LoadMidiControls();
  // The front may report from the main thread's queue after the window has gone.
  CloudFront().StartFileDownloads([this, Alive = FAlive] {
    if (*Alive) DownloadFilesDone();
  });

  TkvForm::SetCurrentModalForm(this);
  FLockUpdate = true;

  const String ProfileName = Trim(GetParamValue(u"ProfileName", u"="));
  int32_t LoadResult;
  if (!ProfileName.empty()) {
    TroubleshootingLog().AddListFromString(u"Startup profile by parameter = " + ProfileName);
    LoadResult = GetFileMgr()->LoadProfileByName(ProfileName);
  } else {
    TroubleshootingLog().AddListFromString(u"Starting with default profile");
    LoadResult = GetFileMgr()->LoadDefaultProfile();
  }
  // Profile activation: the load result is checked (LoadResult), then the profile-change
  // and after-profile-change handling runs once; the default, black and logo presentations
  // and the options follow from there.
  CheckProfileLoadResult(LoadResult);
  ProfileChange(GetFileMgr());
  AfterProfileChange(GetFileMgr());
  UpdateOptionsAction();

  // The Profiles menu (under MItem_Profiles).
  if (MItem_Profiles) BuildProfileMenu(MItem_Profiles, [this](TObject* Sender) { ProfileMenuItemClick(Sender); });

  // The file manager's profile-change events.
  GetFileMgr()->SetOnBeforeChange([this](TlmFileMgr* Sender) { BeforeProfileChange(Sender); });
  GetFileMgr()->SetOnChange([this](TlmFileMgr* Sender) { ProfileChange(Sender); });
  GetFileMgr()->SetOnAfterChange([this](TlmFileMgr* Sender) { AfterProfileChange(Sender); });

  // The resource preview shows songs until a library item is chosen; the preview side follows
  // its slide.
  Frame_ResourcePreview->SetPreviewType(ptSong);
  Frame_ResourcePreview->WantPresentationWin();
  BindPreviewSlideChange();

  // After the cloud browser's popup closes the helper program hears of the profile's data.
  CloudFront().SetPopupClosedHook([this] { QueueHelperDataChanged(); });
  ScheduleSelector->InitSelector();
}

// The process-wide library file builder converts paths through the file manager and tells
// the schedule list of changed resources. Its events run on the thread of the operation, so
// the schedule list is reached on the main thread, through the window while it is there (a
// builder that outlives the window finds none).
void TFormLumorasceneMain::BindFileBuilder() {
  TkvFileBuilder6* FB = GetFileBuilder();
  FB->SetOnAbsolutePathToRelativePath(
      [](const String& Path) { return AbsolutePathToRelativePath(*GetFileMgr(), Path); });
  FB->SetOnRelativePathToAbsolutePath(
      [](const String& Path) { return RelativePathToAbsolutePath(*GetFileMgr(), Path); });
  FB->SetOnUpdateResourceConnections([](const String& MediaUID, const String& FileName, TkvUpdateAction Action) {
    const bool Changed = WithIdleScheduleSelector(
        [&](TkvScheduleSelector* S) { return S->UpdateResourceConnections(MediaUID, FileName, Action); });
    if (Changed && Action != utaCheck)
      if (Ref<IkvMsgHandle> H = MainWindowMsgHandle()) TkvMsgHandler::PostMessage(H, LM_MAIN_COMMAND, 4, 0);
    return Changed;
  });
  FB->SetOnUpdatePowerPointConnections([](const String& FileName, TkvUpdateAction Action) {
    return WithIdleScheduleSelector(
        [&](TkvScheduleSelector* S) { return S->UpdatePowerPointConnections(FileName, Action); });
  });
  // Files being copied into the resources folder that are there already: the user decides.
  FB->SetOnOverwriteEvent(&TForm_OverWriteFileDialog::CanOverWriteFiles);
}

void TFormLumorasceneMain::FillReopenList() {
  TkvPropertySet* Schedules = GetOptions()->Schedules();
  for (int32_t I = 9; I >= 0; --I) {
    const String FileName = Schedules->GetPropertyValue(IntToStr(I), u"").AsString();
    if (!FileName.empty() && FileExists(FileName)) AddToReopenList(FileName);
  }
  MItem_Reopen->SetVisible(true);
  MItem_Reopen->SetEnabled(MItem_Reopen->ItemsCount() > 0);
  TkvMenuUtils::AutoLineReduction(PopupMenu_Reopen);
}

void TFormLumorasceneMain::AddToReopenList(const String& FileName) {
  auto Reopen = [this](TObject* Sender) { ReopenMenuItemClick(Sender); };
  TkvMenuUtils::InsertSubMenuItem(MItem_Reopen, FileName, 0, Reopen);
  TkvMenuUtils::InsertSubMenuItem(PopupMenu_Reopen, FileName, 2, Reopen);
  MItem_Reopen->SetEnabled(MItem_Reopen->ItemsCount() > 0);
}

void TFormLumorasceneMain::ReadUserSettings() {
  TkvPropertySet* U = GetOptions()->UserSettings();
  const int32_t Mode = U->GetPropertyValue(u"User_Settings", u"InterfaceMode", int32_t(0)).AsInteger();
  FInterfaceMode = Mode >= 0 && Mode <= int32_t(imStackedContiguous) ? TkvInterfaceMode(Mode) : imSideBySide;
  FContiguousScheduleEnabled = U->GetPropertyValue(u"User_Settings", u"ContiguousScheduleEnabled", true).AsBoolean();
  // A stored colour outside the two schemes reads as the default (dark).
  const int32_t Color = U->GetPropertyValue(u"User_Settings", u"InterfaceColor", int32_t(1)).AsInteger();
  InterfaceColorSelector->SetActiveColor(TkvInterfaceColorType(Color == 0 || Color == 1 ? Color : 1));
  FScheduleItemAutoExpandDrag = U->GetPropertyValue(u"User_Settings", u"ScheduleItemAutoExpandDrag", true).AsBoolean();
}

// The class library's labels show an ampersand as written: the schedule, preview and live
// labels need no prefix style of their own.
void TFormLumorasceneMain::FormCreate(TObject*) {}

void TFormLumorasceneMain::SetInitialState() {
  TlmMain::SetInitialState();
  Button_Songs->SetIsSelected(true);
  SplitterPanel_LiveOutputAndSchedule->SetDefaultSnapped1(true);
  SplitterPanel_Preview->SetDefaultSnapped2(true);
  // Window layout: the splitter sizes, each panel's own stored size or (-1) its layout's, the
  // library panes' 0.15 by default; then the slide lists' settings for songs, each applied to
  // its pages, and the schedule list's zoom. (The strip restores its own once it is wired
  // into the window.)
  TlmOptions* Options = GetOptions();
  for (TkvSplitterPanel* P :
       {SplitterPanel_Main, SplitterPanel_Top, SplitterPanel_Live, SplitterPanel_Preview, SplitterPanel_LiveAndPreview,
        SplitterPanel_Resources, SplitterPanel_LiveOutputAndSchedule})
    if (P) Options->LoadSplitterSize(P, -1);
  for (TkvSplitterPanel* P : {SplitterPanel_Songs, SplitterPanel_Scriptures, SplitterPanel_Media,
                              SplitterPanel_Presentations, SplitterPanel_Themes})
    if (P) Options->LoadSplitterSize(P, 0.15f);
  bool Ledger = false;
  Options->LoadSelectorSettings(*SlideSelector_Prev, Ledger, ptSong);
  ApplySlideListView(true, TabControl_PreviewSelector, SlideSelector_Prev, ToolButton_PrevSelectorViewSizer,
                     Frame_PrevOutlineView, Ledger);
  Ledger = false;
  Options->LoadSelectorSettings(*SlideSelector_Live, Ledger, ptSong);
  ApplySlideListView(false, TabControl_LiveSelector, SlideSelector_Live, ToolButton_LiveSelectorViewSizer,
                     Frame_LiveOutlineView, Ledger);
  if (ScheduleSelector) Options->LoadScheduleSelectorSettings(*ScheduleSelector);
  if (ContiguousSelector) Options->LoadContiguousSelectorSettings(*ContiguousSelector);
}

void TFormLumorasceneMain::StartLoading() {
  TlmMain::StartLoading();
  AfterFirstShow();
}

void TFormLumorasceneMain::FormShow(TObject*) {
  // The first paint comes with the window; the previews are ready from here on.
  Invalidate();
  TkvLMInit::MainFormLoaded();
  for (TForm_LiveOutput* W : {FFormFoldBackOutput, FFormAltOutput})
    if (W && W->Frame_LiveOutput && W->Frame_LiveOutput->Frame_PreviewOuput)
      W->Frame_LiveOutput->Frame_PreviewOuput->SetReady(true);
  if (Frame_LivePreview) Frame_LivePreview->SetReady(true);
  Frame_ResourcePreview->SetReady(true);
  Frame_ResourcePreview->Repaint();
}

void TFormLumorasceneMain::AfterFirstShow() {
  FInitialShownMain = true;
  GetHelperConnection().CreateHelper();
  OpenPendingFile();
  OnboardingCheck();
}

void TFormLumorasceneMain::OpenPendingFile() {
  const String FileName = TakePendingOpenFile();
  if (!FileName.empty() && FileExists(FileName)) OpenScheduleFile(FileName);
}

void TFormLumorasceneMain::FormResize(TObject*) {
  // A collapsed main splitter shows its libraries as a popup, which a resize closes.
  if (SplitterPanel_Main && SplitterPanel_Main->IsClosed()) SplitterPanel_Main->CloseUp();
}

void TFormLumorasceneMain::FormDestroy(TObject*) {}

void TFormLumorasceneMain::Notification(TComponent* AComponent, TOperation Operation) {
  TlmMain::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPendingUpdateStatusTimer) FPendingUpdateStatusTimer = nullptr;
  if (Operation != opRemove) return;
  // An output window freed elsewhere is forgotten, and so are its alert layers; the live
  // preview hides when it mirrored that window.
  auto Forget = [this](TForm_LiveOutput*& Window, std::initializer_list<TkvAlertType> Layers, bool Previewing) {
    Window = nullptr;
    for (TkvAlertType T : Layers) {
      if (TkvNurseryAlerts* N = GetNurseryAlerts(T)) N->SetShowController(nullptr);
      if (TkvMessageAlerts* M = GetMessageAlerts(T)) M->SetPresentationOnChanged(nullptr);
    }
    if (Previewing && Frame_LivePreview) {
      Frame_LivePreview->SetPreviewVisible(false);
      Frame_LivePreview->SetFrameLiveOutput(nullptr);
    }
  };
  if (AComponent == FFormFoldBackOutput)
    Forget(FFormFoldBackOutput, {atFoldBack}, FPreviewingFoldBack);
  else if (AComponent == FFormAltOutput)
    Forget(FFormAltOutput, {atAlt}, FPreviewingAlt);
  else if (AComponent == FFormLiveOutput)
    Forget(FFormLiveOutput, {atLive}, !FPreviewingAlt && !FPreviewingFoldBack);
}

void TFormLumorasceneMain::UpdateCaption() {
  String Caption = u"Lumorascene";
  if (GetFileMgr()->ActiveProfile()) Caption += u" - " + GetFileMgr()->ActiveProfileName();
  SetCaption(Caption);
}

void TFormLumorasceneMain::SplashClosed(TForm_Splash8*, TCloseAction&) {
  if (FLockMenuItems) {
    FLockMenuItems = false;
    if (FTopMenu) TkvMenuUtils::SetInitialMenuItems(FTopMenu, GetFileMgr()->ActiveProfile() ? 255 : 2);
  }
  if (FInitialShownMain && !GetFileMgr()->ActiveProfile())
    TkvMsgHandler::PostMessage(FMsgHandle, LM_SHOW_PROFILE_MANAGER, 0, 0);
}

void TFormLumorasceneMain::SaveRecentSchedules() {
  TkvPropertySet* Schedules = GetOptions()->Schedules();
  for (int32_t I = 0; I <= 9; ++I) Schedules->Remove(IntToStr(I));
  for (int32_t I = 0; I < 10 && I < MItem_Reopen->ItemsCount(); ++I)
    Schedules->SetPropertyValue(IntToStr(I), dtStr,
                                StringReplace(MItem_Reopen->Items(I)->Text(), u"&&", u"&", {rfReplaceAll}));
  GetOptions()->WriteSchedules();
}

// ---------------------------------------------------------------------------
// Shutdown
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::FormClose(TObject*, TCloseAction&) {
  if (FClosed) return;
  FClosed = true;
  FWantOnboardingCheck = false;
  UnbindKeyDispatch();
  Hide();
  CloudFront().AbortTransfers();
  delete PresentationClipboardAccess();
  SetPresentationClipboardAccess(nullptr);
  FreeMidiControls();
  RemoteControlFront().RemoveChangeHandle(FMsgHandle);
  RemoteControlFront().FreeDelegate();
  // The shared show controller holds a handle on the thumbnail builder: it goes first.
  FShowControllerShared.reset();
  FSlideThumbnailBuilder.reset();
  FreeOutputWindows();
  CloudFront().StopWebBrowser();
  TkvOnboardingFormController::ThreadAbort();
  CloudFront().SetPopupClosedHook(nullptr);
  SaveMainWindowPosition();
  SaveRecentSchedules();
  SaveListSettings();
  GetOptions()->SaveProgramOptions(*GetOptions());
  // Profile activation: the profile data is unloaded here (its settings not saved).
  GetFileMgr()->SetOnBeforeChange(nullptr);
  GetFileMgr()->SetOnChange(nullptr);
  GetFileMgr()->SetOnAfterChange(nullptr);
  UnloadProfileData(false);
  if (Timer_Live) Timer_Live->SetEnabled(false);
  FIAppUpdateHelperInterface = nullptr;
  FreeFileBuilder();
  // Default themes: the six current-theme slots let go of the three default themes and free
  // what is left in them; the profile themes drop their show controller and their list.
  TlmProfileThemes::SetShowController(nullptr);
  TlmProfileThemes::SetOnLoadProfileOptions(nullptr);
  TlmProfileThemes::ClearItems();
  FreeDefaultThemeSlots();
  RegisterBlankThemes(nullptr, nullptr, nullptr);
  FDefaultPresentationTheme.reset();
  FDefaultSongTheme.reset();
  FDefaultScriptureTheme.reset();
  FShowController.reset();
  TMessageManager& MM = TMessageManager::DefaultManager();
  if (FActivateSubscription) MM.Unsubscribe<TFormActivateMessage>(FActivateSubscription);
  if (FDeactivateSubscription) MM.Unsubscribe<TFormDeactivateMessage>(FDeactivateSubscription);
  FActivateSubscription = FDeactivateSubscription = 0;
  if (ScheduleSelector) ScheduleSelector->SetUpdateHandle(nullptr);
  GetHelperConnection().SetTargetHandle(nullptr);
  if (MainWindowMsgHandle() == FMsgHandle) SetMainWindowMsgHandle(nullptr);
  if (FMsgHandle) TkvMsgHandler::RemoveHandle(FMsgHandle);
  if (HasParam(u"closehelperonexit")) GetHelperConnection().CloseHelper();
}

// ---------------------------------------------------------------------------
// TlmMain
// ---------------------------------------------------------------------------

int32_t TFormLumorasceneMain::GetResourceTab() { return TabControl_Resources->TabIndex(); }
void TFormLumorasceneMain::SetResourceTab(int32_t Value) { TabControl_Resources->SetTabIndex(Value); }
int32_t TFormLumorasceneMain::GetSongSelectorTab() { return TabControl_SongSearchLocatorBars->TabIndex(); }
void TFormLumorasceneMain::SetSongSelectorTab(int32_t Value) { TabControl_SongSearchLocatorBars->SetTabIndex(Value); }
int32_t TFormLumorasceneMain::GetScriptureSelectorTab() { return TabControl_Scriptures->TabIndex(); }
void TFormLumorasceneMain::SetScriptureSelectorTab(int32_t Value) { TabControl_Scriptures->SetTabIndex(Value); }
int32_t TFormLumorasceneMain::GetMediaSelectorTab() { return TabControl_MediaSearchLocatorBars->TabIndex(); }
void TFormLumorasceneMain::SetMediaSelectorTab(int32_t Value) { TabControl_MediaSearchLocatorBars->SetTabIndex(Value); }
TkvBaseSelector* TFormLumorasceneMain::GetScheduleSelectorCtrl() { return ScheduleSelector; }
TkvBaseSelector* TFormLumorasceneMain::GetSongSelectorCtrl() { return SongSelector; }
TkvBaseSelector* TFormLumorasceneMain::GetScriptureSelectorCtrl() { return ScriptureSelector; }
TkvBaseSelector* TFormLumorasceneMain::GetScriptureDownloadSelectorCtrl() { return ScriptureDownloadSelector; }
TkvBaseSelector* TFormLumorasceneMain::GetMediaSelectorCtrl() { return MediaSelector; }
TkvBaseSelector* TFormLumorasceneMain::GetPresentationSelectorCtrl() { return PresentationSelector; }
TkvBaseSelector* TFormLumorasceneMain::GetThemeSelectorCtrl() { return ThemeSelector; }
TkvInterfaceColorType TFormLumorasceneMain::GetInterfaceColorType() { return InterfaceColorSelector->ActiveColor(); }

// ---------------------------------------------------------------------------
// IkvMain
// ---------------------------------------------------------------------------

// The global themes are the profile themes' (nil for a slot that was never added).
TkvPresentation* TFormLumorasceneMain::GetLiveGlobalTheme() { return TlmProfileThemes::GetTheme(ptcLive, pttNormal); }
TkvPresentation* TFormLumorasceneMain::GetLiveNurseryGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcLive, pttNursery);
}
TkvPresentation* TFormLumorasceneMain::GetLiveMessageGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcLive, pttMessage);
}
TkvPresentation* TFormLumorasceneMain::GetFoldBackMessageGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage);
}
TkvPresentation* TFormLumorasceneMain::GetSongTheme() { return GetDefaultTheme(ptSong); }
