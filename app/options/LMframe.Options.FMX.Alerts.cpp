// TFrame_Options: the Alerts page (on the fold-back output "Alerts and Clocks"): the message
// and nursery alert layers, the fold-back clock, the service-interval countdown and the
// next-item line. Each layer is an element of a theme copy: the page shows it or hides it,
// sets its font (at most a quarter of the output height), background colour and opacity,
// its screen place and, for clock and service interval, the time format.
#include "LMframe.Options.FMX.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "FMX.Layouts.h"
#include "KV.Forms.FMX.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "LMframe.ColorPicker.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "System.SysUtils.h"

namespace {

// The largest font size of an alert layer, in output heights.
constexpr double cMaxAlertFontSize = 0.25;
// Times here are fractions of a day, while the nursery delay is stored in milliseconds; this
// converts both ways. 60000 ms / 86400000 is about 0.000694 of a day, one minute.
constexpr double cMSecsPerDay = 86400000.0;

// The order matters: the last item, "custom", is also where FormatIndexOf puts a text it doesn't
// find, and ComboBox_ClockFormatChange takes the last index as custom. Items are written to the
// theme as they stand, the blank after "hh:nn:ss " included. "hh:nn" and "HH:NN" differ only in
// case, so they must be compared with case.
const char16_t* const cClockFormats[] = {u"hh:nn", u"hh:nn:ss ", u"hh:nn am/pm", u"hh:nn:ss am/pm",
                                         u"HH:NN", u"HH:NN:SS",  u"custom"};
// This list has no "custom" item. Its first item stands for an empty stored text, and its last one
// is shown for a text that matches none.
const char16_t* const cSIFormats[] = {u"hh:nn{ss}", u"hh:nn:ss", u"hh:nn ", u"nn:ss"};
// Stored corners 0 to 3.
const char16_t* const cCorners[] = {u"Top Left", u"Top Right", u"Bottom Left", u"Bottom Right"};
// Only two places, but stored as corners: item 0 is written as 0 and item 1 as 2. LoadAlertsPage
// divides by 2 to get back to the item.
const char16_t* const cMessageLocations[] = {u"Top", u"Bottom"};

// N is deduced from the array, so a list can grow without a count to keep in step.
template <size_t N>
void FillItems(TkvComboBox* Box, const char16_t* const (&Items)[N]) {
  if (!Box) return;
  // Read before Clear, so that a refill of a box that already shows a choice can put the same
  // index back.
  const int32_t Index = Box->ItemIndex();
  Box->Items()->Clear();
  for (const char16_t* S : Items) Box->Items()->Add(S);
  Box->SetItemIndexNoChange(Index);
}

// Text isn't parsed: a stored string "5" gives Default, as does a missing value.
double NumberOr(const Variant& V, double Default) { return VarIsNumeric(V) ? V.AsDouble() : Default; }

// Takes numbers and the words "true" and "false" in any case with blanks around them, so " True "
// gives true. Any other text, "1" as a string included, gives Default.
bool BoolOr(const Variant& V, bool Default) {
  if (VarIsNumeric(V)) return V.AsBoolean();
  if (VarIsStr(V)) {
    const String S = Trim(V.AsString());
    if (SameText(S, u"true")) return true;
    if (SameText(S, u"false")) return false;
  }
  return Default;
}

// Anything that is neither text nor number becomes empty text, which FormatIndexOf then maps to
// the first item of the list.
String StrOf(const Variant& V) { return VarIsStr(V) || VarIsNumeric(V) ? V.AsString() : String(); }

// A stored corner or location 0..3; -1 for anything else.
int32_t CornerOf(const Variant& V, int32_t Default) {
  // Default replaces a value that isn't a number before the range test, so a missing location
  // gives the default corner. Only a number that is no corner gives -1: 2.5, 4 or NaN. The tests
  // come before the cast because converting NaN or an out-of-range double to an integer is
  // undefined.
  const double D = NumberOr(V, Default);
  if (!std::isfinite(D) || D != std::floor(D) || D < 0 || D > 3) return -1;
  return int32_t(D);
}

// The list index of a stored format: empty text the first item, an item's text that item
// (blanks around either ignored), anything else the last item.
int32_t FormatIndexOf(const String& Stored, const char16_t* const* Items, size_t Count) {
  // Trimmed here and per item below, so a stored "hh:nn:ss" still finds the clock item "hh:nn:ss
  // ".
  const String T = Trim(Stored);
  if (T.empty()) return 0;
  // The comparison keeps case, unlike the SameText of BoolOr: in the clock list "hh:nn" gives 0
  // and "HH:NN" gives 4. A text such as "h:nn" matches nothing and gives 6, the last item.
  for (size_t I = 0; I < Count; ++I)
    if (Trim(Items[I]) == T) return int32_t(I);
  return int32_t(Count) - 1;
}

// An index of -1 (nothing chosen) or one past the list gives empty text instead of an access
// outside the items.
String ItemText(TkvComboBox* Box) {
  if (!Box || Box->ItemIndex() < 0 || Box->ItemIndex() >= Box->Items()->GetCount()) return String();
  return Box->Items()->Get(Box->ItemIndex());
}

// The controls of one layer as LoadAlertsPage sets them.
struct TAlertLayerControls {
  // Pointers to the frame's controls, not owned. Any of them may be null, and ShowLayerOff and
  // ShowLayerOn test each one before use.
  TkvCheckBox* Enabled;
  TControl* Font;
  // Layouts that are enabled or disabled as a whole, which covers the controls inside them.
  std::vector<TControl*> Group;
  TkvColorCombo* Color;
  // The bar and the spin box show the same percentage. Both are null for a layer without opacity
  // controls, such as the next item.
  TkvTrackBar* OpacityTrack;
  TkvSpinBox* OpacitySpin;
  TkvComboBox* Location;
  // Null for the layers without a time format: message, nursery and next item.
  TkvComboBox* Format;
};

// A layer shown as off: its controls disabled and emptied.
void ShowLayerOff(const TAlertLayerControls& L) {
  // The box is unchecked but not disabled, so the user can still switch the layer on from here.
  if (L.Enabled) L.Enabled->SetCheckedNoChange(false);
  if (L.Font) L.Font->SetEnabled(false);
  for (TControl* C : L.Group)
    if (C) C->SetEnabled(false);
  if (L.Color) L.Color->SetIsGrayed(true);
  if (L.OpacityTrack) L.OpacityTrack->SetValueNoChange(100);
  // An undefined spin box shows no number. LoadOpacity clears this flag again when the layer is
  // on.
  if (L.OpacitySpin) L.OpacitySpin->SetIsUndefined(true);
  // -1 means nothing chosen; the change handlers of the location and format boxes return at once
  // on a negative index.
  if (L.Location) L.Location->SetItemIndexNoChange(-1);
  if (L.Format) L.Format->SetItemIndexNoChange(-1);
}

// A checked layer: the font button and the group enabled.
void ShowLayerOn(const TAlertLayerControls& L) {
  // Only enables. The colours, opacity and list choices that ShowLayerOff emptied have to be
  // loaded by the caller afterwards, or the controls stay blank.
  if (L.Font) L.Font->SetEnabled(true);
  for (TControl* C : L.Group)
    if (C) C->SetEnabled(true);
}

// The element's background colour resource in the combo, greyed without one.
void LoadColor(TkvColorCombo* Combo, TkvSlideElement* Element) {
  if (!Combo) return;
  TkvElementPainter* P = Element ? Element->BackgroundPainter() : nullptr;
  // The cast yields null both for a missing resource and for one that isn't a plain colour, so
  // either case ends in the greyed combo.
  auto* R = P ? dynamic_cast<TkvColorResource*>(P->Resource()) : nullptr;
  if (!R) {
    Combo->SetIsGrayed(true);
    return;
  }
  // Undoes the grey state left by ShowLayerOff or by an earlier load without a colour.
  Combo->SetIsGrayed(false);
  // The resource holds a GDI colour, the combo an alpha colour. SetAlertElementColor converts the
  // other way when a colour is picked.
  Combo->SetSelectedColor(GDIColorToAlphaColor(R->Color()));
}

// "Background" / "Opacity" of the element in both controls of the pair.
void LoadOpacity(TkvTrackBar* Track, TkvSpinBox* Spin, TkvSlideElement* Element) {
  // An element without a numeric opacity counts as fully opaque, 100 percent.
  const double V = Element ? NumberOr(Element->GetStylePropertyValue(u"Background", u"Opacity"), 100) : 100;
  if (Track) Track->SetValueNoChange(float(V));
  if (Spin) {
    // ShowLayerOff may have left the box undefined, so the flag goes before the value is set.
    Spin->SetIsUndefined(false);
    Spin->SetValueNoChange(V);
  }
}

// A missing box counts as unchecked.
bool Checked(TkvCheckBox* Box) { return Box && Box->IsChecked(); }

}  // namespace

