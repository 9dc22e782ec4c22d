// The editor's text tools on a slide's selected text elements: whether the font size or the
// list level can step, the attributes of the selected text, and one attribute command into the
// rich text or, while a theme is edited, into the template text styles the text uses.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>

#include "KV.Int32List.h"
#include "LM.PresentationsDefaults.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementText.h"

namespace {

// Selected (by the user or internally), not static, with a text resource; with SkipHidden
// also visible.
TkvTextResource* TakingPartText(const TkvSlideElement* E, bool SkipHidden) {
  if (!(E->Selected() || E->InternalSelected()) || !E->HasText()) return nullptr;
  if (E->StaticElement() || (SkipHidden && E->Hidden())) return nullptr;
  return dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
}

// Non-finite or non-numeric style values count as 0.
double NumberOf(const Variant& V) {
  const double D = VarIsNumeric(V) ? V.AsDouble() : 0.0;
  return std::isfinite(D) ? D : 0.0;
}

// An alpha of 0..255 as a whole percentage, ties to the even neighbour.
uint8_t AlphaToOpacity(const Variant& V) {
  return uint8_t(std::clamp(std::nearbyint(V.AsDouble() / 255.0 * 100.0), 0.0, 100.0));
}

// What one theme edit writes into a template text style, given the presentation's font-size
// conversion and target area.
class TThemeStyleWriter {
 public:
  TThemeStyleWriter(TkvSlideElement* Element, TaeAttributeVar Attrib, const Variant& Value,
                    const Ref<IkvDPIHelper>& DPI, int32_t Area)
      : FElement(Element), FAttrib(Attrib), FValue(Value), FDPI(DPI), FArea(Area) {}

  void Write(int32_t StyleNo) {
    const String S = TextStyleKey(StyleNo);
    switch (FAttrib) {
      case avFont: Put(S, u"Font_Name", dtStr, FValue.AsString()); break;
      case avSize: Put(S, u"Font_Size", dtNumeric, FDPI->PointToPercent(FValue.AsDouble())); break;
      case avColor: Put(S, u"Font_Color", dtInt, FValue.AsInteger()); break;
      case avAlpha: Put(S, u"Font_Opacity", dtByte, AlphaToOpacity(FValue)); break;
      case avBold: Put(S, u"Font_Bold", dtBoolean, FValue.AsBoolean()); break;
      case avItalic: Put(S, u"Font_Italic", dtBoolean, FValue.AsBoolean()); break;
      case avStrikeThrough: Put(S, u"Font_StrikeThrough", dtBoolean, FValue.AsBoolean()); break;
      case avUnderline: Put(S, u"Font_Underline", dtBoolean, FValue.AsBoolean()); break;
      case avSuperscript: Put(S, u"Font_Superscript", dtBoolean, FValue.AsBoolean()); break;
      case avSubscript: Put(S, u"Font_Subscript", dtBoolean, FValue.AsBoolean()); break;
      case avFontSizeAdjust: {
        const double Points = FDPI->PercentToPoint(NumberOf(FElement->GetTextStylePropertyValue(S, u"Font_Size")));
        Put(S, u"Font_Size", dtNumeric, FDPI->PointToPercent(std::max(1.0, Points + FValue.AsInteger())));
        break;
      }
      case avParaAlignment: Put(S, u"Text_Alignment", dtByte, uint8_t(FValue.AsInteger())); break;
      case avParaListLevel: Put(S, u"Indent_Level", dtInt, FValue.AsInteger()); break;
      case avParaBulletType: Put(S, u"Bullet_Type", dtByte, uint8_t(FValue.AsInteger())); break;
      case avParaBulletText: Put(S, u"Bullet_Text", dtStr, FValue.AsString()); break;
      case avStroke: Put(S, u"Outline_Enabled", dtBoolean, FValue.AsBoolean()); break;
      case avStrokeColor: Put(S, u"Outline_Color", dtInt, FValue.AsInteger()); break;
      case avStrokeAlpha: Put(S, u"Outline_Opacity", dtByte, AlphaToOpacity(FValue)); break;
      case avStrokeWidth: PutOverArea(S, u"Outline_Size"); break;
      case avStrokeJoin: Put(S, u"Outline_Join", dtByte, uint8_t(FValue.AsInteger())); break;
      case avStrokePosition: Put(S, u"Outline_Position", dtByte, uint8_t(FValue.AsInteger())); break;
      case avShadow: Put(S, u"Shadow_Enabled", dtBoolean, FValue.AsBoolean()); break;
      case avShadowColor: Put(S, u"Shadow_Color", dtInt, FValue.AsInteger()); break;
      case avShadowAlpha: Put(S, u"Shadow_Opacity", dtByte, AlphaToOpacity(FValue)); break;
      case avShadowRadius: PutOverArea(S, u"Shadow_Blur"); break;
      case avShadowAngle: Put(S, u"Shadow_Angle", dtInt, FValue.AsInteger()); break;
      case avShadowOffset: PutOverArea(S, u"Shadow_Offset"); break;
      case avEverything:
      case avEverythingExceptListStyles:
        if (FromMasterOrTheme()) FElement->ResetStyleProperties(S);
        break;
      default: break;  // no template style value stands for the others
    }
    if (FAttrib == avSize || FAttrib == avFontSizeAdjust) {
      if (StyleNo == 101) UpdateDependent(102, 101);
      if (StyleNo == 201) {
        UpdateDependent(202, 201);
        UpdateDependent(203, 201);
      }
    }
  }

