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

  // --- the Song page (LMframe.Options.FMX.Song.cpp) ---

  // --- the Scripture page (LMframe.Options.FMX.Scripture.cpp) ---

  // --- the Presentations and Transitions pages (LMframe.Options.FMX.Transitions.cpp) ---
  // (The classes named with "class" here are declared by this use, in the global namespace.)
  class TkvButton* Button_PresentationTitleFont = nullptr;
  TkvButton* Button_PresentationContentFont = nullptr;
  TkvButton* Button_PresentationSubTitleFont = nullptr;
  // The classes the two pages' form parts use, registered once.
  static void RegisterPresentationAndTransitionClasses();
  // The font popup for the preview and screen element of the button's row.
  void Button_PresentationTitleFontSelect(TObject* Sender);
  void Button_PresentationSubTitleFontSelect(TObject* Sender);
  void Button_PresentationContentFontSelect(TObject* Sender);
  // The first paint of the card (once its labels have their sizes) lines the font buttons
  // up on the right-most left edge of the three.
  void Frame_PresentationsLayout_MainPrepareForPaint(TObject* Sender);
  // Text styles 303 to 309 of the content elements (preview, and screen when there is one)
  // take copies of the preview content element's style 302.
  void ContentFontChanged(TObject* Sender);
  // A type button (its Tag: 0 slide, 1 black, 2 clear, 3 logo).
  void Button_TranTypeSelect(TObject* Sender);
  // The editor of type Index shown (made on first use) over the preview's theme slide and
  // the screen's.
  void SelectTransitionType(int32_t Index);
  // An editor asked for a sample: the running one ends, the shown type's plays.
  void TransitionPreviewRequested(TObject* Sender);
  // Plays State on the main show controller of Win (nothing without a current slide of a
  // current presentation and a renderer); Timer ends it after the transition's duration
  // and 750 ms.
  void PreviewTransition(TkvGoLiveState State, class TkvPresentationWin* Win, TkvPresentation* Theme, TTimer* Timer);
  // A running sample ends: its go-live is aborted and black, logo and clear are lifted.
  void ResetTransitionPreview();
  void Timer_TransitionResetTimer(TObject* Sender);
  TFrame_OptionsTransition* TransitionFrame(int32_t Index) const {
    return Index >= 0 && Index < 4 ? FLiveTranFrames[size_t(Index)] : nullptr;
  }
  TkvGoLiveState TransitionGoLiveState() const noexcept { return FTransitionGoLiveState; }
  bool Tran2() const noexcept { return FTran2; }
  TkvSlide* PrevThemeSlide() const noexcept { return FPrevThemeSlide; }
  TkvSlide* ScreenThemeSlide() const noexcept { return FScreenThemeSlide; }
  TkvSlideElement* PrevTitleElement() const noexcept { return FPrevTitleElement; }
  TkvSlideElement* PrevSubTitleElement() const noexcept { return FPrevSubTitleElement; }
  TkvSlideElement* PrevPresentationElement() const noexcept { return FPrevPresentationElement; }
  TkvSlideElement* ScreenPresentationElement() const noexcept { return FScreenPresentationElement; }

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

  // --- State of the Song page ---

  // --- State of the Scripture page ---

  // --- State of the Presentations and Transitions pages ---
  // The presentation window a sample plays on: the real output's while the live preview
  // runs, else the preview's.
  TkvPresentationWin* TransitionSampleWin() const;
  // The font popup at Button for the two elements with a text style of theirs.
  void PopupPresentationFont(TkvButton* Button, TkvSlideElement* PrevElement, TkvSlideElement* ScreenElement,
                             int32_t TextStyle, const TNotifyEvent& OnChange);
  // Every editor made so far edits the preview's theme slide and, WithScreen while the live
  // preview runs, the screen's.
  void UpdateTransitionFrames(bool WithScreen);
  bool FPresentationButtonsAligned = false;

  // --- State of the Alerts and Clocks page ---
};

// Registers TFrame_Options and the classes its form uses, once.
void RegisterLMframeOptionsClasses();