// --- Loading ------------------------------------------------------------------------------------

void TFrame_Options::LoadClockFormats() {
  // Fills the location lists as well as the format lists. LoadAlertsPage only sets item indexes,
  // so the items must be in place for it to select one.
  FillItems(ComboBox_MessageLocation, cMessageLocations);
  FillItems(ComboBox_NurseryLocation, cCorners);
  FillItems(ComboBox_ClockLocation, cCorners);
  FillItems(ComboBox_ServiceIntervalLocation, cCorners);
  FillItems(ComboBox_ClockFormat, cClockFormats);
  FillItems(ComboBox_ServiceIntervalFormat, cSIFormats);
}

// Brings the whole page in line with the preview copies (the FPrev fields) and writes nothing to a
// theme. Each layer goes the same way: set its box, show it off or on, then load its values. Most
// change handlers end with a call to this, so values are set through the NoChange setters: a
// setter that raised the change event would run the handler and come back here.
void TFrame_Options::LoadAlertsPage() {
  if (ScrollBox_Alerts) ScrollBox_Alerts->SetEnabled(FOutputEnabled);
  // Filled by position, so the values must follow the field order of TAlertLayerControls. The
  // message has a location but no time format.
  const TAlertLayerControls Message{
      CheckBox_MessageEnabled, Button_MessageFont,      {Layout_MessageAlertInner}, ColorCombo_MessageBKColor,
      TrackBar_MessageOpacity, SpinEdit_MessageOpacity, ComboBox_MessageLocation,   nullptr};
  const TAlertLayerControls Nursery{
      CheckBox_NurseryEnabled, Button_NurseryFont,      {Layout_NurseryInner},    ColorCombo_NurseryBKColor,
      TrackBar_NurseryOpacity, SpinEdit_NurseryOpacity, ComboBox_NurseryLocation, nullptr};
  // The next item has no opacity, location or format controls, hence the four nulls. Its group is
  // two layouts instead of one.
  const TAlertLayerControls NextItem{CheckBox_NextItemEnabled,
                                     Button_NextItemFont,
                                     {Layout_NextItemBKColor, Layout_NextItemTwoLines},
                                     ColorCombo_NextItemBKColor,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  const TAlertLayerControls Clock{CheckBox_ClockEnabled,   Button_ClockFont,      {Layout_ClockInner},
                                  ColorCombo_ClockBKColor, TrackBar_ClockOpacity, SpinEdit_ClockOpacity,
                                  ComboBox_ClockLocation,  ComboBox_ClockFormat};
  const TAlertLayerControls SI{CheckBox_ServiceIntervalEnabled,  Button_ServiceIntervalFont,
                               {Layout_ServiceIntervalInner},    ColorCombo_ServiceIntervalBKColor,
                               TrackBar_ServiceIntervalOpacity,  SpinEdit_ServiceIntervalOpacity,
                               ComboBox_ServiceIntervalLocation, ComboBox_ServiceIntervalFormat};
  // The custom format edit isn't part of TAlertLayerControls, so ShowLayerOff doesn't reach it and
  // each path that turns the clock off must call this too.
  auto ClockEditOff = [this] {
    if (!Edit_ClockCustomFormat) return;
    Edit_ClockCustomFormat->SetTextNoChange(String());
    Edit_ClockCustomFormat->SetVisible(false);
  };
  // A layer can be switched only if its element exists; whether it is on is a separate matter.
  // Without an element On is false as well, because every caller tests the element first.
  auto EnableBox = [](TkvCheckBox* Box, TkvSlideElement* Element, bool On) {
    if (!Box) return;
    Box->SetEnabled(Element != nullptr);
    Box->SetCheckedNoChange(On);
  };

  // Without the output no element or theme is read: all five layers are shown as off and the rest
  // of the load is left out.
  if (!FOutputEnabled) {
    for (const TAlertLayerControls* L : {&Message, &Nursery, &NextItem, &Clock, &SI}) ShowLayerOff(*L);
    ClockEditOff();
    // Like the clock's edit, the scroll speed bar lies outside TAlertLayerControls and is reset by
    // hand, here and in the message branch below.
    if (TrackBar_MessageScrollSpeed) TrackBar_MessageScrollSpeed->SetValueNoChange(100);
    return;
  }

  // Message: the theme copy's message use.
  {
    TkvSlideElement* E = FPrevMessageAlertElement;
    // The message is on when its theme says so, while the other four layers go by Hidden() of
    // their element. On also proves that the theme isn't null, which the else branch relies on.
    const bool On = E && FPrevMessageGlobalTheme && MessageAlertsEnabled(FPrevMessageGlobalTheme);
    EnableBox(CheckBox_MessageEnabled, E, On);
    if (!On) {
      ShowLayerOff(Message);
      if (TrackBar_MessageScrollSpeed) TrackBar_MessageScrollSpeed->SetValueNoChange(100);
    } else {
      ShowLayerOn(Message);
      LoadColor(ColorCombo_MessageBKColor, E);
      LoadOpacity(TrackBar_MessageOpacity, SpinEdit_MessageOpacity, E);
      // A missing location counts as 2, which shows as "Bottom".
      const int32_t Loc =
          CornerOf(FPrevMessageGlobalTheme->GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location"), 2);
      // Corners 0 and 1 give item 0 (Top), corners 2 and 3 give item 1 (Bottom). The negative case
      // is tested first because -1 / 2 is 0 in C++ and would show an invalid value as "Top".
      if (ComboBox_MessageLocation) ComboBox_MessageLocation->SetItemIndexNoChange(Loc < 0 ? -1 : Loc / 2);
      if (TrackBar_MessageScrollSpeed)
        TrackBar_MessageScrollSpeed->SetValueNoChange(float(FPrevMessageGlobalTheme->MessageScrollSpeed()));
    }
  }

  // Nursery: the element shown.
  {
    TkvSlideElement* E = FPrevNurseryAlertElement;
    // A missing element and a hidden one look the same on the page, except that EnableBox disables
    // the box of a missing one.
    const bool On = E && !E->Hidden();
    EnableBox(CheckBox_NurseryEnabled, E, On);
    if (!On) {
      ShowLayerOff(Nursery);
    } else {
      ShowLayerOn(Nursery);
      LoadColor(ColorCombo_NurseryBKColor, E);
      LoadOpacity(TrackBar_NurseryOpacity, SpinEdit_NurseryOpacity, E);
      // Tested before each use below: without the theme the location stays empty and auto-remove
      // shows as on.
      TkvPresentation* T = FPrevNurseryGlobalTheme;
      // The default, 1, is "Top Right". The list follows the order of the stored corners, so the
      // corner is the item index.
      const int32_t Loc =
          T ? CornerOf(T->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Location"), 1) : -1;
      if (ComboBox_NurseryLocation) ComboBox_NurseryLocation->SetItemIndexNoChange(Loc);
      const bool AutoRemove =
          T ? BoolOr(T->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Auto_Remove"), true) : true;
      if (CheckBox_NurseryAutoRemove) CheckBox_NurseryAutoRemove->SetCheckedNoChange(AutoRemove);
      if (TimeEdit_NurseryRemoveAfter) {
        // A delay has a meaning only with auto-remove on. With it off the edit is disabled and
        // shows 0, while the stored delay stays as it is and comes back when the box is checked
        // again.
        TimeEdit_NurseryRemoveAfter->SetEnabled(AutoRemove);
        double Delay = 0;
        if (AutoRemove && T)
          Delay = NumberOr(T->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay"), 60000);
        // Bad stored numbers are shown as no delay; the edit gets neither a negative time nor NaN.
        if (!std::isfinite(Delay) || Delay < 0) Delay = 0;
        // Milliseconds to a fraction of a day: 90000 ms gives about 0.00104, shown as one and a
        // half minutes.
        TimeEdit_NurseryRemoveAfter->SetTimeNoChange(Delay / cMSecsPerDay);
      }
    }
  }

  // Next item.
  {
    TkvSlideElement* E = FPrevNextItemElement;
    const bool On = E && !E->Hidden();
    EnableBox(CheckBox_NextItemEnabled, E, On);
    if (!On) {
      ShowLayerOff(NextItem);
    } else {
      ShowLayerOn(NextItem);
      LoadColor(ColorCombo_NextItemBKColor, E);
      const double Lines =
          NumberOr(FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count"), 1);
      // The stored value is a line count, not a flag. A missing count is 1, so the box is
      // unchecked.
      if (CheckBox_NextItemTwoLines) CheckBox_NextItemTwoLines->SetCheckedNoChange(Lines > 1);
    }
  }

  // Clock.
  {
    TkvSlideElement* E = FPrevClockElement;
    const bool On = E && !E->Hidden();
    EnableBox(CheckBox_ClockEnabled, E, On);
    if (!On) {
      ShowLayerOff(Clock);
      ClockEditOff();
    } else {
      ShowLayerOn(Clock);
      LoadColor(ColorCombo_ClockBKColor, E);
      LoadOpacity(TrackBar_ClockOpacity, SpinEdit_ClockOpacity, E);
      // A missing clock location shows as 1, "Top Right". The service interval defaults to 0, "Top
      // Left", so the two don't share a corner when neither is set.
      if (ComboBox_ClockLocation)
        ComboBox_ClockLocation->SetItemIndexNoChange(CornerOf(
            FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"Clock_Location"), 1));
      const String Stored =
          StrOf(FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"Clock_Format"));
      // An index of 6 means the stored text is none of the listed formats, so it is the user's
      // own.
      const int32_t Index = FormatIndexOf(Stored, cClockFormats, std::size(cClockFormats));
      if (ComboBox_ClockFormat) ComboBox_ClockFormat->SetItemIndexNoChange(Index);
      if (Edit_ClockCustomFormat) {
        // Filled even while the edit is hidden, so that choosing "custom" later starts from the
        // format in use.
        Edit_ClockCustomFormat->SetTextNoChange(Stored);
        // Visible only for a format outside the list: a stored "h:nn" shows the edit, "HH:NN"
        // hides it.
        Edit_ClockCustomFormat->SetVisible(Index == int32_t(std::size(cClockFormats)) - 1);
      }
    }
  }

  // Service interval.
  {
    TkvSlideElement* E = FPrevSIElement;
    const bool On = E && !E->Hidden();
    EnableBox(CheckBox_ServiceIntervalEnabled, E, On);
    if (!On) {
      ShowLayerOff(SI);
    } else {
      ShowLayerOn(SI);
      LoadColor(ColorCombo_ServiceIntervalBKColor, E);
      LoadOpacity(TrackBar_ServiceIntervalOpacity, SpinEdit_ServiceIntervalOpacity, E);
      if (ComboBox_ServiceIntervalLocation)
        ComboBox_ServiceIntervalLocation->SetItemIndexNoChange(
            CornerOf(FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"SI_Location"), 0));
      const String Stored =
          StrOf(FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"SI_Format"));
      if (ComboBox_ServiceIntervalFormat)
        ComboBox_ServiceIntervalFormat->SetItemIndexNoChange(FormatIndexOf(Stored, cSIFormats, std::size(cSIFormats)));
      // Without a stored value, overrun is shown as not allowed.
      if (CheckBox_ServiceIntervalAllowOverrun)
        CheckBox_ServiceIntervalAllowOverrun->SetCheckedNoChange(BoolOr(
            FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"SI_Allow_Overrun"), false));
    }
  }
}

// --- The page's writes --------------------------------------------------------------------------

void TFrame_Options::SetAlertElementHidden(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, bool Value) {
  // Handles the preview copy first, then the screen copy. Either may be null and is then skipped,
  // which AlertElementEnabledChange uses to write one copy at a time.
  for (TkvSlideElement* E : {aPrevElement, aScreenElement}) {
    TkvPresentation* Owner = E ? E->Presentation() : nullptr;
    if (!Owner) continue;
    LockPresentation(Owner);
    // Unlocks at the end of each pass, also when a call below throws. The two copies are therefore
    // locked one after the other, never both by this loop at once.
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{Owner};
    // The flag is set before the refresh and both happen under the lock, so the refresh already
    // sees the new state.
    E->SetHidden(Value);
    RefreshElement(E);
  }
}

// Y and Height are fractions of the slide height, as NextItemFontChanged passes them. Both copies
// get the preview element's width, but each keeps its own X.
void TFrame_Options::SetAlertElementPosition(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement, float Y,
                                             float Height) {
  // The width comes from the preview element, so without it the screen copy isn't moved either.
  if (!aPrevElement) return;
  const float Width = aPrevElement->Width();
  for (TkvSlideElement* E : {aPrevElement, aScreenElement}) {
    TkvPresentation* Owner = E ? E->Presentation() : nullptr;
    if (!Owner) continue;
    LockPresentation(Owner);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{Owner};
    E->SetPosition(E->X(), Y, Width, Height);
    RefreshElement(E);
  }
}

void TFrame_Options::SetAlertElementColor(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                          TAlphaColor Color) {
  // Opacity is a style value of its own ("Background" / "Opacity"), so only the colour is written
  // here.
  const TColor GDI = AlphaColorToGDIColor(Color);
  for (TkvSlideElement* E : {aPrevElement, aScreenElement}) {
    TkvPresentation* Owner = E ? E->Presentation() : nullptr;
    if (!Owner) continue;
    LockPresentation(Owner);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{Owner};
    TkvPresentationsLoaderOps::SetElementColor(E, GDI, true, true);
  }
}

// For the message and nursery layers, which have theme copies of their own. Clock, service
// interval and next-item values go through SetProfileStylePropertyValue instead. Section and
// FieldName must be the ones LoadAlertsPage reads, or the page won't show what was written.
void TFrame_Options::SetAlertThemeValue(TkvPresentation* aPrevTheme, TkvPresentation* aScreenTheme,
                                        const String& Section, const String& FieldName, TkvFieldType FieldType,
                                        const Variant& Value) {
  for (TkvPresentation* T : {aPrevTheme, aScreenTheme}) {
    if (!T) continue;
    LockPresentation(T);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{T};
    T->SetGlobalStylePropertyValue(u"P", Section, FieldName, FieldType, Value);
  }
}

// Returns the size in force after the cap, which NextItemFontChanged needs for the height of its
// band. A stored 0.3 is overwritten with 0.25 and 0.25 is returned; 0.1 is returned untouched.
// Without a preview element the result is 0.
double TFrame_Options::CapAlertFontSize(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                        int32_t TextStyle) {
  if (!aPrevElement) return 0;
  // Each layer has a text style number of its own, so style 600 is read from the section
  // "Text_Style_600".
  const double Size =
      NumberOr(aPrevElement->GetStylePropertyValue(u"Text_Style_" + IntToStr(TextStyle), u"Font_Size"), 0);
  // Written as a negation so that NaN also leaves here without a write. A size of exactly 0.25 is
  // within the limit.
  if (!(Size > cMaxAlertFontSize)) return Size;
  // The screen element takes the same size, so that the live preview shows what is kept.
  SetElementTextStyleValue(aPrevElement, aScreenElement, TextStyle, u"Font_Size", dtNumeric,
                           Variant(cMaxAlertFontSize));
  return cMaxAlertFontSize;
}

// --- Enable boxes -------------------------------------------------------------------------------

void TFrame_Options::CheckBox_MessageEnabledChange(TObject*) {
  // Messages are switched through their themes, not by hiding an element, so this doesn't use
  // AlertElementEnabledChange.
  const bool On = Checked(CheckBox_MessageEnabled);
  for (TkvPresentation* T : {FPrevMessageGlobalTheme, FScreenMessageGlobalTheme}) {
    if (!T) continue;
    LockPresentation(T);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{T};
    // The pointer is only lent; FMessageAlerts keeps ownership.
    SetMessageAlertsEnabled(T, On, FMessageAlerts.get());
  }
  // Reads the state back from the theme, so the box ends up showing what was really stored.
  LoadAlertsPage();
}

// Shared by nursery, next item, clock and service interval. FontChanged has to run after the
// hidden flags are set: those handlers return at once for a hidden element, so switching a layer
// on caps its font and switching it off leaves the font alone. They test for a missing element
// themselves.
void TFrame_Options::AlertElementEnabledChange(TkvCheckBox* Box, TkvSlideElement* aPrevElement,
                                               TkvSlideElement* aScreenElement,
                                               void (TFrame_Options::*FontChanged)(TObject*)) {
  if (aPrevElement) {
    SetAlertElementHidden(aPrevElement, nullptr, !Checked(Box));
    // The screen copy takes the state the preview element now has, not the box, so the two agree
    // even if the first write had no effect.
    SetAlertElementHidden(nullptr, aScreenElement, aPrevElement->Hidden());
  }
  (this->*FontChanged)(Box);
  LoadAlertsPage();
}

void TFrame_Options::CheckBox_NurseryEnabledChange(TObject*) {
  AlertElementEnabledChange(CheckBox_NurseryEnabled, FPrevNurseryAlertElement, FScreenNurseryAlertElement,
                            &TFrame_Options::NurseryFontChanged);
}

// Switching the next item on also sets its band again, because its font handler computes the
// position from the font size.
void TFrame_Options::CheckBox_NextItemEnabledChange(TObject*) {
  AlertElementEnabledChange(CheckBox_NextItemEnabled, FPrevNextItemElement, FScreenNextItemElement,
                            &TFrame_Options::NextItemFontChanged);
}

void TFrame_Options::CheckBox_ClockEnabledChange(TObject*) {
  AlertElementEnabledChange(CheckBox_ClockEnabled, FPrevClockElement, FScreenClockElement,
                            &TFrame_Options::ClockFontChanged);
}

void TFrame_Options::CheckBox_ServiceIntervalEnabledChange(TObject*) {
  AlertElementEnabledChange(CheckBox_ServiceIntervalEnabled, FPrevSIElement, FScreenSIElement,
                            &TFrame_Options::ServiceIntervalFontChanged);
}

// --- Fonts --------------------------------------------------------------------------------------

void TFrame_Options::AlertFontSelect(TControl* Button, TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                     int32_t TextStyle, bool HorzAlign, void (TFrame_Options::*FontChanged)(TObject*)) {
  // The preview element is required; the screen element is passed on as it is.
  if (!Button || !aPrevElement) return;
  // The callback holds the member pointer by value and goes through this frame, so the frame must
  // still exist when it is called. It lets a font change run the layer's own handler, which
  // applies the size limit.
  TFrame_PopupFontOptions::PopupFontOptions(
      this, Button, {aPrevElement, aScreenElement}, fsoNormal, 0, HorzAlign ? fhaoNormal : fhaoNone, fvaoNone,
      TextStyle, true, false, false, true, [this, FontChanged](TObject* Sender) { (this->*FontChanged)(Sender); });
}

void TFrame_Options::Button_MessageFontSelect(TObject*) {
  // 600 must be the style that MessageFontChanged caps. If the two differ, the user edits one
  // style while the limit is applied to another. The same pairing holds for 500, 400, 401 and 402
  // below.
  AlertFontSelect(Button_MessageFont, FPrevMessageAlertElement, FScreenMessageAlertElement, 600, false,
                  &TFrame_Options::MessageFontChanged);
}

void TFrame_Options::Button_NurseryFontSelect(TObject*) {
  AlertFontSelect(Button_NurseryFont, FPrevNurseryAlertElement, FScreenNurseryAlertElement, 500, false,
                  &TFrame_Options::NurseryFontChanged);
}

void TFrame_Options::Button_NextItemFontSelect(TObject*) {
  // The only layer that offers horizontal alignment in the popup.
  AlertFontSelect(Button_NextItemFont, FPrevNextItemElement, FScreenNextItemElement, 400, true,
                  &TFrame_Options::NextItemFontChanged);
}

void TFrame_Options::Button_ClockFontSelect(TObject*) {
  AlertFontSelect(Button_ClockFont, FPrevClockElement, FScreenClockElement, 401, false,
                  &TFrame_Options::ClockFontChanged);
}

void TFrame_Options::Button_ServiceIntervalFontSelect(TObject*) {
  AlertFontSelect(Button_ServiceIntervalFont, FPrevSIElement, FScreenSIElement, 402, false,
                  &TFrame_Options::ServiceIntervalFontChanged);
}

// No test for a hidden element here, as messages are switched by their theme. The samples are
// updated after the cap so that they are built with the limited size.
void TFrame_Options::MessageFontChanged(TObject*) {
  CapAlertFontSize(FPrevMessageAlertElement, FScreenMessageAlertElement, 600);
  UpdateSampleMessageAlerts();
}

void TFrame_Options::NurseryFontChanged(TObject*) {
  // A layer that is off keeps its font as it is; the cap is applied when it is switched on.
  if (!FPrevNurseryAlertElement || FPrevNurseryAlertElement->Hidden()) return;
  CapAlertFontSize(FPrevNurseryAlertElement, FScreenNurseryAlertElement, 500);
  UpdateSampleNurseryAlert();
}

void TFrame_Options::ClockFontChanged(TObject*) {
  if (!FPrevClockElement || FPrevClockElement->Hidden()) return;
  CapAlertFontSize(FPrevClockElement, FScreenClockElement, 401);
}

void TFrame_Options::ServiceIntervalFontChanged(TObject*) {
  if (!FPrevSIElement || FPrevSIElement->Hidden()) return;
  CapAlertFontSize(FPrevSIElement, FScreenSIElement, 402);
}

void TFrame_Options::NextItemFontChanged(TObject*) {
  TkvSlideElement* E = FPrevNextItemElement;
  if (!E || E->Hidden()) return;
  // The size after the cap, so the band computed below never grows from a larger size the user
  // asked for.
  const double A = CapAlertFontSize(E, FScreenNextItemElement, 400);
  const double Lines =
      FPrevGlobalTheme
          ? NumberOr(FPrevGlobalTheme->GetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count"), 1)
          : 1;
  // The band is as high as its lines and ends at the slide's lower edge. Size 0.1 with one line
  // gives height 0.1 at Y 0.9; size 0.25 with two lines gives height 0.5 at Y 0.5. At the size
  // limit, two lines thus take half the slide.
  const double H = Lines > 1 ? 2 * A : A;
  // A band at the bottom of the slide.
  SetAlertElementPosition(E, FScreenNextItemElement, float(1 - H), float(H));
}

// --- Colours ------------------------------------------------------------------------------------

void TFrame_Options::AlertColorPopup(TkvColorCombo* Combo,
                                     void (TFrame_Options::*Selected)(TObject*, int32_t, TAlphaColor)) {
  // The picker opens with the combo's present colour. Selected is copied into the callback, and it
  // is that layer's handler, not the picker, that writes the colour to the elements.
  if (!Combo) return;
  ShowColorPicker(
      this, Combo, Combo->SelectedColor(),
      [this, Selected](TObject* Sender, int32_t Id, TAlphaColor Color) { (this->*Selected)(Sender, Id, Color); },
      nullptr, nullptr, nullptr, true, false);
}

void TFrame_Options::ColorCombo_MessageBKColorPopup(TObject*) {
  AlertColorPopup(ColorCombo_MessageBKColor, &TFrame_Options::MessageColorSelected);
}

void TFrame_Options::ColorCombo_NurseryBKColorPopup(TObject*) {
  AlertColorPopup(ColorCombo_NurseryBKColor, &TFrame_Options::NurseryColorSelected);
}

void TFrame_Options::ColorCombo_NextItemBKColorPopup(TObject*) {
  AlertColorPopup(ColorCombo_NextItemBKColor, &TFrame_Options::NextItemColorSelected);
}

void TFrame_Options::ColorCombo_ClockBKColorClick(TObject*) {
  AlertColorPopup(ColorCombo_ClockBKColor, &TFrame_Options::ClockColorSelected);
}

void TFrame_Options::ColorCombo_ServiceIntervalBKColorPopup(TObject*) {
  AlertColorPopup(ColorCombo_ServiceIntervalBKColor, &TFrame_Options::ServiceIntervalColorSelected);
}

// Writes both copies, then reloads the page: the combo takes its colour from the element and loses
// its grey state if there was no colour before. The other four layers work the same way.
void TFrame_Options::MessageColorSelected(TObject*, int32_t, TAlphaColor Color) {
  SetAlertElementColor(FPrevMessageAlertElement, FScreenMessageAlertElement, Color);
  LoadAlertsPage();
}

void TFrame_Options::NurseryColorSelected(TObject*, int32_t, TAlphaColor Color) {
  SetAlertElementColor(FPrevNurseryAlertElement, FScreenNurseryAlertElement, Color);
  LoadAlertsPage();
}

void TFrame_Options::NextItemColorSelected(TObject*, int32_t, TAlphaColor Color) {
  SetAlertElementColor(FPrevNextItemElement, FScreenNextItemElement, Color);
  LoadAlertsPage();
}

void TFrame_Options::ClockColorSelected(TObject*, int32_t, TAlphaColor Color) {
  SetAlertElementColor(FPrevClockElement, FScreenClockElement, Color);
  LoadAlertsPage();
}

void TFrame_Options::ServiceIntervalColorSelected(TObject*, int32_t, TAlphaColor Color) {
  SetAlertElementColor(FPrevSIElement, FScreenSIElement, Color);
  LoadAlertsPage();
}

// --- Opacity ------------------------------------------------------------------------------------

void TFrame_Options::TrackBar_MessageOpacityChange(TObject*) {
  if (!TrackBar_MessageOpacity) return;
  // The model's write takes the show controller's lock and batches itself.
  const Variant V(int32_t(std::lround(TrackBar_MessageOpacity->Value())));
  for (TkvSlideElement* E : {FPrevMessageAlertElement, FScreenMessageAlertElement})
    if (E) E->SetStylePropertyValue(u"Background", u"Opacity", dtInt, V);
  // The reload moves the spin box to the value just written, and the bar to the rounded one.
  LoadAlertsPage();
}

// The counterpart of the bar: it writes the same property, and the reload then moves the bar.
void TFrame_Options::SpinEdit_MessageOpacityChange(TObject*) {
  if (!SpinEdit_MessageOpacity) return;
  const Variant V(int32_t(std::lround(SpinEdit_MessageOpacity->Value())));
  for (TkvSlideElement* E : {FPrevMessageAlertElement, FScreenMessageAlertElement})
    if (E) E->SetStylePropertyValue(u"Background", u"Opacity", dtInt, V);
  LoadAlertsPage();
}

// The layer's background opacity (whole percent) into both copies, then the page again.
void TFrame_Options::WriteAlertOpacity(TkvSlideElement* Prev, TkvSlideElement* Screen, float Value) {
  // Rounds to a whole number as the message handlers do, but writes through the frame's shared
  // setter for both copies.
  SetElementStyleValue(Prev, Screen, u"Background", u"Opacity", dtInt, Variant(int32_t(std::lround(Value))));
  LoadAlertsPage();
}

void TFrame_Options::TrackBar_NurseryOpacityChange(TObject*) {
  // The bar and the spin box of a layer end in the same write, so whichever was moved last sets
  // the value and the reload brings the other one along.
  if (TrackBar_NurseryOpacity) WriteAlertOpacity(FPrevNurseryAlertElement, FScreenNurseryAlertElement, TrackBar_NurseryOpacity->Value());
}

void TFrame_Options::SpinEdit_NurseryOpacityChange(TObject*) {
  if (SpinEdit_NurseryOpacity) WriteAlertOpacity(FPrevNurseryAlertElement, FScreenNurseryAlertElement, SpinEdit_NurseryOpacity->Value());
}

void TFrame_Options::TrackBar_ClockOpacityChange(TObject*) {
  if (TrackBar_ClockOpacity) WriteAlertOpacity(FPrevClockElement, FScreenClockElement, TrackBar_ClockOpacity->Value());
}

void TFrame_Options::SpinEdit_ClockOpacityChange(TObject*) {
  if (SpinEdit_ClockOpacity) WriteAlertOpacity(FPrevClockElement, FScreenClockElement, SpinEdit_ClockOpacity->Value());
}

void TFrame_Options::TrackBar_ServiceIntervalOpacityChange(TObject*) {
  if (TrackBar_ServiceIntervalOpacity) WriteAlertOpacity(FPrevSIElement, FScreenSIElement, TrackBar_ServiceIntervalOpacity->Value());
}

void TFrame_Options::SpinEdit_ServiceIntervalOpacityChange(TObject*) {
  if (SpinEdit_ServiceIntervalOpacity) WriteAlertOpacity(FPrevSIElement, FScreenSIElement, SpinEdit_ServiceIntervalOpacity->Value());
}

// --- Locations, formats, scroll speed, two lines ------------------------------------------------

void TFrame_Options::ComboBox_MessageLocationChange(TObject*) {
  // A negative index means no choice, as ShowLayerOff leaves it, and there is nothing to store.
  if (!ComboBox_MessageLocation || ComboBox_MessageLocation->ItemIndex() < 0) return;
  // The reverse of the division in LoadAlertsPage: "Top" is stored as 0 and "Bottom" as 2, so both
  // come back as the same item.
  const uint8_t Stored = ComboBox_MessageLocation->ItemIndex() == 0 ? 0 : 2;
  SetAlertThemeValue(FPrevMessageGlobalTheme, FScreenMessageGlobalTheme, u"Message_Attributes", u"Location", dtByte,
                     Variant(int32_t(Stored)));
  // Comes after the write so that the samples take the new place. No reload is needed, as no other
  // control depends on the location.
  UpdateSampleMessageAlerts();
}

void TFrame_Options::TrackBar_MessageScrollSpeedChange(TObject*) {
  if (!TrackBar_MessageScrollSpeed) return;
  const int32_t Speed = int32_t(std::lround(TrackBar_MessageScrollSpeed->Value()));
  // The speed has a setter of its own on the presentation, so the lock is taken here instead of in
  // SetAlertThemeValue. No other control shows the speed, and the page isn't reloaded.
  for (TkvPresentation* T : {FPrevMessageGlobalTheme, FScreenMessageGlobalTheme}) {
    if (!T) continue;
    LockPresentation(T);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{T};
    T->SetMessageScrollSpeed(Speed);
  }
}

void TFrame_Options::ComboBox_NurseryLocationChange(TObject*) {
  if (!ComboBox_NurseryLocation || ComboBox_NurseryLocation->ItemIndex() < 0) return;
  // The item index is stored unchanged, because cCorners lists the corners in their stored order.
  SetAlertThemeValue(FPrevNurseryGlobalTheme, FScreenNurseryGlobalTheme, u"Nursery_Attributes", u"Location", dtByte,
                     Variant(ComboBox_NurseryLocation->ItemIndex()));
  UpdateSampleNurseryAlert();
  LoadAlertsPage();
}

void TFrame_Options::CheckBox_NurseryAutoRemoveChange(TObject*) {
  SetAlertThemeValue(FPrevNurseryGlobalTheme, FScreenNurseryGlobalTheme, u"Nursery_Attributes", u"Auto_Remove",
                     dtBoolean, Variant(Checked(CheckBox_NurseryAutoRemove)));
  // Needed because the delay edit depends on this box: the reload enables it with the stored delay
  // or disables it at 0.
  LoadAlertsPage();
}

void TFrame_Options::TimeEdit_NurseryRemoveAfterChange(TObject*) {
  if (!TimeEdit_NurseryRemoveAfter) return;
  // Rounded because a fraction of a day rarely comes out as an exact number of milliseconds. A
  // full day is 86400000 ms, well within the int32_t used for the write; the limit is near 24.8
  // days.
  const double Ms = std::round(TimeEdit_NurseryRemoveAfter->Time() * cMSecsPerDay);
  SetAlertThemeValue(FPrevNurseryGlobalTheme, FScreenNurseryGlobalTheme, u"Nursery_Attributes", u"Delay", dtInt,
                     Variant(int32_t(Ms)));
  LoadAlertsPage();
}

void TFrame_Options::ComboBox_ClockLocationChange(TObject*) {
  if (!ComboBox_ClockLocation || ComboBox_ClockLocation->ItemIndex() < 0) return;
  // The clock's settings belong to the profile's style values, not to a theme pair of their own as
  // with message and nursery.
  SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Location", dtByte,
                               Variant(ComboBox_ClockLocation->ItemIndex()));
  // The location is stored outside the elements, so both are refreshed to take it up.
  RefreshElement(FPrevClockElement);
  RefreshElement(FScreenClockElement);
}

void TFrame_Options::ComboBox_ClockFormatChange(TObject*) {
  if (!ComboBox_ClockFormat || ComboBox_ClockFormat->ItemIndex() < 0) return;
  // Counts from the list itself, which FillItems filled with "custom" last; FormatIndexOf uses the
  // same rule when loading.
  const bool Custom = ComboBox_ClockFormat->ItemIndex() == ComboBox_ClockFormat->Items()->GetCount() - 1;
  if (!Custom) {
    SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Format", dtStr,
                                 Variant(ItemText(ComboBox_ClockFormat)));
    // The reload hides the edit and puts the chosen format into it, so that a later switch to
    // "custom" starts from that format.
    LoadAlertsPage();
    return;
  }
  // "custom" writes the edit's text and opens the edit for it. No reload: the edit still
  // holds the format just chosen, which a reload would map back onto its list item.
  if (!Edit_ClockCustomFormat) return;
  Edit_ClockCustomFormat->SetVisible(true);
  // Just after the switch the edit usually still holds the format in use, so this stores the same
  // format again until the user types.
  SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Format", dtStr, Variant(Edit_ClockCustomFormat->Text()));
}

