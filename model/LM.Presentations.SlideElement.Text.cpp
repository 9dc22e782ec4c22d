// The slide element's text margins, their push by the theme's edge elements, and its text switches.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>

#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsShared.h"
#include "LM.PresentationsWinResponder.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementText.h"

namespace {

// Holds the Left, Top, Right and Bottom margins and also the "$top$" and "$bottom$" pushes that
// UpdateMarginPush stores.
constexpr const char16_t* MarginSection = u"Text_Margins";

float StyleFloat(const TkvSlideElement* E, const String& Key) {
  // A package may carry a non-finite value: it reads as 0 here and stays stored as it is.
  const Variant V = E->GetStylePropertyValue(MarginSection, Key);
  // A value that is no number, such as a string or an absent key, also reads as 0, so the margin
  // vanishes.
  const double D = VarIsNumeric(V) ? V.AsDouble() : 0.0;
  return std::isfinite(D) ? float(D) : 0.0f;
}

float TargetWidth(const TkvSlideElement* E) {
  TkvPresentation* P = E->Presentation();
  // A width of 0 turns every margin computed from it into 0 for an element outside a presentation.
  if (P == nullptr) return 0;
  const TRect R = P->TargetSize();
  return float(R.Right - R.Left);
}

float TargetHeight(const TkvSlideElement* E) {
  TkvPresentation* P = E->Presentation();
  if (P == nullptr) return 0;
  const TRect R = P->TargetSize();
  return float(R.Bottom - R.Top);
}

// Null when there is no foreground painter or when its resource is not a text, so callers check
// the result even after HasText.
TkvTextResource* TextOf(const TkvSlideElement* E) {
  TkvElementPainter* F = E->ForegroundPainter();
  return F ? dynamic_cast<TkvTextResource*>(F->Resource()) : nullptr;
}

// The auto-size scale of the element's text; 1 for an element without text.
float TextScale(const TkvSlideElement* E) {
  if (!E->HasText()) return 1.0f;
  TkvTextResource* T = TextOf(E);
  return T ? T->AutoSizeScaleFactor() : 1.0f;
}

bool OverlapHorizontally(const TkvVectorRectF& D, const TkvVectorRectF& E) {
  auto Within = [](float X, float L, float R) { return X >= L && X <= R; };
  const float DL = D.Left, DR = D.GetRight(), EL = E.Left, ER = E.GetRight();
  return Within(DL, EL, ER) || Within(DR, EL, ER) || Within(EL, DL, DR) || Within(ER, DL, DR);
}

// The push of a target element by the push sources on its slide, as fractions of the target
// height; false (and no push) for an element that is no push target.
bool ComputeMarginPush(const TkvSlideElement* Element, float& TopPush, float& BottomPush) {
  // Both results are set before the first return, which lets MarginTopPush and the others pass
  // uninitialised floats and ignore the return value.
  TopPush = 0;
  BottomPush = 0;
  if (GetThemeElementInfo(Element->UID()).PushType != tptTarget) return false;
  TkvSlide* Slide = Element->Slide();
  // A target without height or slide still returns true with no push, so UpdateMarginPush can
  // store the zeros over an earlier push.
  if (Element->Height() != 0 && Slide != nullptr) {
    const TkvVectorRectF D = Element->Dims();
    for (const TThemeElementInfo& Info : ThemeElements()) {
      if (Info.PushType != tptSource) continue;
      TkvSlideElement* S = Slide->FindElementByUID(Info.UID);
      // A source that is absent, hidden or without text takes no room and pushes nothing.
      if (S == nullptr || S->Hidden() || !S->HasText()) continue;
      // NEXT_SLIDE pushes even while its text is empty; another source needs text to show.
      if (Info.UID != u"NEXT_SLIDE") {
        TkvTextResource* T = TextOf(S);
        if (T == nullptr || T->IsEmptyText()) continue;
      }
      const TkvVectorRectF E = S->Dims();
      // A source half the slide high or more is not treated as an edge strip. Written as a
      // negation so that a NaN height is skipped too.
      if (!(E.Height < 0.5f) || !OverlapHorizontally(D, E)) continue;
      // Only a source lying on the top or bottom edge pushes, with 0.005 of the height as
      // tolerance.
      if (std::fabs(E.Top) <= 0.005f) {
        // A target that itself reaches beyond the top edge is not pushed from there; the bottom
        // branch has the matching test.
        if (D.Top < -0.005f) continue;
        // The overlap, not the source's height: a source from 0 to 0.12 pushes a target that
        // starts at 0.05 by 0.07. The largest push wins, so sources on the same edge do not add
        // up.
        if (E.GetBottom() > D.Top) TopPush = std::max(TopPush, E.GetBottom() - D.Top);
      } else if (std::fabs(E.GetBottom() - 1.0f) <= 0.005f) {
        if (D.GetBottom() > 1.005f) continue;
        // The mirror case: a source that starts at 0.9 pushes a target ending at 0.97 up by 0.07.
        if (D.GetBottom() > E.Top) BottomPush = std::max(BottomPush, D.GetBottom() - E.Top);
      }
    }
  }
  TopPush = std::max(TopPush, 0.0f);
  BottomPush = std::max(BottomPush, 0.0f);
  return true;
}

}  // namespace

