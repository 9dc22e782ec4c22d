// TFormLumorasceneMain: the program's main window. It builds itself from its form text, owns
// the show controllers, the message handle and the process-wide objects of the running
// program (thumbnail builder, clipboard access, default themes, remote delegate), loads the
// start-up profile, and tears it all down again when it closes. One header; the
// implementation is split into files of this module by group of members
// (LMform.LumorasceneMain.FMX.cpp for construction and shutdown, .Messages.cpp for the
// window's messages and activation, and one file for each further group). Main thread
// only, but for what the message handle and the show controllers' callbacks post to it.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Menus.h"
#include "FMX.Types.h"
#include "KV.MsgHandler.h"
#include "LM.Main.h"
#include "LM.Profile.Themes.h"
#include "mainIntf.h"

class TCustomAction;
class TActionList;
class TFrame;
class TFrame_LivePreview;
class TFrame_LoadingStatus;
class TForm_LiveOutput;
class TlmFileMgr;
class TForm_Splash8;
class TkvButton;
class TkvFileSelector;
class TkvInterfaceColorSelector;
class TkvPresentationSelector;
class TkvScheduleSelector;
class TkvScriptureSelector;
class TkvSearchLocator;
class TkvShowControllerShared;
class TkvSlideThumbnailBuilder;
class TkvSongSelector;
class TkvSpeedButton;
class TkvSplitterItem;
class TkvSplitterPanel;
class TLabel;
class TLayout;
class TMenuBar;
class TMenuItem;
class TPopupMenu;
class TTabControl;
class TTabItem;
class TTimer;
enum TCloseAction : uint8_t;

// The main window's private message numbers on its handle.
constexpr uint32_t LM_HELPER_MESSAGE = 36901;
constexpr uint32_t LM_CHECK_FOR_UPDATES = 36902;
constexpr uint32_t LM_UPDATE_CHECK_DONE = 36903;
constexpr uint32_t LM_SHOW_PROFILE_MANAGER = 36920;
constexpr uint32_t LM_OPEN_PENDING_FILE = 36926;
constexpr uint32_t LM_MAIN_COMMAND = 36927;
constexpr uint32_t LM_RESET_SEARCH_FOCUS = 36928;
constexpr uint32_t LM_FOCUS_ACTIVE_ITEM_SELECTOR = 36929;

class TFormLumorasceneMain : public TlmMain {
 public:
  explicit TFormLumorasceneMain(TComponent* AOwner);
  ~TFormLumorasceneMain() override;

  // Makes the window from its form text (Application()->CreateForm does the same).
  static TFormLumorasceneMain* CreateMainForm(TComponent* AOwner);

  // --- Controls (named in the form text) -------------------------------------------------
  TLayout* Layout_Hidden = nullptr;
  TLayout* Layout_Form = nullptr;
  TLayout* Layout_Main = nullptr;
  TLayout* Layout_Background = nullptr;
  TMenuBar* MenuBar_Main = nullptr;
  TMenuItem* MItem_File = nullptr;
  TMenuItem* MItem_Reopen = nullptr;
  TMenuItem* MItem_Profiles = nullptr;
  TMenuItem* MItem_Help = nullptr;
  TPopupMenu* PopupMenu_Reopen = nullptr;
  TPopupMenu* PopupMenu_Outputs = nullptr;
  TActionList* ActionList_Main = nullptr;
  TkvInterfaceColorSelector* InterfaceColorSelector = nullptr;
  TTimer* Timer_Live = nullptr;
  TTimer* Timer_ResourceSelectionChange = nullptr;