// Stores the text as it is typed, without a reload. On the way to a longer format the text may
// match a list item for a moment, such as "hh:nn"; a reload would then select that item and hide
// the edit under the user's hands.
void TFrame_Options::Edit_ClockCustomFormatChangeTracking(TObject*) {
  if (!Edit_ClockCustomFormat) return;
  SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Format", dtStr, Variant(Edit_ClockCustomFormat->Text()));
}

void TFrame_Options::ComboBox_ServiceIntervalLocationChange(TObject*) {
  if (!ComboBox_ServiceIntervalLocation || ComboBox_ServiceIntervalLocation->ItemIndex() < 0) return;
  SetProfileStylePropertyValue(u"FoldBack_Attributes", u"SI_Location", dtByte,
                               Variant(ComboBox_ServiceIntervalLocation->ItemIndex()));
  RefreshElement(FPrevSIElement);
  RefreshElement(FScreenSIElement);
}

void TFrame_Options::ComboBox_ServiceIntervalFormatChange(TObject*) {
  if (!ComboBox_ServiceIntervalFormat || ComboBox_ServiceIntervalFormat->ItemIndex() < 0) return;
  // With no custom edit to show or hide, the write is all there is to do. The item text is stored
  // as listed, the blank in "hh:nn " included, and is found again because FormatIndexOf trims both
  // sides.
  SetProfileStylePropertyValue(u"FoldBack_Attributes", u"SI_Format", dtStr,
                               Variant(ItemText(ComboBox_ServiceIntervalFormat)));
}

