// TFrame_Options: the Scripture page (scripture support, the text, verse-number and reference
// fonts, where and how the reference shows, the flow over several slides) and the two-verse
// sample passage it rebuilds on the preview's "SCRIPTURE" slide after every change.
#include "LMframe.Options.FMX.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.AdvEditTextBuilder.h"
#include "KV.DPIHelper.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.ScriptureFlow.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

// The sample passage; the spaces written \u00A0 are no-break spaces.
constexpr TResStringRec SScriptureSampleVerseNo1{u"SScriptureSampleVerseNo1", u"1\u00A0"};
// The no-break space at the end separates this verse from the number of the second, which follows
// in the same paragraph.
constexpr TResStringRec SScriptureSampleVerse1{u"SScriptureSampleVerse1",
                                               u"In the beginning God created the heaven and the earth.\u00A0"};
// The no-break space keeps the number on the same line as the first word of its verse.
constexpr TResStringRec SScriptureSampleVerseNo2{u"SScriptureSampleVerseNo2", u"2\u00A0"};
constexpr TResStringRec SScriptureSampleVerse2{
    u"SScriptureSampleVerse2",
    u"And the earth was without form, and void; and darkness was upon the face of the deep. And the Spirit of "
    u"God moved upon the face of the waters."};
constexpr TResStringRec SScriptureRefBeforeEachSlide{u"SScriptureRefBeforeEachSlide", u"Before Each Slide"};
constexpr TResStringRec SScriptureRefAfterEachSlide{u"SScriptureRefAfterEachSlide", u"After Each Slide"};
constexpr TResStringRec SScriptureRefAfterEachPassage{u"SScriptureRefAfterEachPassage", u"After Each Passage"};

// The text styles of the scripture element: text, reference, verse numbers.
constexpr int32_t cScriptureTextStyle = 201;
// A style number serves twice: as the template style of a run in the sample, and, through
// TextStyleSection, as the name of the section that holds its properties.
constexpr int32_t cReferenceTextStyle = 202;
constexpr int32_t cVerseNoTextStyle = 203;
// "Left_Margin"/"Right_Margin" and "Top_Margin"/"Bottom_Margin" of the reference when checked.
constexpr double cReferenceMargin = 0.06;

// Looked up in the theme's "P" group, where this page keeps its profile settings.
constexpr const char16_t* cScriptureSection = u"Scripture_Attributes";