// The stored margins are fractions of the target size, left and right of its width, top and bottom
// of its height: 0.02 of 1920 gives 38.4.
float TkvSlideElement::MarginLeft() const { return TargetWidth(this) * StyleFloat(this, u"Left"); }
float TkvSlideElement::MarginTop() const { return TargetHeight(this) * StyleFloat(this, u"Top"); }
float TkvSlideElement::MarginRight() const { return TargetWidth(this) * StyleFloat(this, u"Right"); }
float TkvSlideElement::MarginBottom() const { return TargetHeight(this) * StyleFloat(this, u"Bottom"); }

// The rectangle carries four edge widths, not a position; Right and Bottom are not coordinates.
// The scaled and push variants use it the same way.
TRectF TkvSlideElement::Margin() const { return TRectF(MarginLeft(), MarginTop(), MarginRight(), MarginBottom()); }

float TkvSlideElement::MarginLeftScaled() const { return MarginLeft() * TextScale(this); }
float TkvSlideElement::MarginTopScaled() const { return MarginTop() * TextScale(this); }
float TkvSlideElement::MarginRightScaled() const { return MarginRight() * TextScale(this); }
float TkvSlideElement::MarginBottomScaled() const { return MarginBottom() * TextScale(this); }

TRectF TkvSlideElement::MarginScaled() const {
  const float S = TextScale(this);
  const TRectF M = Margin();
  return TRectF(M.Left * S, M.Top * S, M.Right * S, M.Bottom * S);
}

float TkvSlideElement::MarginXScaled() const { return (MarginLeft() + MarginRight()) * TextScale(this); }
float TkvSlideElement::MarginYScaled() const { return (MarginTop() + MarginBottom()) * TextScale(this); }

// The push is computed afresh from the slide's present elements and not read from the stored
// "$top$". A push of 0.07 on a 1080 high target gives 75.6.
float TkvSlideElement::MarginTopPush() const {
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  return TargetHeight(this) * Top;
}

float TkvSlideElement::MarginBottomPush() const {
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  return TargetHeight(this) * Bottom;
}

TRectF TkvSlideElement::MarginPush() const {
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  const float H = TargetHeight(this);
  // The sides stay 0, because sources push only from the top and bottom edges.
  return TRectF(0, H * Top, 0, H * Bottom);
}

// Gives the three margin sets in one call, with a single lookup of the text scale and a single
// walk over the push sources.
void TkvSlideElement::GetMarginDetails(TRectF& AMargin, TRectF& AMarginScaled, TRectF& AMarginPush) const {
  AMargin = Margin();
  const float S = TextScale(this);
  AMarginScaled = TRectF(AMargin.Left * S, AMargin.Top * S, AMargin.Right * S, AMargin.Bottom * S);
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  const float H = TargetHeight(this);
  AMarginPush = TRectF(0, H * Top, 0, H * Bottom);
}

