// What the presentation editor's inspector reads from and writes into one slide's selection:
// the merged style values of the slide and its selected elements (a key that met two different
// values is marked with "$" + key), the set level of each style section, and one value written
// back into every selected element as one undo step. Also the slide's selection flag.
#include "LM.Presentations.h"

#include <cstdint>

#include "LM.SlideElementColor.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "System.Math.h"
#include "System.Variants.h"

namespace {

constexpr const char16_t* SetSelectionValKind = u"sl-setselectionval";
constexpr const char16_t* SetSelectionValCaption = u"Slide Selection Property Change";

// Writes V under Section / Key; when the key held a different value, "$" + Key becomes True.
// The last contribution stands.
void MergeValue(TkvPropertySet* Set, const String& Section, const String& Key, TkvFieldType FieldType,
                const Variant& V) {
  TkvPropertyValue* F = Set->Field(Section, Key);
  if (F != nullptr) {
    if (F->AsVariant() != V) Set->Field(Section, u"$" + Key, true, dtBoolean)->SetAsBoolean(true);
  } else {
    F = Set->Field(Section, Key, true, FieldType);
  }
  F->SetAsVariant(V);
}

// Written without difference marking.
void SetFlag(TkvPropertySet* Set, const String& Section, const String& Key) {
  Set->Field(Section, Key, true, dtBoolean)->SetAsBoolean(true);
}

void SetLevel(TkvPropertySet* Set, const String& Section, int32_t Level) {
  Set->Field(Section, u"$set_level$", true, dtByte)->SetAsByte(uint8_t(Level & 0xFF));
}

bool CountsAsSelected(const TkvSlideElement* E) { return E->Selected() || E->InternalSelected(); }

bool IsBackgroundElement(const TkvSlideElement* E) { return E->UID() == u"BACKGROUND"; }

int32_t RoundedMargin(const TkvSlideElement* E, const String& Key, float Extent) {
  const Variant V = E->GetStylePropertyValue(u"Text_Margins", Key);
  double Fraction = 0;
  try {
    if (!VarIsClear(V) && !VarIsNull(V)) Fraction = V.AsDouble();
  } catch (const Exception&) {  // a value that is no number counts as no margin
    Fraction = 0;
  }
  return int32_t(Round(Fraction * double(Extent)));
}

bool StyleBool(const TkvSlideElement* E, const String& Section, const String& Key) {
  return AsBool(E->GetStylePropertyValue(Section, Key));
}

// The painter's content under Section S; the slide background's opacity is its element's.
void MergePainter(TkvPropertySet* Set, const String& S, TkvElementPainter* P, TkvSlideElement* E) {
  TkvShowResource* R = P != nullptr ? P->Resource() : nullptr;
  if (R == nullptr) {
    MergeValue(Set, S, u"FillType", dtByte, Variant(uint8_t(0)));
    return;
  }
  MergeValue(Set, S, u"Type", dtByte, Variant(uint8_t(R->ResourceType())));
  if (R->ResourceType() != rtAudio)
    MergeValue(Set, S, u"Opacity", dtByte, Variant(uint8_t(S == u"SlideBackground" ? E->Opacity() : P->Opacity())));

  if (auto* C = dynamic_cast<TkvColorResource*>(R)) {
    MergeValue(Set, S, u"FillType", dtByte, Variant(uint8_t(1)));
    MergeValue(Set, S, u"Color", dtInt, Variant(int32_t(C->Color())));
  } else if (auto* G = dynamic_cast<TkvGradientResource*>(R)) {
    TkvGradientColors Colors;
    G->GetGradientColors(Colors);
    // Only a one- or two-stop gradient can be shown by the inspector.
    if (Colors.Count() != 1 && Colors.Count() != 2) return;
    MergeValue(Set, S, u"FillType", dtByte, Variant(uint8_t(2)));
    MergeValue(Set, S, u"GradientAngle", dtInt, Variant(G->Angle()));
    MergeValue(Set, S, u"GradientMirror", dtBoolean, Variant(Colors.Count() == 2));
    const TkvGradientColor* First = Colors.GetItems(0);
    MergeValue(Set, S, u"GradientFromColor", dtInt, Variant(int32_t(AlphaColorToGDIColor(First->ColorFrom))));
    MergeValue(Set, S, u"GradientToColor", dtInt, Variant(int32_t(AlphaColorToGDIColor(First->ColorTo))));
  } else if (dynamic_cast<TkvVideoResource*>(R) != nullptr) {
    SetFlag(Set, S, u"Media");
    SetFlag(Set, S, u"VolumeValid");
    SetFlag(Set, S, u"RepeatingValid");
    MergeValue(Set, S, u"FillType", dtByte, Variant(uint8_t(3)));
    MergeValue(Set, S, u"UID", dtStr, Variant(R->UID()));
    MergeValue(Set, S, u"Mute", dtBoolean, Variant(P->Mute()));
    MergeValue(Set, S, u"Volume", dtInt, Variant(P->Volume()));
    MergeValue(Set, S, u"InternalMute", dtBoolean, Variant(E->InternalMute()));
    MergeValue(Set, S, u"RepeatingType", dtByte, Variant(uint8_t(P->RepeatingType())));
    MergeValue(Set, S, u"Interactive", dtBoolean, Variant(P->Interactive()));
    if (R->ResourceType() == rtAudio) {
      MergeValue(Set, S, u"IsAudio", dtBoolean, Variant(true));
    } else {
      MergeValue(Set, S, u"AspectRatio", dtByte, Variant(uint8_t(P->AspectRatio())));
      MergeValue(Set, S, u"Rotation", dtInt, Variant(P->Rotation()));
      MergeValue(Set, S, u"IsFlipped", dtBoolean, Variant(P->IsFlipped()));
      MergeValue(Set, S, u"IsAudio", dtBoolean, Variant(false));
    }
  } else if (dynamic_cast<TkvImageResource*>(R) != nullptr) {
    SetFlag(Set, S, u"Media");
    SetFlag(Set, S, u"AspectValid");
    MergeValue(Set, S, u"FillType", dtByte, Variant(uint8_t(3)));
    MergeValue(Set, S, u"UID", dtStr, Variant(R->UID()));
    MergeValue(Set, S, u"AspectRatio", dtByte, Variant(uint8_t(P->AspectRatio())));
    MergeValue(Set, S, u"Interactive", dtBoolean, Variant(P->Interactive()));
    MergeValue(Set, S, u"Rotation", dtInt, Variant(P->Rotation()));
    MergeValue(Set, S, u"IsFlipped", dtBoolean, Variant(P->IsFlipped()));
    MergeValue(Set, S, u"IsAudio", dtBoolean, Variant(false));
  } else if (dynamic_cast<TkvFeedResource*>(R) != nullptr) {
    SetFlag(Set, S, u"Media");
    SetFlag(Set, S, u"VolumeValid");
    MergeValue(Set, S, u"FillType", dtByte, Variant(uint8_t(3)));
    MergeValue(Set, S, u"UID", dtStr, Variant(R->UID()));
    MergeValue(Set, S, u"Mute", dtBoolean, Variant(P->Mute()));
    MergeValue(Set, S, u"Volume", dtInt, Variant(P->Volume()));
    MergeValue(Set, S, u"InternalMute", dtBoolean, Variant(E->InternalMute()));
    MergeValue(Set, S, u"AspectRatio", dtByte, Variant(uint8_t(P->AspectRatio())));
    MergeValue(Set, S, u"Interactive", dtBoolean, Variant(P->Interactive()));
    MergeValue(Set, S, u"Rotation", dtInt, Variant(P->Rotation()));
    MergeValue(Set, S, u"IsFlipped", dtBoolean, Variant(P->IsFlipped()));
    MergeValue(Set, S, u"IsAudio", dtBoolean, Variant(false));
  } else if (dynamic_cast<TkvTextResource*>(R) != nullptr) {
    SetFlag(Set, u"Text", u"Visible");
    TkvPresentation* Pres = E->Presentation();
    const TRect T = Pres != nullptr ? Pres->TargetSize() : TRect();
    const float W = float(T.Right - T.Left), H = float(T.Bottom - T.Top);
    MergeValue(Set, u"Text_Margins", u"Left", dtInt, Variant(RoundedMargin(E, u"Left", W)));
    MergeValue(Set, u"Text_Margins", u"Top", dtInt, Variant(RoundedMargin(E, u"Top", H)));
    MergeValue(Set, u"Text_Margins", u"Right", dtInt, Variant(RoundedMargin(E, u"Right", W)));
    MergeValue(Set, u"Text_Margins", u"Bottom", dtInt, Variant(RoundedMargin(E, u"Bottom", H)));
    MergeValue(Set, u"Text_Format", u"Auto_Size", dtByte, Variant(uint8_t(E->TextAutoSize())));
    MergeValue(Set, u"Text_Format", u"Normalize_Text", dtBoolean, Variant(E->NormalizeText()));
    MergeValue(Set, u"Text_Format", u"Word_Wrapping", dtBoolean, Variant(E->WordWrapping()));
    for (const char16_t* Key : {u"Capitalize_All", u"Capitalize_First", u"Capitalize_Proper"})
      MergeValue(Set, u"Text_Format", Key, dtBoolean, Variant(StyleBool(E, u"Text_Format", Key)));
    MergeValue(Set, u"Text_Layout", u"Vertical_Alignment", dtByte, Variant(uint8_t(E->VertTextAlignment())));
    MergeValue(Set, u"Foreground", u"Rotation", dtInt, Variant(P->Rotation()));
    MergeValue(Set, u"Foreground", u"IsFlipped", dtBoolean, Variant(P->IsFlipped()));
  } else if (dynamic_cast<TkvShapeResource*>(R) != nullptr) {
    SetFlag(Set, S, u"Shape");
  }

  // Once a contribution to the section was media, every later one adds its texts too.
  TkvPropertyValue* Media = Set->Field(S, u"Media");
  if (Media != nullptr && !Media->IsNull() && Media->AsBoolean()) {
    MergeValue(Set, S, u"Title", dtStr, Variant(R->Title()));
    MergeValue(Set, S, u"Author", dtStr, Variant(R->Author()));
    MergeValue(Set, S, u"Copyright", dtStr, Variant(R->Copyright()));
    MergeValue(Set, S, u"Description", dtStr, Variant(R->Description()));
    MergeValue(Set, S, u"Tags", dtStr, Variant(R->Tags()));
  }
}

// Border, shadow and reflection, then the background painter: what an element that is not
// audio shows around its content.
void MergeElementLooks(TkvPropertySet* Set, TkvSlideElement* E) {
  MergeValue(Set, u"Element", u"Opacity", dtByte, Variant(uint8_t(E->Opacity())));
  MergeValue(Set, u"Element", u"ConstrainDims", dtBoolean, Variant(E->ConstrainDims()));
  MergeValue(Set, u"Border", u"Style", dtByte, Variant(uint8_t(E->Border())));
  if (E->Border() != ebNone) {
    MergeValue(Set, u"Border", u"Color", dtInt, Variant(int32_t(E->BorderColor())));
    MergeValue(Set, u"Border", u"Size", dtInt, Variant(E->BorderSize()));
    MergeValue(Set, u"Border", u"Join", dtByte, Variant(uint8_t(E->BorderJoin())));
    MergeValue(Set, u"Border", u"Position", dtByte, Variant(uint8_t(E->BorderPosition())));
    MergeValue(Set, u"Border", u"Opacity", dtByte, Variant(uint8_t(E->BorderOpacity())));
  }
  MergeValue(Set, u"Shadow", u"Enabled", dtBoolean, Variant(E->Shadow()));
  if (E->Shadow()) {
    MergeValue(Set, u"Shadow", u"Color", dtInt, Variant(int32_t(E->ShadowColor())));
    MergeValue(Set, u"Shadow", u"Radius", dtInt, Variant(int32_t(E->ShadowRadius())));
    MergeValue(Set, u"Shadow", u"Opacity", dtByte, Variant(uint8_t(E->ShadowOpacity())));
    MergeValue(Set, u"Shadow", u"Offset", dtInt, Variant(E->ShadowOffset()));
    MergeValue(Set, u"Shadow", u"Angle", dtInt, Variant(E->ShadowAngle()));
  }
  MergeValue(Set, u"Reflection", u"Enabled", dtBoolean, Variant(E->Reflection()));
  if (E->Reflection()) {
    MergeValue(Set, u"Reflection", u"Size", dtInt, Variant(E->ReflectionSize()));
    MergeValue(Set, u"Reflection", u"Distance", dtInt, Variant(E->ReflectionDistance()));
    MergeValue(Set, u"Reflection", u"Blur", dtInt, Variant(E->ReflectionBlur()));
    MergeValue(Set, u"Reflection", u"Opacity", dtByte, Variant(uint8_t(E->ReflectionOpacity())));
  }
  MergePainter(Set, u"Background", E->BackgroundPainter(), E);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Selection flag and the single selection
// ---------------------------------------------------------------------------------------------

bool TkvSlide::Selected() const {
  if (FHidden) return false;
  if (FSelected) return true;
  TkvPresentation* P = Presentation();
  return P != nullptr && P->CurrentSlide() == this;
}

void TkvSlide::SetSelected(bool Value) {
  TkvSlideLock L(this);
  TkvUpdateBatch Batch(this);
  bool Logging = false;
  if (Value != FSelected) {
    BeginUndoLog(false, u"sl-select", u"Slide Selection");
    Logging = true;
  }
  try {
    if (Logging) {
      Ref<IkvUndoActionPropSet> A;
      if (CreateUndoAction(u"sl-select", u"Slide Selection", A)) {
        A->PropSet()->SetPropertyValue(u"sl-selected-before", dtBoolean, Variant(FSelected));
        A->PropSet()->SetPropertyValue(u"sl-selected-after", dtBoolean, Variant(Value));
      }
    }
    const bool Before = Selected();
    FSelected = Value;
    if (Selected() != Before) SelectionChanged();
    if (!FSelected) UnSelectElements();
  } catch (...) {
    if (Logging) EndUndoLog();
    throw;
  }
  if (Logging) EndUndoLog();
}

TkvSlideElement* TkvSlide::SelectedElement() const { return FElementList ? FElementList->SelectedElement() : nullptr; }

TkvShowResourceData* TkvSlide::SelectedResource() const {
  TkvSlideElement* E = SelectedElement();
  return E != nullptr && E->ForegroundPainter() != nullptr ? E->ForegroundPainter()->ResourceData() : nullptr;
}

void TkvSlide::SetAlwaysStartFromBeginning(bool Value) {
  SetSlideSectionValue(u"TransitionIn", u"AlwaysReset", dtBoolean, Variant(Value));
}

// ---------------------------------------------------------------------------------------------
// The merged styles of the selection
// ---------------------------------------------------------------------------------------------

void TkvSlide::GetSelectedStyles(TkvPropertySet* StyleProperties) {
  TkvSlideLock L(this);
  TkvUpdateBatch Batch(this);
  TkvPropertySet* Set = StyleProperties;
  const bool HasSelection = FElementList->SelectedCount() > 0;

  const struct {
    const char16_t* Section;
    const char16_t* Key;
    TkvFieldType FieldType;
  } SlideValues[] = {
      {u"TransitionIn", u"UID", dtStr},
      {u"TransitionIn", u"Duration", dtInt},
      {u"TransitionIn", u"LockBackground", dtBoolean},
      {u"TransitionIn", u"AlwaysReset", dtBoolean},
      {u"TransitionIn", u"MirrorEasing", dtBoolean},
      {u"TransitionIn", u"Easing", dtInt},
      {u"SlideAdvance", u"Action", dtByte},
      {u"SlideAdvance", u"Delay", dtInt},
      {u"SlideAdvance", u"Looping", dtBoolean},
  };
  for (const auto& V : SlideValues) {
    Variant Value = GetStylePropertyValue(V.Section, V.Key);
    // A slide without an easing of its own takes the transition's ramp.
    if (V.FieldType == dtInt && String(V.Key) == u"Easing" && (VarIsNull(Value) || VarIsClear(Value)))
      Value = GetStylePropertyValue(V.Section, u"Ramp");
    MergeValue(Set, V.Section, V.Key, V.FieldType, Value);
  }

  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (IsBackgroundElement(E)) {
      MergePainter(Set, u"SlideBackground", E->ForegroundPainter(), E);
      continue;
    }
    if (E->Hidden() || !CountsAsSelected(E)) continue;
    const bool Static = E->StaticElement();
    MergeValue(Set, u"Element", u"Static", dtBoolean, Variant(Static));
    if (Static) continue;
    MergeValue(Set, u"Element", u"IsThemeType", dtBoolean, Variant(E->IsThemeType()));
    MergeValue(Set, u"Element", u"Selected", dtBoolean, Variant(E->Selected()));
    if (E->ElementType() != etAudio) MergeElementLooks(Set, E);
    MergePainter(Set, u"Foreground", E->ForegroundPainter(), E);
    MergePainter(Set, u"Shape", E->ShapePainter(), E);
  }

  auto WriteElementLevels = [Set](const TSetLevels& L) {
    SetLevel(Set, u"Element", L.ElementSetLevel);
    SetLevel(Set, u"Background", L.ElementBKSetLevel);
    SetLevel(Set, u"Foreground", L.ElementFGSetLevel);
    SetLevel(Set, u"Border", L.BorderSetLevel);
    SetLevel(Set, u"Shadow", L.ShadowSetLevel);
    SetLevel(Set, u"Reflection", L.ReflectionSetLevel);
    for (const char16_t* S : {u"Text", u"Text_Format", u"Text_Margins", u"Text_Layout"})
      SetLevel(Set, S, L.TextSetLevel);
    SetLevel(Set, u"Text_Styles", L.TextStylesSetLevel);
    SetLevel(Set, u"Shape", L.ShapeSetLevel);
  };
  const TSetLevels Pass0 = GetSetLevels(0);
  SetLevel(Set, u"Slide", Pass0.SlideSetLevel);
  SetLevel(Set, u"SlideBackground", Pass0.BackgroundSetLevel);
  SetLevel(Set, u"SlideAdvance", Pass0.SlideAdvance);
  SetLevel(Set, u"TransitionIn", Pass0.TransitionSetLevel);
  // With a selection the element sections tell what the selected elements set.
  WriteElementLevels(HasSelection ? GetSetLevels(1) : Pass0);
}

void TkvSlide::GetSelectedStylesHot(TkvPropertySet* StyleProperties) {
  TkvSlideLock L(this);
  TkvUpdateBatch Batch(this);
  TkvPropertySet* Set = StyleProperties;
  for (const char16_t* Key : {u"IsFlipped", u"Rotation", u"Left", u"Top", u"Width", u"Height"}) {
    Set->Remove(u"Element", Key);
    Set->Remove(u"Element", u"$" + String(Key));
  }
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (IsBackgroundElement(E) || E->Hidden() || E->StaticElement() || !CountsAsSelected(E) ||
        E->ElementType() == etAudio)
      continue;
    MergeValue(Set, u"Element", u"Rotation", dtInt, Variant(E->Rotation()));
    MergeValue(Set, u"Element", u"IsFlipped", dtBoolean, Variant(E->IsFlipped()));
    const TkvVectorRectF R = E->TargetDimsRotated();
    MergeValue(Set, u"Element", u"Left", dtInt, Variant(int32_t(Round(R.Left))));
    MergeValue(Set, u"Element", u"Top", dtInt, Variant(int32_t(Round(R.Top))));
    MergeValue(Set, u"Element", u"Width", dtInt, Variant(int32_t(Round(R.Width))));
    MergeValue(Set, u"Element", u"Height", dtInt, Variant(int32_t(Round(R.Height))));
  }
}

