// TFrame_Options: the options page of one output (main, alternate or fold-back). It edits
// copies of the output's global, nursery and message themes placed in a preview output frame
// (and, while the live preview runs, further copies placed in the real output window), and
// SaveChanges writes the preview copies back into the themes Init was given. Every change a
// page makes goes through one of three write paths: the element path (SetElementStyleValue),
// the theme path (SetGlobalStylePropertyValue with two themes, SetProfileStylePropertyValue)
// or the window path (the options window writes the value into all three pages).
//
// The implementation is split: LMframe.Options.FMX.Frame.cpp (construction, copies, write
// paths, locks, page selection, saving), LMframe.Options.FMX.Preview.cpp (the preview and the
// live preview on the real output window).
//
// Main thread only. The render threads of the preview and of the real output paint the same
// presentations: every write to a copy happens under the locks of the write paths (renderer,
// then show controller, then the controller's update batch, then the presentation's).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "FMX.Forms.h"
#include "KV.DataSet.h"
#include "LM.Form.Options.Intf.h"
#include "LM.PresentationsTypes.h"
#include "System.Types.h"
#include "System.Variants.h"
#include "System.h"

class IkvMsgHandle;
class TForm_LiveOutput;
class TFrame_InspectorCard;
class TFrame_LiveOutput;
class TFrame_OptionsTransition;
class TkvMessageAlerts;
class TkvPresentation;
class TkvScrollBox;
class TkvShowController;
class TkvSlide;
class TkvSlideElement;
class TkvSpeedButton;
class TLayout;
class TTabControl;
class TTabItem;
class TTimer;

// Controls of the General (output) page.
class TkvButton;
class TkvCheckBox;
class TkvComboBox;
class TkvSpinBox;

