// TFrame_Options: the Song page. The lyrics' font and the song-part label, and the copyright
// block printed with the lyrics. The copyright card shows on the main output's page only; its
// edits reach the copyright elements of all three pages through the options window, so that
// every output prints the same block.
#include "LMframe.Options.FMX.h"

#include <initializer_list>
#include <vector>

#include "FMX.Layouts.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.SlideElementText.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "System.ResStrings.h"

namespace {

// The sample song of the preview's copyright block (the same texts as the theme samples').
constexpr TResStringRec SSampleSongTitle{u"SSampleSongTitle", u"Song Title Example"};
constexpr TResStringRec SSampleAuthor{u"SSampleAuthor", u"Author"};
constexpr TResStringRec SSampleCopyright{u"SSampleCopyright", u"\u00A9 2014 Publishing Company Copyright"};

constexpr const char16_t* cCopyrightAttributes = u"Song_Copyright_Attributes";
constexpr const char16_t* cLicenseInfo = u"License_Info";
constexpr const char16_t* cFirstSlideOnly = u"First_Slide_Only";

// The band of the copyright block: twice the font size high, at most this much of the slide.
constexpr double cMaxCopyrightHeight = 0.3;
constexpr double cMaxCopyrightFontSize = 0.15;

bool VarBool(const Variant& V) {
  try {
    return !VarIsEmpty(V) && !VarIsNull(V) && V.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

double VarNumber(const Variant& V) { return VarIsNumeric(V) ? V.AsDouble() : 0; }

void Enable(TControl* C, bool Value) {
  if (C) C->SetEnabled(Value);
}

// The controls styled now (a check box fits itself to its caption once it has its style) and
// their rows realigned, so that their edges are the ones they will keep.
void StyleNow(std::initializer_list<TControl*> Controls) {
  for (TControl* C : Controls)
    if (auto* S = dynamic_cast<TStyledControl*>(C); S && S->IsNeedStyleLookup()) S->ApplyStyleLookup();
  for (TControl* C : Controls)
    if (TControl* Row = C ? C->ParentControl() : nullptr) Row->Realign();
}

TkvTextResource* ForegroundText(TkvSlideElement* E) {
  TkvElementPainter* P = E ? E->ForegroundPainter() : nullptr;
  return P ? dynamic_cast<TkvTextResource*>(P->Resource()) : nullptr;
}

}  // namespace

// --- Loading ------------------------------------------------------------------------------------

void TFrame_Options::LoadSongPage() {
  if (ScrollBox_Song) ScrollBox_Song->SetEnabled(FOutputEnabled);
  // The cards exist once the page is built; their first paint lines up their controls.
  if (Frame_SongLayouts && Frame_SongLayouts->Layout_Contents && !Frame_SongLayouts->Layout_Contents->OnPrepareForPaint)
    Frame_SongLayouts->Layout_Contents->OnPrepareForPaint = [this](TObject* S) {
      Frame_SongLayoutsLayout_ContentsPrepareForPaint(S);
    };
  if (Frame_SongCopyright && Frame_SongCopyright->Layout_Contents &&
      !Frame_SongCopyright->Layout_Contents->OnPrepareForPaint)
    Frame_SongCopyright->Layout_Contents->OnPrepareForPaint = [this](TObject* S) {
      Frame_SongCopyrightLayout_ContentsPrepareForPaint(S);
    };

  if (!FOutputEnabled) {
    if (Edit_CopyrightInfo) Edit_CopyrightInfo->SetTextNoChange(String());
    return;
  }
  // A disabled box reads unchecked: each control is enabled before its state is set.
  if (CheckBox_SongShowLabels && FPrevSongElement)
    CheckBox_SongShowLabels->SetCheckedNoChange(
        !VarBool(FPrevSongElement->GetTextStylePropertyValue(u"Text_Style_102", u"Hidden")));
  Enable(Button_LabelFont, CheckBox_SongShowLabels && CheckBox_SongShowLabels->IsChecked());

  if (!Frame_SongCopyright || !Frame_SongCopyright->Visible() || !FPrevCopyrightElement) return;
  const bool Shown = !FPrevCopyrightElement->Hidden();
  if (CheckBox_SongCopyrightVisible) CheckBox_SongCopyrightVisible->SetCheckedNoChange(Shown);
  for (TControl* C : std::initializer_list<TControl*>{Button_CopyrightFont, Label_SongCopyrightLicenseInfo,
                                                      Edit_CopyrightInfo, CheckBox_CopyrightFirstSlideOnly})
    Enable(C, Shown);
  if (Edit_CopyrightInfo)
    Edit_CopyrightInfo->SetTextNoChange(
        VarToStr(FPrevCopyrightElement->GetStylePropertyValue(cCopyrightAttributes, cLicenseInfo)));
  if (CheckBox_CopyrightFirstSlideOnly)
    CheckBox_CopyrightFirstSlideOnly->SetCheckedNoChange(
        VarBool(FPrevCopyrightElement->GetStylePropertyValue(cCopyrightAttributes, cFirstSlideOnly)));
}

// --- Song Layout --------------------------------------------------------------------------------

void TFrame_Options::Button_SongFontSelect(TObject*) {
  if (!FPrevSongElement || !Button_SongFont) return;
  TFrame_PopupFontOptions::PopupFontOptions(Button_SongFont, Button_SongFont, {FPrevSongElement, FScreenSongElement},
                                            fsoNormal, 0, fhaoNormal, fvaoNormal, 101, true, true, true, true,
                                            [this](TObject* S) { SongFontChanged(S); });
}

void TFrame_Options::SongFontChanged(TObject*) {
  UpdateRelativeFontSize(FPrevSongElement, FScreenSongElement, 101, 102);
}

void TFrame_Options::CheckBox_SongShowLabelsChange(TObject*) {
  if (!CheckBox_SongShowLabels) return;
  SetElementTextStyleValue(FPrevSongElement, FScreenSongElement, 102, u"Hidden", dtBoolean,
                           Variant(!CheckBox_SongShowLabels->IsChecked()));
  LoadSongPage();
}

void TFrame_Options::Button_LabelFontSelect(TObject*) {
  if (!FPrevSongElement || !Button_LabelFont) return;
  const double Reference = VarNumber(FPrevSongElement->GetTextStylePropertyValue(u"Text_Style_101", u"Font_Size"));
  TFrame_PopupFontOptions::PopupFontOptions(Button_LabelFont, Button_LabelFont, {FPrevSongElement, FScreenSongElement},
                                            fsoRelative, Reference, fhaoNormal, fvaoNone, 102, false, false, false,
                                            true, nullptr);
}

void TFrame_Options::Frame_SongLayoutsLayout_ContentsPrepareForPaint(TObject*) {
  if (FSongLayoutsAligned || !Button_SongFont || !Button_LabelFont) return;
  FSongLayoutsAligned = true;
  StyleNow({Label_SongFont, Button_SongFont, CheckBox_SongShowLabels, Button_LabelFont});
  AlignControlEdges({Button_SongFont, Button_LabelFont}, {false, false}, 2, 2);
}

// --- Copyright Info -----------------------------------------------------------------------------

void TFrame_Options::CheckBox_SongCopyrightVisibleChange(TObject*) {
  if (!CheckBox_SongCopyrightVisible) return;
  const bool Value = CheckBox_SongCopyrightVisible->IsChecked();
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->CopyrightVisibleChanged(Value);
  else
    CopyrightVisibleChanged(Value);
}

void TFrame_Options::Button_CopyrightFontSelect(TObject*) {
  if (!FPrevCopyrightElement || !Button_CopyrightFont) return;
  TFrame_PopupFontOptions::PopupFontOptions(Button_CopyrightFont, Button_CopyrightFont,
                                            {FPrevCopyrightElement, FScreenCopyrightElement}, fsoNormal, 0,
                                            fhaoNormal, fvaoNone, 103, true, false, false, true,
                                            [this](TObject* S) { CopyrightFontEdited(S); });
}

void TFrame_Options::CopyrightFontEdited(TObject*) {
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->CopyrightFontChanged(FPrevCopyrightElement);
  else
    CopyrightFontChanged(FPrevCopyrightElement);
}

void TFrame_Options::Edit_CopyrightInfoChangeTracking(TObject*) {
  if (!Edit_CopyrightInfo) return;
  const String Value = Edit_CopyrightInfo->Text();
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->UpdateCopyrightInfoText(Value);
  else
    UpdateCopyrightInfoText(Value);
}

void TFrame_Options::CheckBox_CopyrightFirstSlideOnlyChange(TObject*) {
  if (!CheckBox_CopyrightFirstSlideOnly) return;
  const bool Value = CheckBox_CopyrightFirstSlideOnly->IsChecked();
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->CopyrightFirstSlideOnlyChanged(Value);
  else
    CopyrightFirstSlideOnlyChanged(Value);
}

void TFrame_Options::Frame_SongCopyrightLayout_ContentsPrepareForPaint(TObject*) {
  if (FSongCopyrightAligned || !Button_CopyrightFont || !Edit_CopyrightInfo) return;
  FSongCopyrightAligned = true;
  StyleNow({CheckBox_SongCopyrightVisible, Button_CopyrightFont, Label_SongCopyrightLicenseInfo, Edit_CopyrightInfo});
  AlignControlEdges({Button_CopyrightFont, Edit_CopyrightInfo}, {false, true}, 3, 2);
}

// --- The copyright block on every page ------------------------------------------------------------

void TFrame_Options::CopyrightVisibleChanged(bool IsVisible) {
  if (!FPrevCopyrightElement) return;
  {
    const TOwnersLock Owners(FPrevCopyrightElement, FScreenCopyrightElement);
    for (TkvSlideElement* E : {FPrevCopyrightElement, FScreenCopyrightElement}) {
      if (!E) continue;
      E->SetHidden(!IsVisible);
      RefreshElement(E);
    }
  }
  CopyrightFontChanged(FPrevCopyrightElement);
  LoadSongPage();
}

void TFrame_Options::CopyrightFontChanged(TkvSlideElement* Element) {
  if (!Element || !FPrevCopyrightElement) return;
  const TOwnersLock Owners(FPrevCopyrightElement, FScreenCopyrightElement);

  if (Element != FPrevCopyrightElement) {
    // Another page's copyright block: this page's elements take its visibility and styles.
    for (TkvSlideElement* E : {FPrevCopyrightElement, FScreenCopyrightElement}) {
      if (!E || E == Element) continue;
      E->SetHidden(Element->Hidden());
      for (const char16_t* Section :
           {u"Text_Style_103", u"Text_Layout_Copyright", u"Text_Margins_Copyright", u"Text_Format_Copyright"})
        E->ApplyStyleProperties(Section, Element);
      RefreshElement(E);
    }
  }

  double H = 0;
  if (!FPrevCopyrightElement->Hidden()) {
    H = 2 * VarNumber(FPrevCopyrightElement->GetTextStylePropertyValue(u"Text_Style_103", u"Font_Size"));
    if (H > cMaxCopyrightHeight) {
      // The cut goes to the output's copy too, so that the live preview shows the size that
      // is kept.
      SetElementTextStyleValue(FPrevCopyrightElement, FScreenCopyrightElement, 103, u"Font_Size", dtNumeric,
                               Variant(cMaxCopyrightFontSize));
      H = cMaxCopyrightHeight;
    }
  }
  const float X = FPrevCopyrightElement->DimsValue(0);
  const float Width = FPrevCopyrightElement->DimsValue(2);
  for (TkvSlideElement* E : {FPrevCopyrightElement, FScreenCopyrightElement})
    if (E) E->SetPosition(X, float(1 - H), Width, float(H));
}

void TFrame_Options::UpdateCopyrightInfoText(const String& Value) {
  if (!FPrevCopyrightElement) return;
  SetElementStyleValue(FPrevCopyrightElement, FScreenCopyrightElement, cCopyrightAttributes, cLicenseInfo, dtStr,
                       Variant(Value));
  UpdateCopyrightInfo();
}

void TFrame_Options::CopyrightFirstSlideOnlyChanged(bool Value) {
  if (!FPrevCopyrightElement) return;
  SetElementStyleValue(FPrevCopyrightElement, FScreenCopyrightElement, cCopyrightAttributes, cFirstSlideOnly,
                       dtBoolean, Variant(Value));
  UpdateCopyrightInfo();
}

void TFrame_Options::UpdateCopyrightInfo() {
  for (TkvPresentation* P : {FPrevPresentation, FPreviewLiveOutput ? FScreenPresentation : nullptr}) {
    if (!P) continue;
    LockPresentation(P);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() { UnLockPresentation(P); }
    } Unlock{P};
    TkvSlide* S = P->FindSlideByUID(u"SONG");
    TkvSlideElement* E = S ? S->FindElementByUID(u"COPYRIGHT") : nullptr;
    TkvTextResource* Text = ForegroundText(E);
    if (!Text) continue;
    {
      TkvUpdateBatch Batch(E);
      SetCopyrightElementText(Text, LoadResString(SSampleSongTitle), LoadResString(SSampleAuthor),
                              LoadResString(SSampleCopyright),
                              VarToStr(E->GetStylePropertyValue(cCopyrightAttributes, cLicenseInfo)));
    }
    RefreshElement(E);
  }
}