void TFrame_Options::CheckBox_ServiceIntervalAllowOverrunChange(TObject*) {
  SetProfileStylePropertyValue(u"FoldBack_Attributes", u"SI_Allow_Overrun", dtBoolean,
                               Variant(Checked(CheckBox_ServiceIntervalAllowOverrun)));
}

// Changes the line count, the band and the theme connection as one update. The order counts: the
// count is stored first, because NextItemFontChanged reads it back to work out the band's height.
void TFrame_Options::CheckBox_NextItemTwoLinesChange(TObject*) {
  TkvShowController* Preview = PreviewMain();
  // The output's controller takes part only while the preview is live on the output; otherwise it
  // stays null and is passed over below.
  TkvShowController* Output = FPreviewLiveOutput ? OutputController(0) : nullptr;
  if (Preview) Preview->BeginUpdate();
  if (Output) Output->BeginUpdate();
  // Ends the updates in reverse order when the method is left, also by an exception. It is
  // declared before the work starts, so the locks of the loop below are released before the
  // updates end.
  struct TEnd {
    TkvShowController* A;
    TkvShowController* B;
    ~TEnd() {
      if (B) B->EndUpdate();
      if (A) A->EndUpdate();
    }
  } End{Preview, Output};
  SetProfileStylePropertyValue(u"NextLine_Attributes", u"Line_Count", dtInt,
                               Variant(int32_t(Checked(CheckBox_NextItemTwoLines) ? 2 : 1)));
  // The sender isn't used. With size 0.1, checking the box takes the band from height 0.1 at Y 0.9
  // to height 0.2 at Y 0.8.
  NextItemFontChanged(CheckBox_NextItemTwoLines);
  LoadAlertsPage();
  // Each theme copy goes with the presentation that uses it: first the preview, then the screen.
  const std::pair<TkvPresentation*, TkvPresentation*> Pairs[] = {{FPrevGlobalTheme, FPrevPresentation},
                                                                 {FScreenGlobalTheme, FScreenPresentation}};
  for (const auto& [Theme, Presentation] : Pairs) {
    if (!Theme || !Presentation) continue;
    // The lock is on the presentation, not on the theme, and covers both calls for one pair.
    TkvLockScope<TkvPresentation> Lock(Presentation);
    Theme->ThemeContextChanged();
    Presentation->FixThemeConnection(true);
  }
}