// Returns whether the computed push differs from the stored one; with Store false it only
// compares. An element that is no push target returns false with both pushes at 0.
bool TkvSlideElement::UpdateMarginPush(float& TopPush, float& BottomPush, bool Store) {
  if (!ComputeMarginPush(this, TopPush, BottomPush)) return false;
  // The element's own stored values, not the inherited ones.
  TkvPropertyValue* Section = FStyleProperties->Field(MarginSection);
  TkvPropertySet* Own = Section && Section->FieldType() == dtPropSet ? Section->GetPropSet() : nullptr;
  auto Stored = [Own](const String& Key, float Value) {
    // A missing key counts as different, so the first storing call writes even a push of 0.
    if (Own == nullptr || !Own->Contains(Key)) return false;
    const Variant V = Own->GetPropertyValue(Key, Variant());
    // Compared as float: the value was stored as a double made from a float, so it converts back
    // exactly and an unchanged push compares equal.
    return VarIsNumeric(V) && float(V.AsDouble()) == Value;
  };
  const bool Changed = !(Stored(u"$top$", TopPush) && Stored(u"$bottom$", BottomPush));
  if (Store && Changed) {
    // A field of another type under this name is removed first, so that the next line can create
    // the section as a property set.
    if (Section && Section->FieldType() != dtPropSet) FStyleProperties->Remove(MarginSection);
    TkvPropertySet* Set = FStyleProperties->Field(MarginSection, true, dtPropSet)->GetPropSet();
    Set->SetPropertyValue(u"$top$", dtNumeric, Variant(double(TopPush)));
    Set->SetPropertyValue(u"$bottom$", dtNumeric, Variant(double(BottomPush)));
  }
  return Changed;
}

void TkvSlideElement::InvalidateTextStyles() {
  if (HasText()) {
    if (TkvTextResource* T = TextOf(this)) {
      // The prepared flag is cleared under the resource's lock, which is released again before the
      // styles are invalidated.
      T->Lock();
      T->SetPrepared(false);
      T->UnLock();
      T->InvalidateTextStyles();
    }
  }
  // Outside the HasText test, so the call goes on down to the derived elements even where this one
  // has no text.
  for (TkvSlideElement* Child : FChildElements) Child->InvalidateTextStyles();
}

// Polygon wrapping applies only to a text that does not scroll.
bool TkvSlideElement::WantTextPolygonWrapping() const { return TextScrolling() == tstNone; }

bool TkvSlideElement::WantTextClipping() const {
  TkvTextResource* T = TextOf(this);
  // A focused text is not clipped, whatever its auto-size mode.
  if (T != nullptr && T->Focused()) return false;
  return TextAutoSize() == tasNone;
}

// ---------------------------------------------------------------------------------------------
// Text styles and their defaults
// ---------------------------------------------------------------------------------------------