template <typename T>
T* Find(TComponent* Owner, const String& Name) {
  // Gives null both for a missing component and for one of another type, which is why the page
  // tests each control before using it.
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

bool SettingBool(TkvPresentation* Theme, const String& Group, const String& Section, const String& Key, bool Default) {
  // A missing theme or section yields Default, so the page can load from a theme that has never
  // stored the setting. The integer and number readers below follow the same rule.
  const TkvPropertySet* Set = Theme ? Theme->GetGlobalStylePropertySet(Group, Section) : nullptr;
  return Set ? ReadSettingBool(*Set, Key, Default) : Default;
}

int32_t SettingInt(TkvPresentation* Theme, const String& Group, const String& Section, const String& Key,
                   int32_t Default) {
  const TkvPropertySet* Set = Theme ? Theme->GetGlobalStylePropertySet(Group, Section) : nullptr;
  return Set ? ReadSettingInt(*Set, Key, Default) : Default;
}

double SettingFloat(TkvPresentation* Theme, const String& Group, const String& Section, const String& Key,
                    double Default) {
  const TkvPropertySet* Set = Theme ? Theme->GetGlobalStylePropertySet(Group, Section) : nullptr;
  return Set ? ReadSettingFloat(*Set, Key, Default) : Default;
}

// For example, 202 becomes "Text_Style_202".
String TextStyleSection(int32_t StyleNo) { return u"Text_Style_" + IntToStr(StyleNo); }

double ElementNumber(TkvSlideElement* E, int32_t StyleNo, const String& Key) {
  if (!E) return 0;
  const Variant V = E->GetStylePropertyValue(TextStyleSection(StyleNo), Key);
  // A value that is absent or not a number reads as 0, so the margin boxes that test for more than
  // 0 show as unchecked.
  return VarIsNumeric(V) ? V.AsDouble() : 0;
}

bool ElementFlag(TkvSlideElement* E, int32_t StyleNo, const String& Key) {
  if (!E) return false;
  const Variant V = E->GetStylePropertyValue(TextStyleSection(StyleNo), Key);
  // A stored value may not convert to a boolean; it then counts as false instead of stopping the
  // page load.
  try {
    return !VarIsEmpty(V) && !VarIsNull(V) && V.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

// The sample passage's reference, made as a passage's slides make theirs: "Genesis 1:1-2 (KJV)",
// "GEN 1:1 (KJV)".
String SampleReference(bool Abbreviate, bool OneVerse) {
  TkvScriptureGroup Group;
  Group.Translation = u"KJV";
  Group.BookName = u"Genesis";
  Group.AbbrevName = u"GEN";
  Group.ChapterNo = 1;
  Group.VerseNo = 1;
  Group.ThruVerse = 2;
  // The group spans verses 1 to 2 in both cases; the range passed here narrows the reference to
  // verse 1 for a single-verse sample. The last argument asks for the full book name, hence the
  // negation.
  return ScriptureGroupReference(Group, 1, OneVerse ? 1 : 2, !Abbreviate);
}

// The scope of a presentation's write locks (TFrame_Options::LockPresentation).
template <typename TLock, typename TUnLock>
class TScopeGuard {
 public:
  // UnLock is stored before Lock runs. If Lock throws, the destructor does not run, so nothing is
  // released that was not taken.
  TScopeGuard(TLock Lock, TUnLock UnLock) : FUnLock(UnLock) { Lock(); }
  ~TScopeGuard() { FUnLock(); }
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

 private:
  TUnLock FUnLock;
};

}  // namespace

// --- Controls -----------------------------------------------------------------------------------

void TFrame_Options::RegisterScripturePageClasses() {
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterKVSpinBoxClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
}

void TFrame_Options::ScripturePageLoaded() {
  // Controls are found by name at run time, so the strings must match the component names exactly,
  // including the odd spelling in "CheckBox_ScriptureShowVesreNumbers". A name that does not match
  // leaves a null field.
  CheckBox_ScriptureEnabled = Find<TkvCheckBox>(this, u"CheckBox_ScriptureEnabled");
  Button_ScriptureFont = Find<TkvButton>(this, u"Button_ScriptureFont");
  CheckBox_ScriptureShowVesreNumbers = Find<TkvCheckBox>(this, u"CheckBox_ScriptureShowVesreNumbers");
  Button_ScriptureVerseFont = Find<TkvButton>(this, u"Button_ScriptureVerseFont");
  CheckBox_ScriptureShowReference = Find<TkvCheckBox>(this, u"CheckBox_ScriptureShowReference");
  Button_ScriptureReferenceFont = Find<TkvButton>(this, u"Button_ScriptureReferenceFont");
  Layout_ScriptureShowReferenceOptions = Find<TkvStyledLayout>(this, u"Layout_ScriptureShowReferenceOptions");
  ComboBox_ScriptureRefLocation = Find<TkvComboBox>(this, u"ComboBox_ScriptureRefLocation");
  CheckBox_ScriptureShowCompletePassage = Find<TkvCheckBox>(this, u"CheckBox_ScriptureShowCompletePassage");
  CheckBox_ScriptureOnlyShowReference = Find<TkvCheckBox>(this, u"CheckBox_ScriptureOnlyShowReference");
  CheckBox_ScriptureReferenceSpace = Find<TkvCheckBox>(this, u"CheckBox_ScriptureReferenceSpace");
  CheckBox_ScriptureAbbreviateBookNames = Find<TkvCheckBox>(this, u"CheckBox_ScriptureAbbreviateBookNames");
  CheckBox_ScriptureRefIndent = Find<TkvCheckBox>(this, u"CheckBox_ScriptureRefIndent");
  SpinEdit_ScriptureMinFontSize = Find<TkvSpinBox>(this, u"SpinEdit_ScriptureMinFontSize");
  CheckBox_ScriptureBreakOnNewVerse = Find<TkvCheckBox>(this, u"CheckBox_ScriptureBreakOnNewVerse");
  CheckBox_ScriptureFlow = Find<TkvCheckBox>(this, u"CheckBox_ScriptureFlow");

  if (ComboBox_ScriptureRefLocation) {
    TStrings* Items = ComboBox_ScriptureRefLocation->Items();
    Items->Clear();
    // The order matters: the item index is stored as "Reference_Location", so 0 is before each
    // slide, 1 after each slide and 2 after each passage.
    for (const TResStringRec* R :
         {&SScriptureRefBeforeEachSlide, &SScriptureRefAfterEachSlide, &SScriptureRefAfterEachPassage})
      Items->Add(LoadResString(*R));
    ComboBox_ScriptureRefLocation->OnChange = [this](TObject* S) { ComboBox_ScriptureRefLocationChange(S); };
  }

  // Pairs each box with its handler so that one loop can connect them all; a new check box on this
  // page needs a lookup above and a row here.
  struct TBoxEvent {
    TkvCheckBox* Box;
    void (TFrame_Options::*Handler)(TObject*);
  };
  const TBoxEvent Boxes[] = {
      {CheckBox_ScriptureEnabled, &TFrame_Options::CheckBox_ScriptureEnabledChange},
      {CheckBox_ScriptureShowVesreNumbers, &TFrame_Options::CheckBox_ScriptureShowVesreNumbersChange},
      {CheckBox_ScriptureShowReference, &TFrame_Options::CheckBox_ScriptureShowReferenceChange},
      {CheckBox_ScriptureShowCompletePassage, &TFrame_Options::CheckBox_ScriptureShowCompletePassageChange},
      {CheckBox_ScriptureOnlyShowReference, &TFrame_Options::CheckBox_ScriptureOnlyShowReferenceChange},
      {CheckBox_ScriptureReferenceSpace, &TFrame_Options::CheckBox_ScriptureReferenceSpaceChange},
      {CheckBox_ScriptureAbbreviateBookNames, &TFrame_Options::CheckBox_ScriptureAbbreviateBookNamesChange},
      {CheckBox_ScriptureRefIndent, &TFrame_Options::CheckBox_ScriptureRefIndentChange},
      {CheckBox_ScriptureBreakOnNewVerse, &TFrame_Options::CheckBox_ScriptureBreakOnNewVerseChange},
      {CheckBox_ScriptureFlow, &TFrame_Options::CheckBox_ScriptureFlowChange},
  };
  for (const TBoxEvent& B : Boxes) {
    if (!B.Box) continue;
    // Copied into a local so that the closure holds the member pointer by value. The table is gone
    // once this method returns.
    auto Handler = B.Handler;
    B.Box->OnChange = [this, Handler](TObject* S) { (this->*Handler)(S); };
  }
  if (Button_ScriptureFont) Button_ScriptureFont->OnSelect = [this](TObject* S) { Button_ScriptureFontSelect(S); };
  if (Button_ScriptureVerseFont)
    Button_ScriptureVerseFont->OnSelect = [this](TObject* S) { Button_ScriptureVerseFontSelect(S); };
  if (Button_ScriptureReferenceFont)
    Button_ScriptureReferenceFont->OnSelect = [this](TObject* S) { Button_ScriptureReferenceFontSelect(S); };
  if (SpinEdit_ScriptureMinFontSize)
    SpinEdit_ScriptureMinFontSize->OnChange = [this](TObject* S) { SpinEdit_ScriptureMinFontSizeChange(S); };
  // The edges can only be aligned once the card has been laid out, so the work waits for the
  // card's first suitable paint.
  if (auto* Card = Find<TkvStyledLayout>(this, u"Layout_CardScriptureLayout"))
    Card->OnPrepareForPaint = [this](TObject* S) { Frame_ScriptureLayoutLayout_MainPrepareForPaint(S); };
}

void TFrame_Options::Frame_ScriptureLayoutLayout_MainPrepareForPaint(TObject*) {
  // Alignment happens once; later paints leave here.
  if (FScriptureEdgesAligned) return;
  std::vector<TControl*> Controls;
  for (TControl* C : std::initializer_list<TControl*>{Button_ScriptureFont, Button_ScriptureVerseFont,
                                                      Button_ScriptureReferenceFont, ComboBox_ScriptureRefLocation})
    if (C) Controls.push_back(C);
  // Only once the card is laid out on screen: the edges are read from the painted positions.
  if (Controls.empty() || !Frame_ScriptureLayout || !Frame_ScriptureLayout->ParentedVisible()) return;
  // A control without a width yet means the layout is not finished. The flag is still unset at
  // this point, so the next paint tries again.
  for (TControl* C : Controls)
    if (!(C->Width() > 0)) return;
  // Set before the controls are moved, so that a paint caused by the alignment does not start it
  // again.
  FScriptureEdgesAligned = true;
  AlignControlEdges(Controls, std::vector<bool>(Controls.size(), false), 2, 2);
}

// --- Loading ------------------------------------------------------------------------------------

bool TFrame_Options::ScriptureEnabledBoxShown() const {
  // Walks from the box up to the page's scroll box and stops there. Anything hidden further up,
  // such as a tab that is not showing, therefore does not count as a hidden box.
  for (const TControl* C = CheckBox_ScriptureEnabled; C; C = C->ParentControl()) {
    if (!C->Visible()) return false;
    if (C == ScrollBox_Scripture) break;
  }
  // Without a box the loop does not run and the answer is false.
  return CheckBox_ScriptureEnabled != nullptr;
}

bool TFrame_Options::ScriptureOneVersePerSlide() {
  IkvFormOptions* W = ActiveOptionsForm();
  // The window's live theme is preferred over this page's own, so every page reads the same value.
  // The page's theme serves only when there is no window or it has no live theme.
  TkvPresentation* Main = W ? W->GetLiveGlobalTheme() : nullptr;
  return SettingBool(Main ? Main : FPrevGlobalTheme, u"P", cScriptureSection, u"One_Verse_Per_Slide", false);
}

void TFrame_Options::LoadScripturePage() {
  // Set before the theme test, so the page is greyed out for a disabled output even when no theme
  // is loaded.
  if (ScrollBox_Scripture) ScrollBox_Scripture->SetEnabled(FOutputEnabled);
  if (!FPrevGlobalTheme) return;
  TkvPresentation* T = FPrevGlobalTheme;
  const bool Supported = SettingBool(T, u"U", u"User_Settings", u"Scriptures_Enabled", true);
  // Controls are filled through the NoChange setters because the OnChange handlers write settings
  // and call this method again.
  if (CheckBox_ScriptureEnabled) CheckBox_ScriptureEnabled->SetCheckedNoChange(Supported);
  // With scripture support off, the card is disabled only if the box that turns support on is
  // shown. If that box is hidden, the card stays usable.
  const bool CardEnabled = FOutputEnabled && (Supported || !ScriptureEnabledBoxShown());
  if (Frame_ScriptureLayout) Frame_ScriptureLayout->SetEnabled(CardEnabled);
  if (!CardEnabled) {
    // A disabled card shows no location and no font size, and the remaining controls keep their
    // last state.
    if (ComboBox_ScriptureRefLocation) ComboBox_ScriptureRefLocation->SetItemIndexNoChange(-1);
    if (SpinEdit_ScriptureMinFontSize) SpinEdit_ScriptureMinFontSize->SetIsUndefined(true);
    return;
  }

  // The theme stores whether the numbers are hidden, so the box shows the opposite.
  const bool VerseNumbers = !ElementFlag(FPrevScriptureElement, cVerseNoTextStyle, u"Hidden");
  const bool ShowReference = SettingBool(T, u"P", cScriptureSection, u"Show_Reference", true);
  const int32_t Location = SettingInt(T, u"P", cScriptureSection, u"Reference_Location", 1);
  const bool Flow = SettingBool(T, u"P", cScriptureSection, u"Enable_Scripture_Flow", true);
  if (CheckBox_ScriptureShowVesreNumbers) CheckBox_ScriptureShowVesreNumbers->SetCheckedNoChange(VerseNumbers);
  if (CheckBox_ScriptureShowReference) CheckBox_ScriptureShowReference->SetCheckedNoChange(ShowReference);
  if (ComboBox_ScriptureRefLocation) ComboBox_ScriptureRefLocation->SetItemIndexNoChange(Location);
  if (CheckBox_ScriptureShowCompletePassage) {
    // "After Each Passage" always shows the whole passage.
    const bool CanChoose = Location != 2;
    CheckBox_ScriptureShowCompletePassage->SetEnabled(CanChoose);
    // Only the display is forced. With location 2 the box is checked and disabled, while the
    // stored "Show_Complete_Passage" stays as it was and returns when another location is chosen.
    CheckBox_ScriptureShowCompletePassage->SetCheckedNoChange(
        !CanChoose || SettingBool(T, u"P", cScriptureSection, u"Show_Complete_Passage", false));
  }
  if (CheckBox_ScriptureRefIndent)
    CheckBox_ScriptureRefIndent->SetCheckedNoChange(
        ElementNumber(FPrevScriptureElement, cReferenceTextStyle, u"Left_Margin") > 0);
  if (CheckBox_ScriptureReferenceSpace)
    CheckBox_ScriptureReferenceSpace->SetCheckedNoChange(
        ElementNumber(FPrevScriptureElement, cReferenceTextStyle, u"Top_Margin") > 0);
  if (CheckBox_ScriptureAbbreviateBookNames)
    CheckBox_ScriptureAbbreviateBookNames->SetCheckedNoChange(
        SettingBool(T, u"P", cScriptureSection, u"Abbr_Book_Names", false));
  if (CheckBox_ScriptureOnlyShowReference)
    CheckBox_ScriptureOnlyShowReference->SetCheckedNoChange(
        SettingBool(T, u"P", cScriptureSection, u"Only_Show_Reference", false));
  if (CheckBox_ScriptureBreakOnNewVerse)
    CheckBox_ScriptureBreakOnNewVerse->SetCheckedNoChange(ScriptureOneVersePerSlide());
  if (CheckBox_ScriptureFlow) CheckBox_ScriptureFlow->SetCheckedNoChange(Flow);
  if (SpinEdit_ScriptureMinFontSize) {
    // The limit is stored as a fraction and shown in whole points, so the DPI helper of the
    // preview's controller has to convert it. Without a helper the spin box is left as it is.
    const double Fraction = SettingFloat(T, u"P", u"Text_Attributes", u"Minimum_Size_Limit", 0.07);
    TkvShowController* SC = PreviewMain();
    Ref<IkvDPIHelper> DPI = SC ? SC->DPIHelper() : Ref<IkvDPIHelper>();
    if (DPI) {
      SpinEdit_ScriptureMinFontSize->SetIsUndefined(false);
      SpinEdit_ScriptureMinFontSize->SetValueNoChange(std::round(DPI->PercentToPoint(Fraction)));
    }
  }

  // The dependent controls follow the values just read, which is why handlers that change one of
  // those values call this method again.
  if (Button_ScriptureVerseFont) Button_ScriptureVerseFont->SetEnabled(VerseNumbers);
  if (Button_ScriptureReferenceFont) Button_ScriptureReferenceFont->SetEnabled(ShowReference);
  if (Layout_ScriptureShowReferenceOptions) Layout_ScriptureShowReferenceOptions->SetEnabled(ShowReference);
  if (Layout_ScriptureMinFontSize) Layout_ScriptureMinFontSize->SetEnabled(Flow);
}

// --- Writes -------------------------------------------------------------------------------------

void TFrame_Options::CheckBox_ScriptureEnabledChange(TObject*) {
  if (!CheckBox_ScriptureEnabled) return;
  const Variant Value(CheckBox_ScriptureEnabled->IsChecked());
  // A user setting: the window writes it into all three pages.
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->SetGlobalStylePropertyValue(u"U", u"User_Settings", u"Scriptures_Enabled", dtBoolean, Value);
  else
    SetGlobalStylePropertyValue(u"U", u"User_Settings", u"Scriptures_Enabled", dtBoolean, Value);
  // Enables or disables the layout card to match the new value.
  LoadScripturePage();
}

void TFrame_Options::Button_ScriptureFontSelect(TObject* Sender) {
  auto* At = dynamic_cast<TControl*>(Sender);
  if (!At) At = Button_ScriptureFont;
  // Without the preview's scripture element there is nothing to edit, so no popup opens.
  if (!At || !FPrevScriptureElement) return;
  // The popup edits the preview's element and the screen's together; the second is null unless a
  // live preview is running.
  TFrame_PopupFontOptions::PopupFontOptions(At, At, {FPrevScriptureElement, FScreenScriptureElement}, fsoNormal, 0,
                                            fhaoNormal, fvaoNormal, cScriptureTextStyle, true, true, true, true,
                                            [this](TObject* S) { ScriptureFontChanged(S); });
}

void TFrame_Options::Button_ScriptureVerseFontSelect(TObject* Sender) {
  auto* At = dynamic_cast<TControl*>(Sender);
  if (!At) At = Button_ScriptureVerseFont;
  if (!At || !FPrevScriptureElement) return;
  // Verse numbers are sized relative to the scripture text, so that text's current font size is
  // passed as the base.
  TFrame_PopupFontOptions::PopupFontOptions(At, At, {FPrevScriptureElement, FScreenScriptureElement}, fsoRelative,
                                            ElementNumber(FPrevScriptureElement, cScriptureTextStyle, u"Font_Size"),
                                            fhaoNone, fvaoNone, cVerseNoTextStyle, false, false, false, true,
                                            [this](TObject* S) { ScriptureFontChanged(S); });
}

void TFrame_Options::Button_ScriptureReferenceFontSelect(TObject* Sender) {
  auto* At = dynamic_cast<TControl*>(Sender);
  if (!At) At = Button_ScriptureReferenceFont;
  if (!At || !FPrevScriptureElement) return;
  // Sized relative to the scripture text like the verse numbers, but this popup also offers
  // horizontal alignment.
  TFrame_PopupFontOptions::PopupFontOptions(At, At, {FPrevScriptureElement, FScreenScriptureElement}, fsoRelative,
                                            ElementNumber(FPrevScriptureElement, cScriptureTextStyle, u"Font_Size"),
                                            fhaoNormal, fvaoNone, cReferenceTextStyle, false, false, false, true,
                                            [this](TObject* S) { ScriptureFontChanged(S); });
}

void TFrame_Options::ScriptureFontChanged(TObject*) {
  // Reference and verse-number sizes depend on the text size, so both are updated after a change
  // in any of the three popups, and before the sample is rebuilt.
  UpdateRelativeFontSize(FPrevScriptureElement, FScreenScriptureElement, cScriptureTextStyle, cReferenceTextStyle);
  UpdateRelativeFontSize(FPrevScriptureElement, FScreenScriptureElement, cScriptureTextStyle, cVerseNoTextStyle);
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureShowVesreNumbersChange(TObject*) {
  if (!CheckBox_ScriptureShowVesreNumbers) return;
  // The box says "show" and the property says "Hidden", so the value is negated on the way in, as
  // it is on loading.
  SetElementTextStyleValue(FPrevScriptureElement, FScreenScriptureElement, cVerseNoTextStyle, u"Hidden", dtBoolean,
                           Variant(!CheckBox_ScriptureShowVesreNumbers->IsChecked()));
  // Reloading also enables or disables the verse-number font button.
  LoadScripturePage();
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureShowReferenceChange(TObject*) {
  if (!CheckBox_ScriptureShowReference) return;
  SetProfileStylePropertyValue(cScriptureSection, u"Show_Reference", dtBoolean,
                               Variant(CheckBox_ScriptureShowReference->IsChecked()));
  // Reloading also switches the reference font button and the group of reference options.
  LoadScripturePage();
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureOnlyShowReferenceChange(TObject*) {
  if (!CheckBox_ScriptureOnlyShowReference) return;
  SetProfileStylePropertyValue(cScriptureSection, u"Only_Show_Reference", dtBoolean,
                               Variant(CheckBox_ScriptureOnlyShowReference->IsChecked()));
  LoadScripturePage();
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureFlowChange(TObject*) {
  if (!CheckBox_ScriptureFlow) return;
  SetProfileStylePropertyValue(cScriptureSection, u"Enable_Scripture_Flow", dtBoolean,
                               Variant(CheckBox_ScriptureFlow->IsChecked()));
  // Reloading also switches the minimum font size controls, which are enabled only while flow is
  // on.
  LoadScripturePage();
  CreateScripturePreview();
}

void TFrame_Options::ComboBox_ScriptureRefLocationChange(TObject*) {
  if (!ComboBox_ScriptureRefLocation) return;
  const int32_t Index = ComboBox_ScriptureRefLocation->ItemIndex();
  // An index of -1 means no selection, the state LoadScripturePage gives a disabled card, and must
  // not be stored as a location.
  if (Index < 0) return;
  SetProfileStylePropertyValue(cScriptureSection, u"Reference_Location", dtByte, Variant(Index));
  CreateScripturePreview();
  // Choosing or leaving "After Each Passage" changes the complete-passage box, so the page is
  // loaded again.
  LoadScripturePage();
}

void TFrame_Options::CheckBox_ScriptureShowCompletePassageChange(TObject*) {
  if (!CheckBox_ScriptureShowCompletePassage) return;
  SetProfileStylePropertyValue(cScriptureSection, u"Show_Complete_Passage", dtBoolean,
                               Variant(CheckBox_ScriptureShowCompletePassage->IsChecked()));
  // No other control depends on this value, so rebuilding the sample is enough.
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureAbbreviateBookNamesChange(TObject*) {
  if (!CheckBox_ScriptureAbbreviateBookNames) return;
  SetProfileStylePropertyValue(cScriptureSection, u"Abbr_Book_Names", dtBoolean,
                               Variant(CheckBox_ScriptureAbbreviateBookNames->IsChecked()));
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureRefIndentChange(TObject*) {
  if (!CheckBox_ScriptureRefIndent) return;
  // Checked stores 0.06 on both sides; unchecked stores 0, which the page reads back as no indent.
  const Variant Margin(CheckBox_ScriptureRefIndent->IsChecked() ? cReferenceMargin : 0.0);
  {
    // Both margins in one locked step, so that no paint shows one without the other.
    TScopeGuard Locks([this] { LockPresentations(); }, [this] { UnLockPresentations(); });
    for (const char16_t* Key : {u"Left_Margin", u"Right_Margin"})
      SetElementTextStyleValue(FPrevScriptureElement, FScreenScriptureElement, cReferenceTextStyle, Key, dtNumeric,
                               Margin);
  }
  // Called after the guard's scope has ended, because BuildScriptureSample takes its own locks in
  // its own order.
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureReferenceSpaceChange(TObject*) {
  if (!CheckBox_ScriptureReferenceSpace) return;
  const Variant Margin(CheckBox_ScriptureReferenceSpace->IsChecked() ? cReferenceMargin : 0.0);
  {
    // Top and bottom margins change under one lock for the same reason as the indent margins.
    TScopeGuard Locks([this] { LockPresentations(); }, [this] { UnLockPresentations(); });
    for (const char16_t* Key : {u"Top_Margin", u"Bottom_Margin"})
      SetElementTextStyleValue(FPrevScriptureElement, FScreenScriptureElement, cReferenceTextStyle, Key, dtNumeric,
                               Margin);
  }
  CreateScripturePreview();
}

void TFrame_Options::CheckBox_ScriptureBreakOnNewVerseChange(TObject*) {
  if (!CheckBox_ScriptureBreakOnNewVerse) return;
  SetProfileStylePropertyValue(cScriptureSection, u"One_Verse_Per_Slide", dtBoolean,
                               Variant(CheckBox_ScriptureBreakOnNewVerse->IsChecked()));
  // Every page's sample follows the main page's value.
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->CreateScripturePreview();
  else
    CreateScripturePreview();
}

void TFrame_Options::SpinEdit_ScriptureMinFontSizeChange(TObject*) {
  if (!SpinEdit_ScriptureMinFontSize) return;
  const String Text = Trim(SpinEdit_ScriptureMinFontSize->Text());
  int32_t Points = 0;
  // Text that is empty or not a whole number, as can happen while typing, leaves the stored limit
  // unchanged.
  if (Text.empty() || !TryStrToInt(Text, Points)) return;
  TkvShowController* SC = PreviewMain();
  Ref<IkvDPIHelper> DPI = SC ? SC->DPIHelper() : Ref<IkvDPIHelper>();
  if (!DPI) return;
  // Without an output height (none known yet) there is no fraction to store.
  const double Fraction = DPI->PointToPercent(double(Points));
  if (!std::isfinite(Fraction)) return;
  SetProfileStylePropertyValue(u"Text_Attributes", u"Minimum_Size_Limit", dtNumeric, Variant(Fraction));
  // The limit lives in the theme and not in the element, so the element that uses it is refreshed
  // explicitly, inside the theme's update batch.
  if (FPrevGlobalTheme) {
    TkvUpdateBatch Batch(FPrevGlobalTheme);
    RefreshElement(FPrevScriptureElement);
  }
  // The live copy has its own theme and element, so it needs the same refresh during a live
  // preview.
  if (FPreviewLiveOutput && FScreenGlobalTheme) {
    TkvUpdateBatch Batch(FScreenGlobalTheme);
    RefreshElement(FScreenScriptureElement);
  }
  // Reads the stored fraction back, so the box shows the rounded point size that results from it.
  LoadScripturePage();
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->CreateScripturePreview();
  else
    CreateScripturePreview();
}

// --- The sample passage -------------------------------------------------------------------------

void TFrame_Options::CreateScripturePreview() {
  // The preview's sample is rebuilt only while its tab is showing on the active page.
  // PickSampleSlide calls this method again when a scripture preview is needed.
  if (IsActiveTab() && TabControl_Main && TabItem_Scripture && TabControl_Main->ActiveTab() == TabItem_Scripture)
    BuildScriptureSample(FPrevGlobalTheme, FPrevPresentation);
  // The screen's copy is rebuilt whichever tab is showing, since a setting may change it from
  // elsewhere.
  if (FPreviewLiveOutput) BuildScriptureSample(FScreenGlobalTheme, FScreenPresentation);
}

void TFrame_Options::BuildScriptureSample(TkvPresentation* T, TkvPresentation* S) {
  // T supplies the settings and S holds the slide to fill. The pair is either the preview's theme
  // and sample or the screen's copies of them.
  if (!T || !S) return;
  TkvSlide* Slide = S->FindSlideByUID(u"SCRIPTURE");
  TkvSlideElement* E = Slide ? Slide->FindElementByUID(u"CONTENT_SCRIPTURE") : nullptr;
  if (!E) return;
  // The settings are read before any lock is taken: "One_Verse_Per_Slide" comes from the main
  // page's preview theme, whose locks come before a screen copy's and another page's.
  const bool ShowRef = SettingBool(T, u"P", cScriptureSection, u"Show_Reference", true);
  const int32_t Location = SettingInt(T, u"P", cScriptureSection, u"Reference_Location", 1);
  const bool OneVerse = ScriptureOneVersePerSlide();
  // Counts only while the reference is shown. Otherwise both the verses and the reference would be
  // left out and the sample would be empty.
  const bool OnlyRef = ShowRef && SettingBool(T, u"P", cScriptureSection, u"Only_Show_Reference", false);
  const bool Complete = SettingBool(T, u"P", cScriptureSection, u"Show_Complete_Passage", false);
  const bool Abbreviate = SettingBool(T, u"P", cScriptureSection, u"Abbr_Book_Names", false);
  // The theme, then the sample presentation; released in the reverse order.
  TScopeGuard LockT([T] { LockPresentation(T); }, [T] { UnLockPresentation(T); });
  TScopeGuard LockS([S] { LockPresentation(S); }, [S] { UnLockPresentation(S); });

  TaeTextBuilder B;
  // The style is set before its text is added, so each run carries its own template style.
  auto Run = [&B](int32_t Style, const String& Text) {
    B.TemplateStyleNo(Style);
    B.AddText(Text);
  };
  // One verse per slide without the complete passage gives "Genesis 1:1 (KJV)"; every other
  // combination gives "Genesis 1:1-2 (KJV)". With abbreviation on, the name becomes "GEN".
  const String Reference = SampleReference(Abbreviate, OneVerse && !Complete);
  if (ShowRef && Location == 0) {
    Run(cReferenceTextStyle, Reference);
    // The line break separates the reference from the verses, so it is left out when no verses
    // follow.
    if (!OnlyRef) B.NewLine();
  }
  if (!OnlyRef) {
    Run(cVerseNoTextStyle, LoadResString(SScriptureSampleVerseNo1));
    Run(cScriptureTextStyle, LoadResString(SScriptureSampleVerse1));
    // One verse per slide ends the sample after verse 1; otherwise verse 2 continues in the same
    // paragraph.
    if (!OneVerse) {
      Run(cVerseNoTextStyle, LoadResString(SScriptureSampleVerseNo2));
      Run(cScriptureTextStyle, LoadResString(SScriptureSampleVerse2));
    }
  }
  // Locations 1 and 2 look alike here because the sample is a single slide, so the end of the
  // slide is also the end of the passage. A value outside 0 to 2 shows no reference.
  if (ShowRef && (Location == 1 || Location == 2)) {
    if (!OnlyRef) B.NewLine();
    Run(cReferenceTextStyle, Reference);
  }

  // Declared after the two lock guards and so destroyed before them: the batch ends while the
  // theme and the presentation are still locked.
  TkvUpdateBatch Batch(E);
  // The text is replaced only if the element's foreground is a text resource; any other kind is
  // left alone.
  if (auto* R = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource()))
    R->SetTextFromTextData(B.TextData());
  // Refreshed inside the batch, so the new text and the refresh belong to one update.
  RefreshElement(E);
}