  TkvSplitterPanel* SplitterPanel_Main = nullptr;
  TkvSplitterPanel* SplitterPanel_Top = nullptr;
  TkvSplitterPanel* SplitterPanel_Live = nullptr;
  TkvSplitterPanel* SplitterPanel_Preview = nullptr;
  TkvSplitterPanel* SplitterPanel_LiveAndPreview = nullptr;
  TkvSplitterPanel* SplitterPanel_Resources = nullptr;
  TkvSplitterPanel* SplitterPanel_LiveOutputAndSchedule = nullptr;
  TkvSplitterPanel* SplitterPanel_Songs = nullptr;
  TkvSplitterPanel* SplitterPanel_Scriptures = nullptr;
  TkvSplitterPanel* SplitterPanel_Media = nullptr;
  TkvSplitterPanel* SplitterPanel_Presentations = nullptr;
  TkvSplitterPanel* SplitterPanel_Themes = nullptr;

  TLayout* Panel_Schedule = nullptr;
  TLayout* Panel_Preview = nullptr;
  TLayout* Panel_LivePreview = nullptr;
  TLayout* Panel_LiveSelector = nullptr;
  TLayout* Panel_Resources = nullptr;
  TLayout* Panel_ResourcePreview = nullptr;
  TLabel* Label_Schedule = nullptr;
  TLabel* Label_Preview = nullptr;
  TLabel* Label_Live = nullptr;
  TLabel* Label_LiveOutput = nullptr;

  TTabControl* TabControl_Resources = nullptr;
  TTabControl* TabControl_SongSearchLocatorBars = nullptr;
  TTabControl* TabControl_Scriptures = nullptr;
  TTabControl* TabControl_ScriptureSearchLocatorBars = nullptr;
  TTabControl* TabControl_ScriptureDownload = nullptr;
  TTabControl* TabControl_MediaSearchLocatorBars = nullptr;
  TTabControl* TabControl_PreviewSelector = nullptr;
  TTabControl* TabControl_LiveSelector = nullptr;
  TkvSpeedButton* Button_Songs = nullptr;
  TkvSpeedButton* Button_Scripture = nullptr;
  TkvSpeedButton* Button_Media = nullptr;
  TkvSpeedButton* Button_Presentations = nullptr;
  TkvSpeedButton* Button_Themes = nullptr;

  // The lists.
  TkvScheduleSelector* ScheduleSelector = nullptr;
  TkvSongSelector* SongSelector = nullptr;
  TkvScriptureSelector* ScriptureSelector = nullptr;
  TkvScriptureSelector* ScriptureDownloadSelector = nullptr;
  TkvFileSelector* MediaSelector = nullptr;
  TkvPresentationSelector* PresentationSelector = nullptr;
  TkvPresentationSelector* ThemeSelector = nullptr;
  // The library trees, the slide lists, the contiguous strip and the outline views: empty
  // panes until their lists are wired into the window.
  TControl* SongLibrary = nullptr;
  TControl* ScriptureLibrary = nullptr;
  TControl* MediaLibrary = nullptr;
  TControl* PresentationLibrary = nullptr;
  TControl* ThemeLibrary = nullptr;
  TControl* SlideSelector_Prev = nullptr;
  TControl* SlideSelector_Live = nullptr;
  TControl* ContiguousSelector = nullptr;
  TFrame* Frame_PrevOutlineView = nullptr;
  TFrame* Frame_LiveOutlineView = nullptr;
  TFrame* Frame_ResourcePreview = nullptr;
  TFrame_LivePreview* Frame_LivePreview = nullptr;
  TFrame* Frame_AlertsList = nullptr;
  TFrame* Frame_WebBrowser = nullptr;
  // The online song and media panes (blank without a browser).
  TControl* WebBrowser_SongOnline = nullptr;
  TControl* WebBrowser_MediaOnline = nullptr;

  TkvSearchLocator* SearchLocator_Songs = nullptr;
  TkvSearchLocator* SearchLocator_Scriptures = nullptr;
  TkvSearchLocator* SearchLocator_ScriptureDownload = nullptr;
  TkvSearchLocator* SearchLocator_Media = nullptr;
  TkvSearchLocator* SearchLocator_Presentations = nullptr;
  TkvSearchLocator* SearchLocator_Themes = nullptr;
  TkvSearchLocator* SearchLocator_SongsOnline = nullptr;
  TkvSearchLocator* SearchLocator_MediaOnline = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusSong = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusScriptures = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusMedia = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusPresentations = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusThemes = nullptr;