namespace {

// The type is used twice: WholeValueOf picks the rounding and the range by it, and the property
// set stores the value under it.
struct TTextDefaultKey {
  const char16_t* Key;
  TkvFieldType Type;
};

// Read in this order when a set is built from the element's style values.
constexpr TTextDefaultKey TextDefaultKeys[] = {
    {u"Font_Name", dtStr},
    {u"Font_Size", dtNumeric},
    {u"Font_Color", dtInt},
    {u"Font_Opacity", dtByte},
    {u"Font_Bold", dtBoolean},
    {u"Font_Italic", dtBoolean},
    {u"Font_StrikeThrough", dtBoolean},
    {u"Font_Underline", dtBoolean},
    {u"Font_Superscript", dtBoolean},
    {u"Font_Subscript", dtBoolean},
    {u"Text_Alignment", dtByte},
    {u"Outline_Enabled", dtBoolean},
    {u"Outline_Color", dtInt},
    {u"Outline_Size", dtNumeric},
    {u"Outline_Join", dtByte},
    {u"Outline_Position", dtByte},
    {u"Outline_Opacity", dtByte},
    {u"Shadow_Enabled", dtBoolean},
    {u"Shadow_Color", dtInt},
    {u"Shadow_Angle", dtInt},
    {u"Shadow_Offset", dtNumeric},
    {u"Shadow_Blur", dtNumeric},
    {u"Shadow_Opacity", dtByte},
    {u"Indent_Level", dtInt},
    {u"Bullet_Type", dtByte},
    {u"Bullet_Text", dtStr},
    {u"Left_Margin", dtNumeric},
    {u"Right_Margin", dtNumeric},
    {u"Top_Margin", dtNumeric},
    {u"Bottom_Margin", dtNumeric},
};

// The row index also addresses FTextStyleRevisions, which has one entry per template row. -1 marks
// an unknown style.
int32_t TemplateRow(int32_t TextStyle) {
  const auto& Rows = TemplateStyles();
  for (int32_t I = 0; I < TemplateStyleCount; ++I)
    if (Rows[size_t(I)].StyleNo == TextStyle) return I;
  return -1;
}

// Non-finite style values read as 0 at use; the stored value is kept.
double Num(const Variant& V) {
  const double D = VarIsNumeric(V) ? V.AsDouble() : 0.0;
  return std::isfinite(D) ? D : 0.0;
}

// Ties to the even neighbour.
int32_t RoundEven(double V) { return int32_t(std::nearbyint(V)); }

// Opacities are 0..100; a value outside is clamped before it is scaled.
uint8_t OpacityOf(const Variant& V) { return uint8_t(RoundEven(std::clamp(Num(V), 0.0, 100.0) / 100 * 255)); }

// A package's value for a whole-number key: a non-finite one reads as 0 (rounding it would
// raise), an opacity is clamped to 0..100 and any other byte to 0..255 before the set's type
// takes it, so that -20 does not wrap to an opaque 236.
Variant WholeValueOf(const TTextDefaultKey& K, const Variant& V) {
  // Strings, booleans, fractional numbers and values that are no number pass through unchanged;
  // only numeric byte and integer keys are adjusted.
  if ((K.Type != dtByte && K.Type != dtInt) || !VarIsNumeric(V)) return V;
  double D = Num(V);
  const std::u16string_view Key(K.Key);
  // The suffix is 8 characters long, so a longer key such as "Font_Opacity" matches. The test
  // comes before the byte test because opacities are bytes too, with a narrower range.
  if (Key.size() > 8 && Key.substr(Key.size() - 8) == u"_Opacity")
    D = std::clamp(D, 0.0, 100.0);
  else if (K.Type == dtByte)
    D = std::clamp(D, 0.0, 255.0);
  else
    D = std::clamp(D, -2147483648.0, 2147483647.0);
  // An opacity of 140 becomes 100, a bullet type of 300 becomes 255, and a tie goes to the even
  // neighbour, so 12.5 becomes 12.
  return Variant(int32_t(std::nearbyint(D)));
}

}  // namespace

bool TkvSlideElement::DoesTextStyleExist(int32_t TextStyle) { return TemplateRow(TextStyle) >= 0; }

// Builds the full set of defaults for one text style and keeps it per style and revision. A
// derived element starts from its master's set and lays its own values over it; otherwise each key
// is looked up through the style values.
Ref<IkvTextDefaultPropSet> TkvSlideElement::FixTextStyles(const String& Section, int32_t TextStyle, int64_t Revision) {
  if (!FTextDefaultItems) {
    FTextDefaultItems = std::make_unique<TkvTextDefaultItems>();
    TkvShowControllerBase* C = ShowController();
    TkvPresentation* P = Presentation();
    // The controller's hash table comes first, then the presentation's; without either the items
    // get none.
    FTextDefaultItems->SetHashTable(C ? C->TextDefaultHashTable() : P ? P->TextDefaultHashTable() : nullptr);
  }
  // Only the same revision reuses the kept set, so a change to the style values shows here only
  // once the revision passed in is a different one.
  if (FTextDefaultItems->GetPropSet(TextStyle) && FTextDefaultItems->GetRevision(TextStyle) == Revision)
    return FTextDefaultItems->GetPropSet(TextStyle);
  Ref<IkvTextDefaultPropSet> Set = TkvTextDefaultItems::CreatePropSet();
  TkvTextDefaultPropertySet& Values = *Set->GetObject();
  TkvSlideElement* Master = FMasterElement;
  TkvPresentation* MasterP = Master ? Master->Presentation() : nullptr;
  // A master in the global presentation does not count here: the recursion up the masters stops
  // below it, and the key by key lookup is used instead.
  if (Master != nullptr && MasterP != nullptr && !MasterP->IsGlobal()) {
    if (Ref<IkvTextDefaultPropSet> M = Master->FixTextStyles(Section, TextStyle, Revision))
      Values.Assign(M->GetObject());
    TkvPropertyValue* Own = FStyleProperties->Field(Section);
    if (Own == nullptr || Own->FieldType() != dtPropSet) {
      if (Own) FStyleProperties->Remove(Section);
      // The section is created where it is missing, so this lookup can add an empty section to the
      // element's own style properties.
      Own = FStyleProperties->Field(Section, true, dtPropSet);
    }
    // Merged after the master's values were assigned, because Assign placed later would discard
    // the element's own.
    Values.Merge(Own->GetPropSet(), true);
  } else {
    for (const TTextDefaultKey& K : TextDefaultKeys)
      Values.SetPropertyValue(K.Key, K.Type, WholeValueOf(K, GetTextStylePropertyValue(Section, K.Key)));
  }
  // The hash is built when the last value is in and before the set is added to the items.
  Values.BuildHash();
  FTextDefaultItems->AddPropSet(Set, TextStyle, Revision);
  return Set;
}