class TFrame_Options : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_Options() override;

  // The page of one output kind from its form, owned by AOwner.
  static TFrame_Options* Create(TComponent* AOwner, TkvOptionsType aFrameOptionsType);

  // --- Controls of the form ------------------------------------------------------------------
  TLayout* Layout_Selector = nullptr;
  TkvSpeedButton* Button_General = nullptr;
  TkvSpeedButton* Button_Song = nullptr;
  TkvSpeedButton* Button_Scripture = nullptr;
  TkvSpeedButton* Button_Presentation = nullptr;
  TkvSpeedButton* Button_Transition = nullptr;
  TkvSpeedButton* Button_Alerts = nullptr;
  TkvSpeedButton* Button_AlertsAndClocks = nullptr;
  TTabControl* TabControl_Main = nullptr;
  TTabItem* TabItem_General = nullptr;
  TTabItem* TabItem_Song = nullptr;
  TTabItem* TabItem_Scripture = nullptr;
  TTabItem* TabItem_Presentation = nullptr;
  TTabItem* TabItem_Transitions = nullptr;
  TTabItem* TabItem_Alerts = nullptr;
  TkvScrollBox* ScrollBox_General = nullptr;
  TkvScrollBox* ScrollBox_Song = nullptr;
  TkvScrollBox* ScrollBox_Scripture = nullptr;
  TkvScrollBox* ScrollBox_Presentation = nullptr;
  TkvScrollBox* ScrollBox_Alerts = nullptr;
  // The transitions tab.
  TLayout* Layout_Transitions = nullptr;
  TkvSpeedButton* Button_TranSlide = nullptr;
  TkvSpeedButton* Button_TranBlack = nullptr;
  TkvSpeedButton* Button_TranClear = nullptr;
  TkvSpeedButton* Button_TranLogo = nullptr;
  TTabControl* TabControl_Transitions = nullptr;
  TTabItem* TabItemTranSlide = nullptr;
  TTabItem* TabItemBlackSlide = nullptr;
  TTabItem* TabItemClearSlide = nullptr;
  TTabItem* TabItemLogoSlide = nullptr;
  TTimer* Timer_TransitionReset = nullptr;
  // The cards of the pages (made by Create, named as here).
  TFrame_InspectorCard* Frame_AltOutEnabled = nullptr;
  TFrame_InspectorCard* Frame_FoldBackEnabled = nullptr;
  TFrame_InspectorCard* Frame_SelectOutputMonitor = nullptr;
  TFrame_InspectorCard* Frame_ScreenMargins = nullptr;
  TFrame_InspectorCard* Frame_Options = nullptr;
  TFrame_InspectorCard* Frame_SongLayouts = nullptr;
  TFrame_InspectorCard* Frame_SongCopyright = nullptr;
  TFrame_InspectorCard* Frame_ScriptureEnable = nullptr;
  TFrame_InspectorCard* Frame_ScriptureLayout = nullptr;
  TFrame_InspectorCard* Frame_Presentations = nullptr;
  TFrame_InspectorCard* Frame_MessageAlert = nullptr;
  TFrame_InspectorCard* Frame_NurseryAlert = nullptr;
  TFrame_InspectorCard* Frame_Clock = nullptr;
  TFrame_InspectorCard* Frame_ServiceInterval = nullptr;
  TFrame_InspectorCard* Frame_NextItem = nullptr;
  // Rows inside the cards that some output kinds hide.
  TLayout* LayoutGrid_AlphaChannel = nullptr;
  TLayout* Layout_DefaultOptionsLogo = nullptr;
  TLayout* Layout_ScriptureShowCompletePassage = nullptr;
  TLayout* Layout_ScriptureAbbreviateBookNames = nullptr;
  TLayout* Layout_ScriptureBreakOnNewVerse = nullptr;
  TLayout* Layout_ScriptureFlow = nullptr;
  TLayout* Layout_ScriptureMinFontSize = nullptr;

  // --- Public operations ---------------------------------------------------------------------
  // Prepares the preview and the copies and loads every page. NurseryTheme is nil for the
  // fold-back page. False (the pages not loaded) when the global theme's copy lacks "CONTENT"
  // of "MASTER", "CONTENT_SONG" of "SONG" or "CONTENT_SCRIPTURE" of "SCRIPTURE".
  bool Init(TFrame_LiveOutput* FramePreviewOutput, TkvPresentation* GlobalTheme, TkvPresentation* NurseryTheme,
            TkvPresentation* MessageTheme);
  // The preview copies written back into the themes given to Init, each with a new revision
  // id; then the real output window takes the confirmed output settings.
  void SaveChanges();
  // The first paint selects the first pages and scrolls the pages to the top.
  void PrepareForPaint() override;

  // The options window shows this output's page (its page code: below 100 main, 100 to 199
  // alternate, 200 to 299 fold-back); false without an open window.
  bool IsActiveTab();
  TkvPreviewContext PreviewContext() const;
  bool ShowDefaultPreview();
  bool OutputEnabled() const noexcept { return FOutputEnabled; }
  // A change reloads every page and pushes the output settings onto the real output window.
  void SetOutputEnabled(bool Value);
  TkvOptionsType OptionType() const noexcept { return FOptionType; }
  const String& OptionPrefix() const noexcept { return FOptionPrefix; }
  const String& OutputMonitorPrefix() const noexcept { return FOutputMonitorPrefix; }

  // Renderer, show controller, their update batches, of the preview copy of the global theme
  // and then of the screen copy; the unlock in the reverse order.
  void LockPresentations();
  void UnLockPresentations();
  // The preview's presentation window locked and batched (and the real output's while the
  // live preview runs); the unlock releases the real output first.
  void LockPresentationWin();
  void UnLockPresentationWin();

  // The theme path: the value written into each given theme that is not nil; the first one's
  // answer (false when it is nil). The short form writes the preview and screen copies.
  bool SetGlobalStylePropertyValue(TkvPresentation* aPrevTheme, TkvPresentation* aScreenTheme, const String& Group,
                                   const String& Section, const String& FieldName, TkvFieldType FieldType,
                                   const Variant& Value);
  bool SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& FieldName,
                                   TkvFieldType FieldType, const Variant& Value);
  // Group "P" through the theme path, under LockPresentations.
  bool SetProfileStylePropertyValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                    const Variant& Value);

  // --- Preview (LMframe.Options.FMX.Preview.cpp) ---------------------------------------------
  // Brings the preview in step with the active tab: picks the sample slide, reloads the active
  // page, sizes the simulated output.
  void UpdatePreview();
  void UpdatePreviewTarget();
  void UpdatePreviewMargins();
  // Pushes the output settings of theme T onto the real output window; nothing unless the
  // live preview runs (or SaveChanges simulates it).
  void ApplyOutputWindow(TkvPresentation* T);
  void StartLivePreview();
  void EndLivePreview();
  void MessageAlertsChanged(TObject* Sender);
  void UpdateSampleNurseryAlert();
  void UpdateSampleMessageAlerts();
  bool PreviewLiveOutput() const noexcept { return FPreviewLiveOutput; }
  // The sample slide UpdatePreview picked last (nil when the sample presentation lacks it).
  TkvSlide* PreviewSlide() const noexcept { return FPreviewSlide; }

  // --- What the pages and the tests reach ----------------------------------------------------
  TkvPresentation* PrevGlobalTheme() const noexcept { return FPrevGlobalTheme; }
  TkvPresentation* PrevNurseryGlobalTheme() const noexcept { return FPrevNurseryGlobalTheme; }
  TkvPresentation* PrevMessageGlobalTheme() const noexcept { return FPrevMessageGlobalTheme; }
  TkvPresentation* PrevPresentation() const noexcept { return FPrevPresentation; }
  TkvPresentation* ScreenGlobalTheme() const noexcept { return FScreenGlobalTheme; }
  TkvSlideElement* PrevDefaultElement() const noexcept { return FPrevDefaultElement; }
  TkvSlideElement* PrevSongElement() const noexcept { return FPrevSongElement; }
  TkvSlideElement* PrevCopyrightElement() const noexcept { return FPrevCopyrightElement; }
  TkvSlideElement* PrevScriptureElement() const noexcept { return FPrevScriptureElement; }
  TkvSlideElement* PrevNextItemElement() const noexcept { return FPrevNextItemElement; }
  TkvSlideElement* PrevClockElement() const noexcept { return FPrevClockElement; }
  TkvSlideElement* PrevSIElement() const noexcept { return FPrevSIElement; }
  TkvSlideElement* PrevNurseryAlertElement() const noexcept { return FPrevNurseryAlertElement; }
  TkvSlideElement* PrevMessageAlertElement() const noexcept { return FPrevMessageAlertElement; }
  TkvSlideElement* ScreenNextItemElement() const noexcept { return FScreenNextItemElement; }
  TkvSlideElement* ScreenSongElement() const noexcept { return FScreenSongElement; }
  TFrame_LiveOutput* FramePreviewOutput() const noexcept { return FFramePreviewOutput; }
  TForm_LiveOutput* FormOutput() const noexcept { return FFormOutput; }
  TkvMessageAlerts* MessageAlerts() const noexcept { return FMessageAlerts.get(); }
  bool LiveLogoEnabled() const noexcept { return FLiveLogoEnabled; }
  int32_t TargetWidth() const noexcept { return FTargetWidth; }
  int32_t TargetHeight() const noexcept { return FTargetHeight; }
  bool AlphaSideBySide() const noexcept { return FAlphaSideBySide; }
  void SetAlphaSideBySide(bool Value) noexcept { FAlphaSideBySide = Value; }

  // The element path: the value written into each existing element (preview, then screen)
  // under the locks of the presentations that own them; the preview element's answer (false
  // when it is nil).
  bool SetElementStyleValue(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, const String& Section,
                            const String& FieldName, TkvFieldType FieldType, const Variant& Value);
  // Section "Text_Style_" + StyleNo.
  bool SetElementTextStyleValue(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, int32_t StyleNo,
                                const String& FieldName, TkvFieldType FieldType, const Variant& Value);
  // "Font_Size" of TargetStyle := "Font_Size" of SourceStyle times "Font_Relative_Size" of
  // TargetStyle, read from the preview element, written through the element path.
  void UpdateRelativeFontSize(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, int32_t SourceStyle,
                              int32_t TargetStyle);
  // Changed and InvalidateTextStyles of an existing element.
  static void RefreshElement(TkvSlideElement* Element);

  // The preview's renderer locked once however deeply nested; the outermost call answers the
  // renderer's lock-output flag as it was (nested calls false) and sets it, the outermost
  // unlock restores it.
  bool LockPreviewOutput();
  void UnLockPreviewOutput(bool SavedLockOutput);
  int64_t LockPreviewOutputCount() const noexcept { return FLockPreviewOutputCount.load(); }

  // The page loaders: each first enables its page with the output.
  void LoadOutputPage();
  void LoadSongPage();
  void LoadScripturePage();
  void LoadPresentationPage();
  void LoadTransitionPage();
  void LoadAlertsPage();

  // Page selection.
  void Button_Select(TObject* Sender);
  void TabControl_MainChange(TObject* Sender);

  // --- the General (output) page (LMframe.Options.FMX.Output.cpp) ---
  TkvCheckBox* CheckBox_AltOutEnabled = nullptr;
  TkvCheckBox* CheckBox_FoldBackEnabled = nullptr;
  TLayout* Layout_OutputMonitorInner = nullptr;
  TkvComboBox* ComboBox_SelectMonitor = nullptr;
  TkvComboBox* ComboBox_AlphaChannel = nullptr;
  TLayout* LayoutGrid_OutputFormat = nullptr;
  TkvComboBox* ComboBox_NewTekOutputFormat = nullptr;
  TLayout* Layout_CustomPosition = nullptr;
  TkvSpinBox* SpinEdit_CustomLeft = nullptr;
  TkvSpinBox* SpinEdit_CustomTop = nullptr;
  TkvSpinBox* SpinEdit_CustomWidth = nullptr;
  TkvSpinBox* SpinEdit_CustomHeight = nullptr;
  TkvButton* Button_MonitorSetup = nullptr;
  TLayout* Layout_CardScreenMargins = nullptr;
  TkvSpinBox* SpinEdit_MarginLeft = nullptr;
  TkvSpinBox* SpinEdit_MarginRight = nullptr;
  TkvSpinBox* SpinEdit_MarginTop = nullptr;
  TkvSpinBox* SpinEdit_MarginBottom = nullptr;
  TkvButton* ButtonDefaultFont = nullptr;
  TkvCheckBox* CheckBox_LogoEnabled = nullptr;

  void CheckBox_AltOutEnabledChange(TObject* Sender);
  void CheckBox_FoldBackEnabledChange(TObject* Sender);
  void ComboBox_SelectMonitorChange(TObject* Sender);
  void ComboBox_AlphaChannelChange(TObject* Sender);
  // Posts ApplyNewTekFormat, which runs from the message loop once the list has closed.
  void ComboBox_NewTekOutputFormatChange(TObject* Sender);
  void SpinEdit_CustomChange(TObject* Sender);
  void SpinEdit_MarginChange(TObject* Sender);
  void Button_MonitorSetupClick(TObject* Sender);
  void ButtonDefaultFontSelect(TObject* Sender);
  void CheckBox_LogoEnabledChange(TObject* Sender);

  void ApplyNewTekFormat();
  // The display chosen by an output-monitor number stored in section Prefix + "_Output_Monitor"
  // under KeyPrefix ("_" added unless it ends in one) through the window path: the number,
  // the display's primary flag and its device id.
  void WriteMonitorSettings(const String& Prefix, const String& KeyPrefix, int32_t MonitorNumber);
  // The alpha list carries "Custom Position" exactly while the monitor list shows it.
  void SyncAlphaCustomItem();
  // The texts sized relative to the default font follow it; the elements that show it repaint.
  void DefaultFontChanged();
  // Positions of the monitor list's last two items and of the alpha list's custom item (-1
  // when it has none).
  int32_t CustomIdx() const noexcept { return int32_t(FCustomIdx); }
  int32_t NewTekIdx() const noexcept { return int32_t(FNewTekIdx); }
  int32_t AlphaCustomIdx() const noexcept { return FAlphaCustomIdx; }
  // The real output's copy of the default font's element while the live preview runs.
  TkvSlideElement* ScreenDefaultElement() const noexcept { return FScreenDefaultElement; }

  // --- the Song page (LMframe.Options.FMX.Song.cpp) ---

  // --- the Scripture page (LMframe.Options.FMX.Scripture.cpp) ---

  // --- the Presentations and Transitions pages (LMframe.Options.FMX.Transitions.cpp) ---

  // --- the Alerts and Clocks page (LMframe.Options.FMX.Alerts.cpp) ---

 protected:
  void Loaded() override;
  // The preview frame or the real output window going first takes its copies with it.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Construct(TkvOptionsType aFrameOptionsType);
  void MakeCards();
  void HideForKind();
  void RunPageLoaders();
  // A copy of Source in the theme list of Presentation (in place of Replaced when that is in
  // the list), forced to its styles, its sample texts filled and Presentation re-linked to
  // its themes.
  static TkvPresentation* CopyThemeInto(TkvPresentation* Presentation, TkvPresentation* Source,
                                        TkvPresentation* Replaced);
  // The show controller whose presentation list holds P (nil when none).
  static TkvShowController* ControllerOf(TkvPresentation* P);
  static void LockPresentation(TkvPresentation* P);
  static void UnLockPresentation(TkvPresentation* P);
  TkvShowController* PreviewMain() const;
  TkvShowController* PreviewNursery() const;
  TkvShowController* PreviewMessage() const;
  TkvShowController* OutputController(int32_t Layer) const;
  void FindScreenElements();
  void ClearScreenFields();
  void ClearPreviewFields();
  // The sample slide of the current context (preview table).
  TkvSlide* PickSampleSlide();

  bool FInitialState = false;
  TkvOptionsType FOptionType = fotLive;
  String FOptionPrefix;
  String FOutputMonitorPrefix;
  TkvGoLiveState FTransitionGoLiveState = lsSlide;
  std::array<TFrame_OptionsTransition*, 4> FLiveTranFrames{};
  bool FTran2 = false;
  bool FOutputEnabled = false;
  bool FLiveLogoEnabled = false;
  uint32_t FCustomIdx = 0;
  uint32_t FNewTekIdx = 0;
  int32_t FAlphaCustomIdx = -1;
  std::unique_ptr<TkvMessageAlerts> FMessageAlerts;
  bool FPreviewLiveOutput = false;
  TFrame_LiveOutput* FFramePreviewOutput = nullptr;
  TForm_LiveOutput* FFormOutput = nullptr;
  TkvPresentation* FMainGlobalTheme = nullptr;
  TkvPresentation* FMainNurseryTheme = nullptr;
  TkvPresentation* FMainMessageTheme = nullptr;
  TkvPresentation* FPrevNurseryPresentation = nullptr;
  TkvPresentation* FPrevNurseryGlobalTheme = nullptr;
  TkvSlideElement* FPrevNurseryAlertElement = nullptr;
  TkvPresentation* FPrevMessagePresentation = nullptr;
  TkvPresentation* FPrevMessageGlobalTheme = nullptr;
  TkvSlideElement* FPrevMessageAlertElement = nullptr;
  TkvPresentation* FPrevPresentation = nullptr;
  TkvPresentation* FPrevGlobalTheme = nullptr;
  TkvSlide* FPrevThemeSlide = nullptr;
  TkvSlideElement* FPrevDefaultElement = nullptr;
  TkvSlideElement* FPrevSongElement = nullptr;
  TkvSlideElement* FPrevCopyrightElement = nullptr;
  TkvSlideElement* FPrevScriptureElement = nullptr;
  TkvSlideElement* FPrevTitleElement = nullptr;
  TkvSlideElement* FPrevSubTitleElement = nullptr;
  TkvSlideElement* FPrevPresentationElement = nullptr;
  TkvSlideElement* FPrevTargetElement = nullptr;
  TkvSlideElement* FPrevNextItemElement = nullptr;
  TkvSlideElement* FPrevClockElement = nullptr;
  TkvSlideElement* FPrevSIElement = nullptr;
  bool FAlphaSideBySide = false;
  int32_t FTargetHeight = 0;
  int32_t FTargetWidth = 0;
  Ref<IkvMsgHandle> FMsgHandle;
  TkvSlide* FScreenThemeSlide = nullptr;
  TkvPresentation* FScreenNurseryPresentation = nullptr;
  TkvPresentation* FScreenMessagePresentation = nullptr;
  TkvPresentation* FScreenPresentation = nullptr;
  TkvPresentation* FScreenGlobalTheme = nullptr;
  TkvPresentation* FScreenNurseryGlobalTheme = nullptr;
  TkvPresentation* FScreenMessageGlobalTheme = nullptr;
  TkvSlideElement* FScreenDefaultElement = nullptr;
  TkvSlideElement* FScreenSongElement = nullptr;
  TkvSlideElement* FScreenScriptureElement = nullptr;
  TkvSlideElement* FScreenTitleElement = nullptr;
  TkvSlideElement* FScreenSubTitleElement = nullptr;
  TkvSlideElement* FScreenPresentationElement = nullptr;
  TkvSlideElement* FScreenCopyrightElement = nullptr;
  TkvSlideElement* FScreenNurseryAlertElement = nullptr;
  TkvSlideElement* FScreenMessageAlertElement = nullptr;
  TkvSlideElement* FScreenNextItemElement = nullptr;
  TkvSlideElement* FScreenClockElement = nullptr;
  TkvSlideElement* FScreenSIElement = nullptr;
  TkvPresentation* FScreenBlackSav = nullptr;
  TkvPresentation* FScreenLogoSav = nullptr;
  std::atomic<int64_t> FLockPreviewOutputCount{0};

  // The sample slide picked last, and whether the alerts tab was the one reloaded.
  TkvSlide* FPreviewSlide = nullptr;
  bool FAlertsTabShown = false;

  // --- State of the General (output) page ---
  // The monitor, alpha and format lists, filled once at creation.
  void FillOutputLists();
  // A value written into all three pages through the open window (this page alone without
  // one); the window's batch and lock around a group of writes.
  bool SetWindowValue(const String& Group, const String& Section, const String& Key, TkvFieldType FieldType,
                      const Variant& Value);
  void WindowBeginUpdate();
  void WindowEndUpdate();
  void WindowLockPresentations();
  void WindowUnLockPresentations();
  // Lives as long as the page: a posted format change finds the page gone without it.
  std::shared_ptr<int> FOutputPageAlive = std::make_shared<int>(0);

  // --- State of the Song page ---

  // --- State of the Scripture page ---

  // --- State of the Presentations and Transitions pages ---

  // --- State of the Alerts and Clocks page ---
};

// Registers TFrame_Options and the classes its form uses, once.
void RegisterLMframeOptionsClasses();