  TkvSpeedButton* ToolButton_GoLive = nullptr;
  TkvSpeedButton* ToolButton_Live = nullptr;
  TkvSpeedButton* ToolButton_Logo = nullptr;
  TkvSpeedButton* ToolButton_BlackScreen = nullptr;
  TkvSpeedButton* ToolButton_Alerts = nullptr;
  TkvSpeedButton* ToolButton_Remote = nullptr;
  TkvSpeedButton* ToolButton_Web = nullptr;
  TkvSpeedButton* ToolButton_LiveFoldBackOuputSelect = nullptr;
  TkvSpeedButton* ToolButton_ResourceGoLive = nullptr;
  TkvSpeedButton* ToolButton_ResourceAddToSchedule = nullptr;
  TkvSpeedButton* ToolButton_ScheduleAction = nullptr;
  TLayout* kvSpacer_AlertsLogo = nullptr;
  TLayout* kvSpacer_GoLive = nullptr;
  TLayout* Spacer_Remote = nullptr;
  // The go-back tool bar of the live list (its button runs Action_GoBack).
  TLayout* ToolBar_GoBackLeft = nullptr;

  // The actions of the window, by name.
  TCustomAction* Action_ProfileMgr = nullptr;
  TCustomAction* Action_Options = nullptr;
  TCustomAction* Action_AutoExpandScheduleItemsOnDrag = nullptr;
  TCustomAction* Action_LogoOnLiveOutput = nullptr;
  TCustomAction* Action_BackoutLiveOutput = nullptr;
  TCustomAction* Action_ClearTextOnLiveOutput = nullptr;
  TCustomAction* Action_ShowLiveOutput = nullptr;
  TCustomAction* Action_GoLive = nullptr;
  TCustomAction* Action_ResourceMediaSetAsLogoBK = nullptr;
  TCustomAction* Action_ResourcePresentationSetAsLogoBK = nullptr;
  TCustomAction* Action_GoBack = nullptr;
  TCustomAction* Action_ScheduleClose = nullptr;
  // An action of the window by its name; nil when there is none.
  TCustomAction* FindAction(const String& Name);