// ---------------------------------------------------------------------------------------------
// Writing values back
// ---------------------------------------------------------------------------------------------

void TkvSlide::SetSlideSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                    const Variant& Value) {
  SetStylePropertyValue(Section, FieldName, FieldType, Value);
}

void TkvSlide::SetSelectedSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                       const Variant& Value, bool IsTextProperty) {
  TkvSlideLock L(this);
  TkvUpdateBatch Batch(this);
  BeginUndoLog(false, SetSelectionValKind, SetSelectionValCaption);
  try {
    // The first action refreshes after an undo, the last after a redo: each runs once every
    // element's value is back.
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(SetSelectionValKind, SetSelectionValCaption, A)) {
      A->PropSet()->SetPropertyValue(u"sl-setselectionval-fn-undo", dtBoolean, Variant(true));
      A->PropSet()->SetPropertyValue(u"sl-setselectionval-fn", dtStr, Variant(FieldName));
    }
    const bool UnlockingStatic = Section == u"Element" && FieldName == u"Static";
    const bool ElementLook =
        Section == u"Element" && (FieldName == u"Rotation" || FieldName == u"Opacity" || FieldName == u"IsFlipped");
    TkvPresentation* P = Presentation();
    const TRect T = P != nullptr ? P->TargetSize() : TRect();
    for (int32_t I = 0; I < FElementList->Count(); ++I) {
      TkvSlideElement* E = FElementList->Items(I);
      if (E->Hidden() || (E->StaticElement() && !UnlockingStatic) || !CountsAsSelected(E) ||
          (IsTextProperty && !E->HasText()))
        continue;
      if (Section == u"Text_Margins") {
        // The inspector shows margins in target pixels; the style keeps fractions of the target.
        const bool Horizontal = FieldName == u"Left" || FieldName == u"Right";
        const double Extent = Horizontal ? double(T.Right - T.Left) : double(T.Bottom - T.Top);
        if (Extent != 0) E->SetStylePropertyValue(Section, FieldName, dtNumeric, Variant(Value.AsDouble() / Extent));
      } else {
        if (ElementLook && (E->ElementType() == etAudio || IsBackgroundElement(E))) continue;
        if (FieldName == u"Rotation") {
          TkvUpdateBatch ElementBatch(E);
          const int32_t Angle = Value.AsInteger();
          if (Section == u"Background") {
            if (E->BackgroundPainter() != nullptr) E->BackgroundPainter()->SetRotation(Angle);
          } else {
            if (Section == u"Foreground") {
              if (E->ForegroundPainter() != nullptr) E->ForegroundPainter()->SetRotation(Angle);
            } else if (Section == u"Element") {
              E->SetRotation(Angle);
            }
            E->InvalidateAutoSizeText();
            E->InvalidatePrepared();
          }
        } else {
          E->SetStylePropertyValue(Section, FieldName, FieldType, Value);
        }
        if (FieldName == u"RepeatingType" || FieldName == u"Interactive")
          StyleChanged();
        else if (FieldName == u"Volume" || FieldName == u"Mute")
          VolumeChanged();
      }
      if (FieldName == u"Mute") E->SetInternalMute(false);
    }
    Ref<IkvUndoActionPropSet> B;
    if (CreateUndoAction(SetSelectionValKind, SetSelectionValCaption, B)) {
      B->PropSet()->SetPropertyValue(u"sl-setselectionval-fn-redo", dtBoolean, Variant(true));
      B->PropSet()->SetPropertyValue(u"sl-setselectionval-fn", dtStr, Variant(FieldName));
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}