// --- First paint of the cards -------------------------------------------------------------------

namespace {

// Lays out a card once, at its first paint. Done is the card's own flag in the frame, taken by
// reference so that it stays set. The list is taken by value because it is changed here.
void AlignCard(bool& Done, std::vector<TControl*> Controls, TControl* Track, TControl* Spin) {
  if (Done) return;
  // Set before the layout work, so a paint caused by moving the controls doesn't start it again.
  Done = true;
  // Missing controls go first: the flag list below is sized from what is left, one flag for each
  // control.
  std::erase(Controls, nullptr);
  AlignControlEdges(Controls, std::vector<bool>(Controls.size(), false), 2, 2);
  // Comes after the alignment, because the spin box is placed relative to where the bar has ended
  // up.
  if (Track && Spin) PlaceRightOf(Track, Spin);
}

}  // namespace

void TFrame_Options::Frame_MessageAlertLayout_MainPrepareForPaint(TObject*) {
  // Each card has its own index, 0 to 4, in FAlertsCardAligned; two cards sharing one would leave
  // the second unaligned. The spin box isn't in the list, as AlignCard puts it beside the bar.
  AlignCard(FAlertsCardAligned[0],
            {Button_MessageFont, ColorCombo_MessageBKColor, TrackBar_MessageOpacity, ComboBox_MessageLocation,
             TrackBar_MessageScrollSpeed},
            TrackBar_MessageOpacity, SpinEdit_MessageOpacity);
}