bool TkvSlideElement::GetTextStyleDefaults(int32_t TextStyle, std::unique_ptr<TaeTextAttributes>& TextAttributes,
                                           std::unique_ptr<TaeParagraphAttributes>& ParagraphAttributes,
                                           int64_t Revision) {
  // Cleared at once and filled only at the very end, so an unknown style leaves the caller with
  // two null pointers.
  TextAttributes.reset();
  ParagraphAttributes.reset();
  if (!DoesTextStyleExist(TextStyle)) return false;
  const String Section = TextStyleKey(TextStyle);
  auto TA = std::make_unique<TaeTextAttributes>();
  auto PA = std::make_unique<TaeParagraphAttributes>();
  TA->ResetUpdatedFromSelection();
  PA->ResetUpdatedFromSelection();
  TA->SetTemplateStyle(TextStyle);
  PA->SetTemplateStyle(TextStyle);
  // Revision 0 means the caller has none at hand. UpdateTextStyleDefaults passes the one it has
  // just compared.
  if (Revision == 0) Revision = RevisionFromVariant(GetStylePropertyValue(Section, u"$revision$"));
  Ref<IkvTextDefaultPropSet> Set = FixTextStyles(Section, TextStyle, Revision);
  // V refers into the set, so Set has to stay alive as long as Get is used.
  const TkvTextDefaultPropertySet& V = *Set->GetObject();
  auto Get = [&V](const char16_t* Key) { return V.GetPropertyValue(Key, Variant()); };
  auto IsTrue = [&](const char16_t* Key) { return AsBool(Get(Key)); };
  Ref<IkvDPIHelper> DPI = DPIHelper();
  // An element without a DPI helper gets a default one, since the size, shadow and stroke setters
  // below need one.
  if (!DPI) DPI = MakeRef<TkvDPIHelper>();
  TkvPresentation* P = Presentation();
  // Shadow and outline sizes are stored relative to this area; without a presentation it is 0 and
  // they vanish.
  const double Area = P ? double(P->TargetArea()) : 0;
  TA->SetFont(VarToStr(Get(u"Font_Name")));
  TA->SetSize(float(DPI->PercentToPoint(Num(Get(u"Font_Size")))));
  TA->SetColor(TColor(AsInt(Get(u"Font_Color"))));
  // Opacity 0..100 becomes alpha 0..255: 50 gives 127.5, which rounds to the even 128.
  TA->SetAlpha(OpacityOf(Get(u"Font_Opacity")));
  TA->SetShadow(IsTrue(u"Shadow_Enabled"));
  TA->SetShadowColor(TColor(AsInt(Get(u"Shadow_Color"))));
  TA->SetShadowAngle(AsInt(Get(u"Shadow_Angle")));
  TA->SetShadowOffset(*DPI, RoundEven(Area * Num(Get(u"Shadow_Offset"))));
  TA->SetShadowRadius(*DPI, RoundEven(Area * Num(Get(u"Shadow_Blur"))));
  TA->SetShadowAlpha(OpacityOf(Get(u"Shadow_Opacity")));
  TA->SetStroke(IsTrue(u"Outline_Enabled"));
  TA->SetStrokeColor(TColor(AsInt(Get(u"Outline_Color"))));
  // Clamped to the enumeration, so a stored 200 becomes sjBevel and a negative value the first
  // join. The position below is treated the same way.
  TA->SetStrokeJoin(TaeStrokeJoin(std::clamp(AsInt(Get(u"Outline_Join")), 0, int32_t(sjBevel))));
  TA->SetStrokePosition(TaeStrokePosition(std::clamp(AsInt(Get(u"Outline_Position")), 0, int32_t(spInside))));
  // The stroke width keeps its fraction, unlike the shadow's offset and radius, which are rounded
  // to whole numbers.
  TA->SetStrokeWidth(*DPI, Area * Num(Get(u"Outline_Size")));
  TA->SetStrokeAlpha(OpacityOf(Get(u"Outline_Opacity")));
  TA->SetBold(IsTrue(u"Font_Bold"));
  TA->SetItalic(IsTrue(u"Font_Italic"));
  TA->SetSuperscript(IsTrue(u"Font_Superscript"));
  TA->SetSubscript(IsTrue(u"Font_Subscript"));
  TA->SetUnderline(IsTrue(u"Font_Underline"));
  TA->SetStrikeThrough(IsTrue(u"Font_StrikeThrough"));
  PA->SetAlignment(TaeParagraphAlignment(AsInt(Get(u"Text_Alignment"))));
  PA->SetListLevel(AsInt(Get(u"Indent_Level")));
  PA->SetListBulletType(TaeListBulletType(AsInt(Get(u"Bullet_Type"))));
  PA->SetBulletText(VarToStr(Get(u"Bullet_Text")));
  // Paragraph margins are fractions of the target size rounded to whole units: 0.0333 of 1920 is
  // 63.9 and becomes 64.
  PA->SetMarginLeft(float(RoundEven(TargetWidth(this) * Num(Get(u"Left_Margin")))));
  PA->SetMarginRight(float(RoundEven(TargetWidth(this) * Num(Get(u"Right_Margin")))));
  PA->SetMarginTop(float(RoundEven(TargetHeight(this) * Num(Get(u"Top_Margin")))));
  PA->SetMarginBottom(float(RoundEven(TargetHeight(this) * Num(Get(u"Bottom_Margin")))));
  TextAttributes = std::move(TA);
  ParagraphAttributes = std::move(PA);
  return true;
}

