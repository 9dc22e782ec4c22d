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
// The Song page's controls.
class TkvButton;
class TkvCheckBox;
class TkvEdit;
class TkvLabel;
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
  // The "Song Layout" card.
  TkvLabel* Label_SongFont = nullptr;
  TkvButton* Button_SongFont = nullptr;
  TkvCheckBox* CheckBox_SongShowLabels = nullptr;
  TkvButton* Button_LabelFont = nullptr;
  // The "Copyright Info" card (shown on the main output's page only).
  TkvButton* Button_CopyrightFont = nullptr;
  TkvCheckBox* CheckBox_SongCopyrightVisible = nullptr;
  TkvLabel* Label_SongCopyrightLicenseInfo = nullptr;
  TkvEdit* Edit_CopyrightInfo = nullptr;
  TkvCheckBox* CheckBox_CopyrightFirstSlideOnly = nullptr;

  void Button_SongFontSelect(TObject* Sender);
  void CheckBox_SongShowLabelsChange(TObject* Sender);
  void Button_LabelFontSelect(TObject* Sender);
  void CheckBox_SongCopyrightVisibleChange(TObject* Sender);
  void Button_CopyrightFontSelect(TObject* Sender);
  void Edit_CopyrightInfoChangeTracking(TObject* Sender);
  void CheckBox_CopyrightFirstSlideOnlyChange(TObject* Sender);
  // The first paint of each card lines up its buttons (and the licence edit).
  void Frame_SongLayoutsLayout_ContentsPrepareForPaint(TObject* Sender);
  void Frame_SongCopyrightLayout_ContentsPrepareForPaint(TObject* Sender);
  // The font popup's change handlers: the label keeps its size relative to the lyrics; a
  // copyright font edit goes to every page through the options window.
  void SongFontChanged(TObject* Sender);
  void CopyrightFontEdited(TObject* Sender);

  // What the options window runs on all three pages, so that every output prints the same
  // copyright block. Each does nothing on a page whose theme has no copyright element.
  // The copyright elements hidden (undo-aware) or shown, then placed again and the page
  // reloaded.
  void CopyrightVisibleChanged(bool IsVisible);
  // Element's visibility and copyright styles copied into this page's copyright elements
  // (unless Element is this page's own preview element), then the band placed at the bottom
  // of the slide: twice the font size high, at most 0.3 (the size cut to 0.15); 0 when
  // hidden.
  void CopyrightFontChanged(TkvSlideElement* Element);
  void UpdateCopyrightInfoText(const String& Value);
  void CopyrightFirstSlideOnlyChanged(bool Value);
  // The sample copyright text of the preview (and of the real output while the live preview
  // runs) filled again from the copyright element's licence number.
  void UpdateCopyrightInfo();
  TkvSlideElement* ScreenCopyrightElement() const noexcept { return FScreenCopyrightElement; }

  // --- the Scripture page (LMframe.Options.FMX.Scripture.cpp) ---
  // Its controls (the class names elaborated, so that the block needs no declarations above).
  class TkvCheckBox* CheckBox_ScriptureEnabled = nullptr;
  class TkvButton* Button_ScriptureFont = nullptr;
  class TkvCheckBox* CheckBox_ScriptureShowVesreNumbers = nullptr;
  class TkvButton* Button_ScriptureVerseFont = nullptr;
  class TkvCheckBox* CheckBox_ScriptureShowReference = nullptr;
  class TkvButton* Button_ScriptureReferenceFont = nullptr;
  class TkvStyledLayout* Layout_ScriptureShowReferenceOptions = nullptr;
  class TkvComboBox* ComboBox_ScriptureRefLocation = nullptr;
  class TkvCheckBox* CheckBox_ScriptureShowCompletePassage = nullptr;
  class TkvCheckBox* CheckBox_ScriptureOnlyShowReference = nullptr;
  class TkvCheckBox* CheckBox_ScriptureReferenceSpace = nullptr;
  class TkvCheckBox* CheckBox_ScriptureAbbreviateBookNames = nullptr;
  class TkvCheckBox* CheckBox_ScriptureRefIndent = nullptr;
  class TkvSpinBox* SpinEdit_ScriptureMinFontSize = nullptr;
  class TkvCheckBox* CheckBox_ScriptureBreakOnNewVerse = nullptr;
  class TkvCheckBox* CheckBox_ScriptureFlow = nullptr;
  // The page's controls found in the form and their events set (from Loaded).
  void ScripturePageLoaded();
  // The classes the page's form part uses, registered (from RegisterLMframeOptionsClasses).
  static void RegisterScripturePageClasses();
  // Rebuilds the two-verse sample passage on the "SCRIPTURE" slide from this page's settings:
  // in the preview while this page and its Scripture tab show, on the real output while the
  // live preview runs.
  void CreateScripturePreview();
  // The scripture fonts changed: the reference and verse-number sizes follow the text's.
  void ScriptureFontChanged(TObject* Sender);
  void CheckBox_ScriptureEnabledChange(TObject* Sender);
  void Button_ScriptureFontSelect(TObject* Sender);
  void CheckBox_ScriptureShowVesreNumbersChange(TObject* Sender);
  void Button_ScriptureVerseFontSelect(TObject* Sender);
  void CheckBox_ScriptureShowReferenceChange(TObject* Sender);
  void Button_ScriptureReferenceFontSelect(TObject* Sender);
  void ComboBox_ScriptureRefLocationChange(TObject* Sender);
  void CheckBox_ScriptureShowCompletePassageChange(TObject* Sender);
  void CheckBox_ScriptureRefIndentChange(TObject* Sender);
  void CheckBox_ScriptureAbbreviateBookNamesChange(TObject* Sender);
  void CheckBox_ScriptureReferenceSpaceChange(TObject* Sender);
  void CheckBox_ScriptureOnlyShowReferenceChange(TObject* Sender);
  void CheckBox_ScriptureBreakOnNewVerseChange(TObject* Sender);
  void CheckBox_ScriptureFlowChange(TObject* Sender);
  // Writes only a box text that is an integer once trimmed.
  void SpinEdit_ScriptureMinFontSizeChange(TObject* Sender);
  // The first paint of the layout card lines up the font buttons and the location list.
  void Frame_ScriptureLayoutLayout_MainPrepareForPaint(TObject* Sender);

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
  // Controls of the five cards (the classes named where they are first used).
  class TkvCheckBox* CheckBox_MessageEnabled = nullptr;
  class TkvButton* Button_MessageFont = nullptr;
  TLayout* Layout_MessageAlertInner = nullptr;
  class TkvColorCombo* ColorCombo_MessageBKColor = nullptr;
  class TkvTrackBar* TrackBar_MessageOpacity = nullptr;
  class TkvSpinBox* SpinEdit_MessageOpacity = nullptr;
  class TkvComboBox* ComboBox_MessageLocation = nullptr;
  TkvTrackBar* TrackBar_MessageScrollSpeed = nullptr;
  TkvCheckBox* CheckBox_NurseryEnabled = nullptr;
  TkvButton* Button_NurseryFont = nullptr;
  TLayout* Layout_NurseryInner = nullptr;
  TkvColorCombo* ColorCombo_NurseryBKColor = nullptr;
  TkvTrackBar* TrackBar_NurseryOpacity = nullptr;
  TkvSpinBox* SpinEdit_NurseryOpacity = nullptr;
  TkvComboBox* ComboBox_NurseryLocation = nullptr;
  TkvCheckBox* CheckBox_NurseryAutoRemove = nullptr;
  class TkvTimeEdit* TimeEdit_NurseryRemoveAfter = nullptr;
  TkvCheckBox* CheckBox_NextItemEnabled = nullptr;
  TkvButton* Button_NextItemFont = nullptr;
  TLayout* Layout_NextItemBKColor = nullptr;
  TkvColorCombo* ColorCombo_NextItemBKColor = nullptr;
  TLayout* Layout_NextItemTwoLines = nullptr;
  TkvCheckBox* CheckBox_NextItemTwoLines = nullptr;
  TkvCheckBox* CheckBox_ClockEnabled = nullptr;
  TkvButton* Button_ClockFont = nullptr;
  TLayout* Layout_ClockInner = nullptr;
  TkvColorCombo* ColorCombo_ClockBKColor = nullptr;
  TkvComboBox* ComboBox_ClockLocation = nullptr;
  TkvTrackBar* TrackBar_ClockOpacity = nullptr;
  TkvSpinBox* SpinEdit_ClockOpacity = nullptr;
  TkvComboBox* ComboBox_ClockFormat = nullptr;
  class TkvEdit* Edit_ClockCustomFormat = nullptr;
  TkvCheckBox* CheckBox_ServiceIntervalEnabled = nullptr;
  TkvButton* Button_ServiceIntervalFont = nullptr;
  TLayout* Layout_ServiceIntervalInner = nullptr;
  TkvColorCombo* ColorCombo_ServiceIntervalBKColor = nullptr;
  TkvTrackBar* TrackBar_ServiceIntervalOpacity = nullptr;
  TkvSpinBox* SpinEdit_ServiceIntervalOpacity = nullptr;
  TkvComboBox* ComboBox_ServiceIntervalLocation = nullptr;
  TkvComboBox* ComboBox_ServiceIntervalFormat = nullptr;
  TkvCheckBox* CheckBox_ServiceIntervalAllowOverrun = nullptr;
  // The card contents whose first paint lines up the card's controls.
  class TkvStyledLayout* Layout_CardMessageAlert = nullptr;
  TkvStyledLayout* Layout_CardNurseryAlert = nullptr;
  TkvStyledLayout* Layout_CardNextItem = nullptr;
  TkvStyledLayout* Layout_CardClock = nullptr;
  TkvStyledLayout* Layout_CardServiceInterval = nullptr;

  // The items of the four location lists and the two format lists (the format lists again on
  // each Init).
  void LoadClockFormats();

  void CheckBox_MessageEnabledChange(TObject* Sender);
  void Button_MessageFontSelect(TObject* Sender);
  void ColorCombo_MessageBKColorPopup(TObject* Sender);
  void TrackBar_MessageOpacityChange(TObject* Sender);
  void SpinEdit_MessageOpacityChange(TObject* Sender);
  void ComboBox_MessageLocationChange(TObject* Sender);
  void TrackBar_MessageScrollSpeedChange(TObject* Sender);
  void CheckBox_NurseryEnabledChange(TObject* Sender);
  void Button_NurseryFontSelect(TObject* Sender);
  void ColorCombo_NurseryBKColorPopup(TObject* Sender);
  void TrackBar_NurseryOpacityChange(TObject* Sender);
  void SpinEdit_NurseryOpacityChange(TObject* Sender);
  void ComboBox_NurseryLocationChange(TObject* Sender);
  void CheckBox_NurseryAutoRemoveChange(TObject* Sender);
  void TimeEdit_NurseryRemoveAfterChange(TObject* Sender);
  void CheckBox_NextItemEnabledChange(TObject* Sender);
  void Button_NextItemFontSelect(TObject* Sender);
  void ColorCombo_NextItemBKColorPopup(TObject* Sender);
  void CheckBox_NextItemTwoLinesChange(TObject* Sender);
  void CheckBox_ClockEnabledChange(TObject* Sender);
  void Button_ClockFontSelect(TObject* Sender);
  void ColorCombo_ClockBKColorClick(TObject* Sender);
  void TrackBar_ClockOpacityChange(TObject* Sender);
  void SpinEdit_ClockOpacityChange(TObject* Sender);
  void ComboBox_ClockLocationChange(TObject* Sender);
  void ComboBox_ClockFormatChange(TObject* Sender);
  void Edit_ClockCustomFormatChangeTracking(TObject* Sender);
  void CheckBox_ServiceIntervalEnabledChange(TObject* Sender);
  void Button_ServiceIntervalFontSelect(TObject* Sender);
  void ColorCombo_ServiceIntervalBKColorPopup(TObject* Sender);
  void TrackBar_ServiceIntervalOpacityChange(TObject* Sender);
  void SpinEdit_ServiceIntervalOpacityChange(TObject* Sender);
  void ComboBox_ServiceIntervalLocationChange(TObject* Sender);
  void ComboBox_ServiceIntervalFormatChange(TObject* Sender);
  void CheckBox_ServiceIntervalAllowOverrunChange(TObject* Sender);
  // The first paint of a card lines up the left edges of its controls.
  void Frame_MessageAlertLayout_MainPrepareForPaint(TObject* Sender);
  void Frame_NurseryAlertLayout_MainPrepareForPaint(TObject* Sender);
  void Frame_NextItemLayout_MainPrepareForPaint(TObject* Sender);
  void Frame_ClockLayout_MainPrepareForPaint(TObject* Sender);
  void Frame_ServiceIntervalLayout_MainPrepareForPaint(TObject* Sender);
  // A layer's font edited: its text style's size kept at 0.25 of the output height at most
  // (the next item also placed as a band at the bottom of the slide).
  void MessageFontChanged(TObject* Sender);
  void NurseryFontChanged(TObject* Sender);
  void NextItemFontChanged(TObject* Sender);
  void ClockFontChanged(TObject* Sender);
  void ServiceIntervalFontChanged(TObject* Sender);
  // A background colour picked for a layer (0: none).
  void MessageColorSelected(TObject* Sender, int32_t id, TAlphaColor Color);
  void NurseryColorSelected(TObject* Sender, int32_t id, TAlphaColor Color);
  void NextItemColorSelected(TObject* Sender, int32_t id, TAlphaColor Color);
  void ClockColorSelected(TObject* Sender, int32_t id, TAlphaColor Color);
  void ServiceIntervalColorSelected(TObject* Sender, int32_t id, TAlphaColor Color);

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
  // The presentations that own a preview element and its screen copy (either may be nil),
  // locked preview first for a scope, unlocked in the reverse order.
  class TOwnersLock {
   public:
    TOwnersLock(TkvSlideElement* Prev, TkvSlideElement* Screen);
    ~TOwnersLock();
    TOwnersLock(const TOwnersLock&) = delete;
    TOwnersLock& operator=(const TOwnersLock&) = delete;

   private:
    TkvPresentation* FPrev;
    TkvPresentation* FScreen;
  };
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
  // The cards' first paint has lined up their controls.
  bool FSongLayoutsAligned = false;
  bool FSongCopyrightAligned = false;

  // --- State of the Scripture page ---
  // The sample passage built from theme T into the sample presentation S (nothing without
  // either, or without S's scripture element).
  void BuildScriptureSample(TkvPresentation* T, TkvPresentation* S);
  // Whether CheckBox_ScriptureEnabled shows on this page (up to the scripture scroll box).
  bool ScriptureEnabledBoxShown() const;
  // "One_Verse_Per_Slide" of the main page's theme copy (the options window's), else of this
  // page's.
  bool ScriptureOneVersePerSlide();
  bool FScriptureEdgesAligned = false;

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
  void WriteAlertOpacity(TkvSlideElement* Prev, TkvSlideElement* Screen, float Value);
  // Whether a card's first paint has lined up its controls: message, nursery, next item,
  // clock, service interval.
  std::array<bool, 5> FAlertsCardAligned{};
  // The page's writes: the hidden flag, a position and a background colour of the preview
  // element and the screen one (when there is one), and a theme value of two theme copies,
  // each under the locks of the presentations that own them.
  void SetAlertElementHidden(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, bool Value);
  void SetAlertElementPosition(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, float Y, float Height);
  void SetAlertElementColor(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, TAlphaColor Color);
  void SetAlertThemeValue(TkvPresentation* aPrevTheme, TkvPresentation* aScreenTheme, const String& Section,
                          const String& FieldName, TkvFieldType FieldType, const Variant& Value);
  // The enable box of an element layer: the hidden flag, then the layer's font handler, then
  // the reload.
  void AlertElementEnabledChange(TkvCheckBox* Box, TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                 void (TFrame_Options::*FontChanged)(TObject*));
  // The font popup for a layer's elements and text style.
  void AlertFontSelect(TControl* Button, TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                       int32_t TextStyle, bool HorzAlign, void (TFrame_Options::*FontChanged)(TObject*));
  // The colour picker under a layer's combo.
  void AlertColorPopup(TkvColorCombo* Combo, void (TFrame_Options::*Selected)(TObject*, int32_t, TAlphaColor));
  // Text style TextStyle's "Font_Size" at most 0.25 (written when larger); the size kept.
  double CapAlertFontSize(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, int32_t TextStyle);
};

// Registers TFrame_Options and the classes its form uses, once.
void RegisterLMframeOptionsClasses();