void TFrame_Options::Frame_NurseryAlertLayout_MainPrepareForPaint(TObject*) {
  AlignCard(FAlertsCardAligned[1],
            {Button_NurseryFont, ColorCombo_NurseryBKColor, TrackBar_NurseryOpacity, ComboBox_NurseryLocation},
            TrackBar_NurseryOpacity, SpinEdit_NurseryOpacity);
}

void TFrame_Options::Frame_NextItemLayout_MainPrepareForPaint(TObject*) {
  // Without opacity controls there is no pair to place, so both are null.
  AlignCard(FAlertsCardAligned[2], {Button_NextItemFont, ColorCombo_NextItemBKColor}, nullptr, nullptr);
}

void TFrame_Options::Frame_ClockLayout_MainPrepareForPaint(TObject*) {
  // Kept from before the call, since AlignCard sets the flag and the test below would otherwise
  // never see a first paint.
  const bool Was = FAlertsCardAligned[3];
  AlignCard(
      FAlertsCardAligned[3],
      {Button_ClockFont, ColorCombo_ClockBKColor, TrackBar_ClockOpacity, ComboBox_ClockLocation, ComboBox_ClockFormat},
      TrackBar_ClockOpacity, SpinEdit_ClockOpacity);
  // The custom format edit takes the left edge of the format box. This has to follow AlignCard,
  // which may move that box.
  if (!Was && Edit_ClockCustomFormat && ComboBox_ClockFormat)
    Edit_ClockCustomFormat->Position()->SetX(ComboBox_ClockFormat->Position()->X());
}

void TFrame_Options::Frame_ServiceIntervalLayout_MainPrepareForPaint(TObject*) {
  // The last of the five flags. The format box is aligned too, but there is no custom edit to
  // bring along as on the clock card.
  AlignCard(FAlertsCardAligned[4],
            {Button_ServiceIntervalFont, ColorCombo_ServiceIntervalBKColor, TrackBar_ServiceIntervalOpacity,
             ComboBox_ServiceIntervalLocation, ComboBox_ServiceIntervalFormat},
            TrackBar_ServiceIntervalOpacity, SpinEdit_ServiceIntervalOpacity);
}
