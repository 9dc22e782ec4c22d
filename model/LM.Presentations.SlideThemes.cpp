// The slide's side of the theme hierarchy: the levels at which its sections are set and the
// default checks built on them.
#include "LM.Presentations.h"

#include "LM.PresentationsShared.h"
#include "System.SysUtils.h"

namespace {

// Holds the slide's (the presentation's) lock for a scope.
class TSlideLockScope {
 public:
  explicit TSlideLockScope(TkvSlide* Slide) : FSlide(Slide) { FSlide->Lock(); }
  ~TSlideLockScope() { FSlide->UnLock(); }
  TSlideLockScope(const TSlideLockScope&) = delete;
  TSlideLockScope& operator=(const TSlideLockScope&) = delete;

 private:
  TkvSlide* FSlide;
};

int32_t SetLevelOf(const TkvSlideElement* E, const String& Section) {
  return E->GetStylePropertySetLevel(Section).AsInteger();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Style set levels
// ---------------------------------------------------------------------------------------------

TkvSlide::TSetLevels TkvSlide::GetSetLevels(int32_t Flag) {
  TSetLevels L;
  TSlideLockScope Guard(this);
  L.SlideAdvance = GetStylePropertySetLevel(u"SlideAdvance").AsInteger();
  L.TransitionSetLevel = GetStylePropertySetLevel(u"TransitionIn").AsInteger();
  TkvPresentation* P = Presentation();
  const bool Theme = P && P->IsTheme();
  const bool ThemeEdit = P && P->IsThemeEdit();
  const int32_t OwnLevel = Level();
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    if (Flag != 1 && E->UID() == u"BACKGROUND") {
      L.BackgroundSetLevel |= SetLevelOf(E, u"Background") | SetLevelOf(E, u"Foreground") | SetLevelOf(E, u"Element");
      continue;
    }
    const bool Linked = E->HasMasterSource(1, true);
    const bool FromTheme = E->IsFromTheme();
    bool Accumulate = false;
    switch (Flag) {
      case 3: Accumulate = true; break;
      case 4: Accumulate = Linked; break;
      case 1:
        Accumulate = (Linked || FromTheme) && (E->Selected() || E->InternalSelected()) && !E->StaticElement();
        break;
      case 2: Accumulate = (Linked || FromTheme) && !E->Selected() && !E->InternalSelected(); break;
      default: Accumulate = Linked || FromTheme; break;
    }
    if (!Accumulate) {
      if (Theme && !E->HasMasterSource(2, false) && !FromTheme) L.SlideSetLevel |= OwnLevel;
      continue;
    }
    L.ElementSetLevel |= SetLevelOf(E, u"Element");
    L.ElementBKSetLevel |= SetLevelOf(E, u"Background");
    L.ElementFGSetLevel |= SetLevelOf(E, u"Foreground");
    L.ShapeSetLevel |= SetLevelOf(E, u"Shape");
    L.BorderSetLevel |= SetLevelOf(E, u"Border");
    L.ShadowSetLevel |= SetLevelOf(E, u"Shadow");
    L.ReflectionSetLevel |= SetLevelOf(E, u"Reflection");
    L.TextSetLevel |= SetLevelOf(E, u"Text_Format") | SetLevelOf(E, u"Text_Margins") | SetLevelOf(E, u"Text_Layout");
    if (!(E->IsThemeType() && !ThemeEdit)) L.TextSetLevel |= SetLevelOf(E, u"Text");
    for (const TTemplateStyleInfo& Style : TemplateStyles())
      L.TextStylesSetLevel |= SetLevelOf(E, Format(u"Text_Style_%d", {Style.StyleNo}));
    L.TextSetLevel |= L.TextStylesSetLevel;
  }
  L.ElementSetLevel |= L.ElementBKSetLevel | L.ElementFGSetLevel | L.BorderSetLevel | L.ShadowSetLevel |
                       L.ReflectionSetLevel | L.TextSetLevel | L.ShapeSetLevel;
  L.SlideSetLevel |= L.ElementSetLevel | L.SlideAdvance | L.TransitionSetLevel | L.BackgroundSetLevel;
  return L;
}

void TkvSlide::GetSetLevels(int32_t& SlideSetLevel, int32_t& BackgroundSetLevel, int32_t& SlideAdvance,
                            int32_t& TransitionSetLevel, int32_t& ElementSetLevel, int32_t& ElementBKSetLevel,
                            int32_t& ElementFGSetLevel, int32_t& BorderSetLevel, int32_t& ShadowSetLevel,
                            int32_t& ReflectionSetLevel, int32_t& TextSetLevel, int32_t& TextStylesSetLevel,
                            int32_t& ShapeSetLevel, int32_t Flag) {
  const TSetLevels L = GetSetLevels(Flag);
  SlideSetLevel = L.SlideSetLevel;
  BackgroundSetLevel = L.BackgroundSetLevel;
  SlideAdvance = L.SlideAdvance;
  TransitionSetLevel = L.TransitionSetLevel;
  ElementSetLevel = L.ElementSetLevel;
  ElementBKSetLevel = L.ElementBKSetLevel;
  ElementFGSetLevel = L.ElementFGSetLevel;
  BorderSetLevel = L.BorderSetLevel;
  ShadowSetLevel = L.ShadowSetLevel;
  ReflectionSetLevel = L.ReflectionSetLevel;
  TextSetLevel = L.TextSetLevel;
  TextStylesSetLevel = L.TextStylesSetLevel;
  ShapeSetLevel = L.ShapeSetLevel;
}

namespace {

// Outside theme editing values set at the global theme's level do not count; inside it only
// the slide's own level does.
bool IsDefaultFor(TkvSlide* Slide, int32_t Flag) {
  if (Slide->Hidden()) return false;
  const int32_t Set = Slide->GetSetLevels(Flag).SlideSetLevel;
  const int32_t Own = Slide->Level();
  if (Own == 1) return (Set & (1 | 2 | 4)) == 0;
  return (Set & Own) == 0;
}

}  // namespace

bool TkvSlide::IsDefault() { return IsDefaultFor(this, 3); }

bool TkvSlide::IsThemeDefault() { return IsDefaultFor(this, 4); }

// ---------------------------------------------------------------------------------------------
// The presentation's default checks
// ---------------------------------------------------------------------------------------------

namespace {

template <typename Check>
bool EverySlide(TkvPresentation* P, Check IsDefault) {
  P->Lock();
  try {
    bool Result = P->AutoTheme();
    for (int32_t I = 0; Result && I < P->SlideList()->Count(); ++I) Result = IsDefault(P->SlideList()->Items(I));
    P->UnLock();
    return Result;
  } catch (...) {
    P->UnLock();
    throw;
  }
}

}  // namespace

bool TkvPresentation::IsDefault() {
  return EverySlide(this, [](TkvSlide* S) { return S->IsDefault(); });
}

bool TkvPresentation::IsThemeDefault() {
  return EverySlide(this, [](TkvSlide* S) { return S->IsThemeDefault(); });
}

bool TkvPresentation::IsSongDefault() {
  Lock();
  try {
    const bool Result = AspectRatio() == 0 && !Looping() && IsDefault();
    UnLock();
    return Result;
  } catch (...) {
    UnLock();
    throw;
  }
}