// Pushes the defaults into the text resource, but only for styles the text really uses. Returns
// true when at least one style was applied.
bool TkvSlideElement::UpdateTextStyleDefaults(int32_t TextStyle, bool CheckRevision) {
  if (!HasText()) return false;
  TkvTextResource* T = TextOf(this);
  if (T == nullptr) return false;
  if (FTextStyleRevisions.size() != size_t(TemplateStyleCount)) FTextStyleRevisions.assign(TemplateStyleCount, 0);
  std::vector<int32_t> Candidates;
  // -1 asks for every template style. An unknown number leaves the list empty, and the result is
  // false.
  if (TextStyle == -1) {
    for (const TTemplateStyleInfo& Row : TemplateStyles()) Candidates.push_back(Row.StyleNo);
  } else if (DoesTextStyleExist(TextStyle)) {
    Candidates.push_back(TextStyle);
  }
  // set_intersection needs both inputs in ascending order. Only the candidates are sorted here, so
  // the resource's list has to arrive sorted.
  std::sort(Candidates.begin(), Candidates.end());
  const std::vector<int32_t> Used = T->AttributesDefaultTemplateList();
  std::vector<int32_t> Styles;
  std::set_intersection(Candidates.begin(), Candidates.end(), Used.begin(), Used.end(), std::back_inserter(Styles));
  Ref<IkvDPIHelper> DPI = DPIHelper();
  const int32_t OutputHeight = DPI ? DPI->GetOutputSize().Height() : 0;
  bool Result = false;
  for (int32_t Style : Styles) {
    const int64_t Revision = RevisionFromVariant(GetStylePropertyValue(TextStyleKey(Style), u"$revision$"));
    // Never -1 here, because each candidate comes from the template table or has passed
    // DoesTextStyleExist; the index below depends on it.
    const int32_t Row = TemplateRow(Style);
    if (CheckRevision && OutputHeight == FLastDPIHeight && FTextStyleRevisions[size_t(Row)] == Revision) continue;
    FLastDPIHeight = OutputHeight;
    std::unique_ptr<TaeTextAttributes> TA;
    std::unique_ptr<TaeParagraphAttributes> PA;
    if (GetTextStyleDefaults(Style, TA, PA, Revision)) {
      T->SetAttributeDefaults(*TA, *PA, Style);
      // Recorded only after the defaults were applied, so a style that failed is not taken for up
      // to date.
      FTextStyleRevisions[size_t(Row)] = Revision;
      Result = true;
    }
  }
  return Result;
}