  bool FromMasterOrTheme() const { return FElement->HasMasterSource(2, false) || FElement->IsFromTheme(); }

 private:
  void Put(const String& S, const char16_t* Key, TkvFieldType Type, const Variant& V) {
    FElement->SetStylePropertyValue(S, Key, Type, V);
  }
  // Pixels of the target as a fraction of its area; nothing over a zero target.
  void PutOverArea(const String& S, const char16_t* Key) {
    if (FArea != 0) Put(S, Key, dtNumeric, FValue.AsDouble() / FArea);
  }
  // A hidden dependent style follows its parent's size at its own relative size.
  void UpdateDependent(int32_t Dependent, int32_t Parent) {
    const String D = TextStyleKey(Dependent);
    if (!AsBool(FElement->GetTextStylePropertyValue(D, u"Hidden"))) return;
    const double ParentSize = NumberOf(FElement->GetTextStylePropertyValue(TextStyleKey(Parent), u"Font_Size"));
    const double Relative = NumberOf(FElement->GetTextStylePropertyValue(D, u"Font_Relative_Size"));
    Put(D, u"Font_Size", dtNumeric, ParentSize * Relative);
  }

  TkvSlideElement* FElement;
  TaeAttributeVar FAttrib;
  const Variant& FValue;
  Ref<IkvDPIHelper> FDPI;
  int32_t FArea;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text attributes of the selected text elements
// ---------------------------------------------------------------------------------------------

bool TkvSlide::CanFontSizeAdjust(int32_t Value) {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr) return false;
  TkvShowControllerLock L(SC);
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvTextResource* T = TakingPartText(Elements(I), false);
    if (T != nullptr && !T->CanFontSizeAdjust(float(Value))) return false;
  }
  return true;
}

bool TkvSlide::CanListLevelAdjust(int32_t Value) {
  TkvShowControllerBase* SC = ShowController();
  TkvPresentation* P = Presentation();
  if (SC == nullptr || P == nullptr || P->IsThemeEdit()) return false;
  TkvShowControllerLock L(SC);
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvTextResource* T = TakingPartText(Elements(I), false);
    if (T != nullptr && !T->CanListLevelAdjust(Value)) return false;
  }
  return true;
}

void TkvSlide::GetSelectedTextAttributes(TaeTextAttributes& SelTextAttrib, TaeParagraphAttributes& SelParaAttrib) {
  TkvSlideLock L(this);
  for (int32_t I = 0; I < ElementCount(); ++I)
    if (TkvTextResource* T = TakingPartText(Elements(I), true))
      T->UpdateSelectionTextAttributes(SelTextAttrib, SelParaAttrib);
}

void TkvSlide::SetSelectedTextAttribute(double TextSize, TaeAttributeVar Attrib, const Variant& Value) {
  (void)TextSize;
  TkvShowControllerBase* SC = ShowController();
  TkvPresentation* P = Presentation();
  if (SC == nullptr || P == nullptr) return;
  if (Attrib == avFontSizeAdjust && !CanFontSizeAdjust(Value.AsInteger())) return;
  if (Attrib == avParaListLevelAdjust && !CanListLevelAdjust(Value.AsInteger())) return;
  // Closed in reverse order: the slide's update, the controller's, then its lock.
  TkvShowControllerLock L(SC);
  TkvUpdateBatch ControllerBatch(SC);
  TkvUpdateBatch SlideBatch(this);
  const bool ThemeEdit = P->IsThemeEdit();
  Ref<IkvDPIHelper> DPI = P->DPIHelper();
  if (!DPI) DPI = MakeRef<TkvDPIHelper>();
  const int32_t Area = P->TargetArea();
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    TkvTextResource* T = TakingPartText(E, true);
    if (T == nullptr) continue;
    if (!ThemeEdit) {
      T->SetAttribute(Attrib, Value);
      if (Attrib == avParaListLevelAdjust) E->InvalidateTextStyles();
      continue;
    }
    TThemeStyleWriter Writer(E, Attrib, Value, DPI, Area);
    if ((Attrib == avEverything || Attrib == avEverythingExceptListStyles) && !T->Focused()) {
      if (Writer.FromMasterOrTheme()) E->ResetStyleProperties(u"Text_Styles");
      continue;
    }
    const std::unique_ptr<TkvInt32List> Styles = T->CreateSelectedTextStyleList();
    if (!Styles) continue;
    for (int32_t N = 0; N < Styles->Count(); ++N) Writer.Write(int32_t(Styles->Items()[N]));
  }
  // A theme slide the command left with nothing of its own goes back to its theme (skipped
  // when the command raised).
  RestoreThemeIfNotModifed();
}