  // --- TlmMain ----------------------------------------------------------------------------
  int32_t GetResourceTab() override;
  void SetResourceTab(int32_t Value) override;
  int32_t GetSongSelectorTab() override;
  void SetSongSelectorTab(int32_t Value) override;
  int32_t GetScriptureSelectorTab() override;
  void SetScriptureSelectorTab(int32_t Value) override;
  int32_t GetMediaSelectorTab() override;
  void SetMediaSelectorTab(int32_t Value) override;
  TControl* GetSongLibraryCtrl() override { return SongLibrary; }
  TControl* GetScriptureLibraryCtrl() override { return ScriptureLibrary; }
  TControl* GetMediaLibraryCtrl() override { return MediaLibrary; }
  TControl* GetPresentationLibraryCtrl() override { return PresentationLibrary; }
  TControl* GetThemeLibraryCtrl() override { return ThemeLibrary; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override;
  TkvBaseSelector* GetSongSelectorCtrl() override;
  TkvBaseSelector* GetScriptureSelectorCtrl() override;
  TkvBaseSelector* GetScriptureDownloadSelectorCtrl() override;
  TkvBaseSelector* GetMediaSelectorCtrl() override;
  TkvBaseSelector* GetPresentationSelectorCtrl() override;
  TkvBaseSelector* GetThemeSelectorCtrl() override;
  TControl* GetSongSelectorWebCtrl() override { return WebBrowser_SongOnline; }
  TControl* GetMediaSelectorWebCtrl() override { return WebBrowser_MediaOnline; }
  TkvInterfaceColorType GetInterfaceColorType() override;
  void GoLiveContextChanged(TkvGoLiveContext Value) override;
  void AltEnabledChanged(bool Value) override;
  void FoldBackEnabledChanged(bool Value) override;

  // --- IkvMain ----------------------------------------------------------------------------
  TkvPresentation* GetLiveGlobalTheme() override;
  TkvPresentation* GetSongTheme() override;
  TkvPresentation* GetLiveNurseryGlobalTheme() override;
  TkvPresentation* GetLiveMessageGlobalTheme() override;
  TkvPresentation* GetFoldBackMessageGlobalTheme() override;
  int64_t GetUserID() override { return FUserID; }
  bool GetRemoteControlActive() override { return FRemoteControlActive; }
  void SetRemoteControlActive(bool Value) override { FRemoteControlActive = Value; }
  bool GetLiveShowing() override;
  void SetLiveShowing(bool Value) override;
  void GoLivePresentation(TkvPresentation* Presentation, bool IsResource, bool WantPrev, bool FromRemote) override;
  void UpdateLiveFoldBackOutputButton() override;
  void WebReady() override;

  // --- Construction, start-up and shutdown --------------------------------------------------
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void AfterFirstShow();
  // Opens the command line's pending file (taken and cleared) when it names an existing file.
  void OpenPendingFile();
  void UpdateCaption();
  void SplashClosed(TForm_Splash8* Sender, TCloseAction& Action);
  // Opens a schedule file in the schedule list.
  void OpenScheduleFile(const String& FileName);
  // Writes the Open Recent list (at most ten entries, "0" the newest) to the schedules
  // settings.
  void SaveRecentSchedules();
  void AddToReopenList(const String& FileName);

  TkvShowController* ShowController() const { return FShowController.get(); }
  TkvShowControllerShared* ShowControllerShared() const { return FShowControllerShared.get(); }
  const Ref<IkvMsgHandle>& MsgHandle() const { return FMsgHandle; }
  bool LockUpdate() const { return FLockUpdate; }
  bool WantUpdate() const { return FWantUpdate; }
  // True once the window has closed (its shutdown has run).
  bool Closed() const { return FClosed; }
  bool ContiguousScheduleEnabled() const { return FContiguousScheduleEnabled; }
  bool InitialShownMain() const { return FInitialShownMain; }
  // The three default themes (the blank themes of new presentations).
  TkvPresentation* DefaultPresentationTheme() const { return FDefaultPresentationTheme.get(); }
  TkvPresentation* DefaultSongTheme() const { return FDefaultSongTheme.get(); }
  TkvPresentation* DefaultScriptureTheme() const { return FDefaultScriptureTheme.get(); }

  // --- Messages, activation and update status -----------------------------------------------
  void HandleAppMessage(const Ref<IkvMsgHandleMsg>& Msg);
  void FormActivationHandler(const TObject* Sender, const TMessageBase* Msg);
  void DownloadFilesDone();
  void StartUpdateCheck();
  void UpdateStatusTimer(TObject* Sender);
  bool IsLogoScreen();
  void SetIsLogoScreen(bool Value);
  bool IsBlackScreen();
  void SetIsBlackScreen(bool Value);
  void SetMainCanLogoScreen(bool Value);
  bool AltCanLogoScreen();
  void SetAltCanLogoScreen(bool Value);
  // The update check's result (message 36903).
  void UpdateCheckResult();
  // Message 36927 with its sub-code and value.
  void MainCommand(int32_t SubCode, int64_t Value);
  // When the application terminates: every device player is disconnected.
  void DisconnectDevicePlayers();
  TTimer* PendingUpdateStatusTimer() const { return FPendingUpdateStatusTimer; }

  // --- Profile themes, default themes and profile activation --------------------------------
  // The default theme of songs (ptSong), scripture passages (ptScripture) or anything else
  // for the live output: a theme of the theme library, else the default theme of its kind.
  TkvPresentation* GetDefaultTheme(TkvPresentationType PresentationType);
  // One slot: the stored choice of GlobalTheme's group for Template's kind (or, with NewType
  // ptTheme, the library theme NewID chosen; the current one again clears the choice) is
  // loaded into Slot; a missing, unready or other kind of row clears it; a media item becomes
  // a theme of the theme library. True when Slot now holds another theme. Nothing without an
  // output window.
  bool UpdateDefaultTheme(TForm_LiveOutput* OutputWin, TkvPresentation* GlobalTheme, TkvPresentation*& Slot,
                          TkvPresentation* Template, int64_t NewID, TkvPresentationType NewType, bool Reload,
                          bool UpdateConnections);
  bool LoadDefaultTheme(TForm_LiveOutput* OutputWin, TkvPresentation* GlobalTheme, TkvPresentation*& Slot,
                        TkvPresentation* Template, bool Reload, bool UpdateConnections);
  bool LoadLiveSongTheme(bool Reload, bool UpdateConnections);
  bool LoadLiveScriptureTheme(bool Reload, bool UpdateConnections);
  bool LoadLivePresentationTheme(bool Reload, bool UpdateConnections);
  bool LoadAltSongTheme(bool Reload, bool UpdateConnections);
  bool LoadAltScriptureTheme(bool Reload, bool UpdateConnections);
  bool LoadAltPresentationTheme(bool Reload, bool UpdateConnections);
  void SetLiveSongTheme(int64_t ThemeID);
  void SetLiveScriptureTheme(int64_t ThemeID);
  void SetLivePresentationTheme(int64_t ThemeID);
  bool SetAltSongTheme(int64_t ThemeID);
  bool SetAltScriptureTheme(int64_t ThemeID);
  bool SetAltPresentationTheme(int64_t ThemeID);
  // The black and logo presentations, then the six slots.
  void ApplyThemeDefaults(bool Reload);
  void RefreshThemeDefaults();
  // Reloads the slot (or logo) that shows the saved theme.
  void DefaultThemeChanged(TkvPresentation* Theme);
  // The live global theme and the live defaults to the thumbnail builder and the lists.
  void UpdateSelectorGlobals();
  void UpdateBlackPresentations();
  void UpdateLogoPresentations();
  // Frees the slots' themes that are not default themes and empties the six slots (close).
  void FreeDefaultThemeSlots();
  TkvPresentation* LiveSongTheme() const { return FLiveSongTheme; }
  TkvPresentation* LiveScriptureTheme() const { return FLiveScriptureTheme; }
  TkvPresentation* LivePresentationTheme() const { return FLivePresentationTheme; }
  TkvPresentation* AltSongTheme() const { return FAltSongTheme; }
  TkvPresentation* AltScriptureTheme() const { return FAltScriptureTheme; }
  TkvPresentation* AltPresentationTheme() const { return FAltPresentationTheme; }
  // Profile activation: the handlers of the file manager's change events, the load result's
  // check, the Profiles menu's entries, and the steps that bind and release the profile's data.
  int32_t CheckProfileLoadResult(int32_t Result);
  void ProfileMenuItemClick(TObject* Sender);
  // Raises EAbort (the change does not happen) when the schedule stays open.
  void BeforeProfileChange(TlmFileMgr* Sender);
  void ProfileChange(TlmFileMgr* Sender);
  void AfterProfileChange(TlmFileMgr* Sender);
  void UnloadProfileData(bool SaveSettings);
  void LoadProfileData();
  void ProfileActivated();
  void ShowMainLayout();
  void ResetLibrarySelections();
  // The live global theme's copyright style (slide "SONG", element "COPYRIGHT") onto the
  // alternate one's; values the live element does not have leave the alternate's alone.
  void CopyCopyrightStyleToAlt();
  bool DataLoaded() const { return FDataLoaded; }
  // Two seconds from now, through the main thread's queue also when called on it, the helper
  // program hears that the active profile's data changed (the cloud browser's popup closed).
  void QueueHelperDataChanged();

  // --- Output windows, options and the window's layout pairs --------------------------------
  // What an output window takes from its global theme ("C", Name + "_Output_Monitor" and
  // Name + "_Screen_Margins") for a window of WindowWidth x WindowHeight: sent as NDI video
  // (no monitor, margins or alpha window; the format's size from the desktop's corner), or
  // its custom rectangle, monitor, margins (fractions of the window's size, unusable ones 0)
  // and alpha-key monitor.
  struct TOutputWindowSettings {
    bool NDI = false;
    int32_t Format = 0;
    TRect CustomOutputRect;
    int32_t OutputMonitor = 0;
    TRect ScreenMargins;
    int32_t AlphaMonitor = 0;
  };
  static TOutputWindowSettings ReadOutputWindowSettings(TkvPresentation* GlobalTheme, const String& Name,
                                                        float WindowWidth, float WindowHeight);
  // A hidden output window (owned by the application) set up from GlobalTheme's settings.
  TForm_LiveOutput* CreateOutputWindow(TkvPresentation* GlobalTheme, const String& Caption, const String& Name,
                                       TkvPresentationDisplayMode DisplayMode, TkvPresentationDisplayType DisplayType,
                                       TkvShowController* MasterShowController, int32_t Tag);
  // The live window's nursery layer shows AlertText.
  void UpdateNurseryAlert(const String& AlertText);
  // The user wants optical drives kept spinning during live output: they spin only while it
  // wants that and live output is showing (showing or hiding live output sets it again).
  bool PreventDVDSpinDown() const { return FPreventDVDSpinDown; }
  void SetPreventDVDSpinDown(bool Value);
  // Stores the window's position under "Main_Window" (when it closes).
  void SaveMainWindowPosition();
  // Writes the changed profile themes: which of them changed.
  TkvProfileOptionChangeFlags StoreProfileOptions();
  // Stores the lists' view settings: the schedule list's zoom in the window settings, the
  // sort and layouts of the song, scripture, media, presentation, theme and scripture
  // download lists in their settings store. (The contiguous strip's follow once the strip is
  // wired into the window.)
  void SaveListSettings();
  // The Options command ("&Options...", also the application menu's "Settings..."): on only
  // while an options window can be made (TForm_Options).
  void UpdateOptionsAction();
  // Creates and wires the live, alternate and fold-back output windows, once: their previews,
  // sizes, default themes, the alternate and fold-back switches and the five alert layers.
  void ApplyOutputSettings();
  // Every preview, list and the main and shared show controllers take the live output's size.
  void UpdateOutputSizes();
  // The output windows' and the resource preview's show controllers lay their texts out again.
  void FontFallbacksChanged();
  // The schedule is closed first (a kept modified schedule keeps the window open); then the
  // live preview hides and the live output stops rendering.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // The first activation suppresses the system's automatic playing of inserted discs.
  void FormActivate(TObject* Sender);
  // The alternate output's default theme of a presentation's type (nil for web pages and
  // slide shows of the office program).
  TkvPresentation* GetDefaultAltTheme(TkvPresentationType PresentationType);
  // The live preview mirrors the alternate or the fold-back output instead of the live one.
  bool PreviewingAlt() const { return FPreviewingAlt; }
  bool PreviewingFoldBack() const { return FPreviewingFoldBack; }
  // True while the output windows are being made: the outputs' stacking check waits.
  bool BlockZOrderCheck() const { return FBlockZOrderCheck; }
  bool InitialActivated() const { return FInitialActivated; }

  // --- The options window and the profile options -------------------------------------------
  TCustomAction* Action_NurseryAlert = nullptr;
  TCustomAction* Action_MessageAlert = nullptr;
  TCustomAction* Action_FoldBackAlert = nullptr;
  // Runs the options window on the eight profile themes (data it cannot take is reset to the
  // defaults after a warning); OK stores and applies the options.
  void Action_OptionsExecute(TObject* Sender);
  // The options of the profile themes to the window and the outputs; Flags: the themes that
  // changed.
  void ApplyProfileOptions(TkvProfileOptionChangeFlags Flags);
  // Reloads the option files that changed and applies them; while the options window is open
  // it only notes the reload, which runs after a cancel.
  void ReloadProfileOptions();
  void ProfileOptionsChanged(TObject* Sender);
  bool WantLoadProfileOptions() const { return FWantLoadProfileOptions; }
  // The alert kinds the profile themes enable: nursery (the live nursery theme's first slide
  // shows its "NURSERY_ALERT" element), message (the live message theme's switch) and
  // fold-back message (fold-back output on and the fold-back message theme's switch).
  bool GetNurseryEnabled();
  bool GetMessageAlertEnabled();
  bool GetFoldBackMessageAlertEnabled();

 protected:
  void DoCreate() override;
  void SetInitialState() override;
  void StartLoading() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Startup();
  void BindControls();
  void BindFileBuilder();
  void CreateActions();
  void FillReopenList();
  void ReadUserSettings();
  void UpdateLogoAvailability();

  std::unique_ptr<TkvSlideThumbnailBuilder> FSlideThumbnailBuilder;
  std::unique_ptr<TkvShowController> FShowController;
  std::unique_ptr<TkvShowControllerShared> FShowControllerShared;
  // The default themes, bound to the main show controller; the blank themes of new
  // presentations while the window exists.
  std::unique_ptr<TkvPresentation> FDefaultPresentationTheme;
  std::unique_ptr<TkvPresentation> FDefaultSongTheme;
  std::unique_ptr<TkvPresentation> FDefaultScriptureTheme;
  Ref<IkvMsgHandle> FMsgHandle;
  TMenuBar* FTopMenu = nullptr;
  bool FLockUpdate = false;
  bool FInitialShownMain = false;
  bool FClosed = false;
  // False once the window is destroyed: callbacks queued for later (a front's "done" call) check
  // it on the main thread before they touch the window.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  bool FLockMenuItems = true;

  // The six default-theme slots (live and alternate song, scripture and presentation
  // defaults); each holds a theme of its own or one of the three default themes.
  TkvPresentation* FLiveSongTheme = nullptr;
  TkvPresentation* FLiveScriptureTheme = nullptr;
  TkvPresentation* FLivePresentationTheme = nullptr;
  TkvPresentation* FAltSongTheme = nullptr;
  TkvPresentation* FAltScriptureTheme = nullptr;
  TkvPresentation* FAltPresentationTheme = nullptr;
  // The lists are bound to the active profile's data.
  bool FDataLoaded = false;
  TRect FWindowPlacementRect;
  bool FScheduleItemAutoExpandDrag = true;
  int64_t FUserID = 0;
  bool FRemoteControlActive = false;
  int32_t FActivateSubscription = 0;
  int32_t FDeactivateSubscription = 0;

  // Messages and update status.
  int32_t FPendingUpdateStatusLParam = 0;
  TTimer* FPendingUpdateStatusTimer = nullptr;
  Ref<IInterface> FIAppUpdateHelperInterface;
  bool FWantUpdate = false;
  bool FUpdatePartialSilence = false;
  bool FDidCheckUpdate = false;
  bool FBlockZOrderCheck = false;
  bool FMainCanLogoScreen = false;
  bool FAltCanLogoScreen = false;
  bool FWantGoLiveContext = false;
  int64_t FRSLastChangedRev = 0;

  // Output windows.
  bool FPreventDVDSpinDown = false;
  bool FPreviewingAlt = false;
  bool FPreviewingFoldBack = false;
  bool FInitialActivated = false;
  Ref<IInterface> FAutoPlayInhibitor;
  // The alternate (Alt) or fold-back output switched on or off.
  void OutputEnabledChanged(TForm_LiveOutput* Window, TkvPresentation* GlobalTheme, bool Alt, bool Value);
  // The alert lists let go of the output windows' layers; the fold-back, alternate and live
  // windows are freed, in this order (close).
  void FreeOutputWindows();

  // Options: a reload arrived while the options window was open.
  bool FWantLoadProfileOptions = false;
};