void TkvSlideElement::CheckAutoSizeFactor() {
  TkvTextResource* T = TextOf(this);
  if (T == nullptr) return;
  // In the other modes the factor is dropped both from the resource and from the element's stored
  // "!AutoSizeFactor", so that no old scale remains.
  if (TextAutoSize() != tasText) {
    T->ClearAutoSizeFactor();
    TkvPropertyValue* Section = FStyleProperties->Field(u"Text_Format");
    if (Section && Section->FieldType() == dtPropSet) Section->GetPropSet()->Remove(u"!AutoSizeFactor");
    return;
  }
  // An existing factor is kept. It has to be cleared before this method works out a new one.
  if (T->AutoSizeFactorExists()) return;
  float BaseLine = 0, Factor = 1;
  int32_t Style = 0;
  // The list levels in turn, until a style has a base line; the chain of levels ends at style 0.
  for (int32_t Level = 0; Level < 64; ++Level) {
    Style = TextStyleForLevel(Level);
    T->GetFontSizeBaseLine(Style, BaseLine, Factor);
    // A base line of 0 means that the style gave none, and the next level is tried. Style 0 ends
    // the search even without one; the bound of 64 ends a chain that never reaches it.
    if (BaseLine != 0 || Style == 0) break;
  }
  T->SetAutoSizeFactor(Factor, BaseLine, Style);
}

// The element's own objects are searched first, then the background, foreground and shape
// painters; the first hit wins.
bool TkvSlideElement::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (TkvBeginEndUndoObject::FindUndoObject(ID, UndoAwareObject)) return true;
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter != nullptr && Painter->FindUndoObject(ID, UndoAwareObject)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Screen margins and font fallbacks
// ---------------------------------------------------------------------------------------------

TRectF TkvSlideElement::ElementMarginsScaled() const {
  TRectF M, MS, Push;
  GetMarginDetails(M, MS, Push);
  // The push is added after the scaling: it is room taken by another element and does not shrink
  // with this one's text. A top margin of 20 at scale 0.5 with a push of 75 gives 85.
  const TPointF TL(MS.Left, MS.Top + Push.Top);
  const TPointF BR(MS.Right, MS.Bottom + Push.Bottom);
  TkvSlide* S = Slide();
  // Without a slide there is no screen to convert to, and the margins are returned in target
  // units.
  if (S == nullptr) return TRectF(TL.X, TL.Y, BR.X, BR.Y);
  const TPointF A = S->TargetValToScreen(TL, true);
  const TPointF B = S->TargetValToScreen(BR, true);
  return TRectF(A.X, A.Y, B.X, B.Y);
}

void TkvSlideElement::FontFallbacksChanged() {
  for (TkvElementPainter* Painter : {FForegroundPainter.get(), FBackgroundPainter.get()})
    if (Painter != nullptr && Painter->Resource() != nullptr) Painter->Resource()->FontFallbacksChanged();
}

// Recomputes the push of each target on the slide from the sources' present position, visibility
// and text, so it has to run again after one of these changes.
void TkvSlide::CheckAllMarginLimits() {
  for (const TThemeElementInfo& Info : ThemeElements()) {
    if (Info.PushType != tptTarget) continue;
    TkvSlideElement* E = FindElementByUID(Info.UID);
    float Top, Bottom;
    // Storing the push makes the next call compare equal, so the auto-sized text is invalidated
    // only when the push has changed, not on each run.
    if (E != nullptr && E->UpdateMarginPush(Top, Bottom, true)) E->InvalidateAutoSizeText();
  }
}

