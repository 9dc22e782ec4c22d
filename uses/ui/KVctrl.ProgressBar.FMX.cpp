/*
 * Adds a marquee variant to the progress bar by switching parts of its loaded style. ApplyStyle
 * looks up the indicator, animator and animation under a prefix for the orientation and fits the
 * animation's run to the control's size. ApplyStyleVariant then shows either the moving part or
 * the indicator's own fill, and FreeStyle forgets the parts that were found.
 */
#include "KVctrl.ProgressBar.FMX.h"

#include "System.TypInfo.h"

TkvProgressBar::TkvProgressBar(TComponent* AOwner) : TProgressBar(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
}

void TkvProgressBar::SetStyle(TkvProgressBarStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // Before a style is loaded the parts are null and this changes nothing; ApplyStyle catches up
  // later.
  ApplyStyleVariant();
}

bool TkvProgressBar::FindFloatAnimation(const String& AName, TFloatAnimation*& Animation) {
  return FindStyleResource<TFloatAnimation>(AName, Animation);
}

void TkvProgressBar::ApplyStyle() {
  TProgressBar::ApplyStyle();
  const String Prefix = Orientation() == TOrientation::Vertical ? u"v" : u"h";
  if (FindStyleResource<TRectangle>(Prefix + u"indicator", FIndicator)) ApplyStyleVariant();
  TControl* Animator = nullptr;
  if (!FindStyleResource<TControl>(Prefix + u"animator", Animator)) return;
  FAnimator = Animator;
  const float W = Orientation() == TOrientation::Vertical ? Animator->Height() : Animator->Width();
  TFloatAnimation* Animation = nullptr;
  if (!FindFloatAnimation(Prefix + u"animation", Animation)) {
    ApplyStyleVariant();
    return;
  }
  FAnimation = Animation;
  const float Run = Animation->StopValue() - Animation->StartValue();
  if (Run == 0) return;
  // Seconds per unit as styled, kept over the new run.
  const float C = Animation->Duration() / Run;
  const float Extent = Orientation() == TOrientation::Vertical ? Height() : Width();
  // The run starts and ends one animator length outside the bar. With W = 50, Extent = 300 and a
  // styled run of 0 to 100 in 2 seconds, C is 0.02, the run is -50 to 350, and the duration is 400
  // * 0.02 = 8 seconds.
  Animation->SetStartValue(-W);
  Animation->SetStopValue(Extent + W);
  Animation->SetDuration((Animation->StopValue() - Animation->StartValue()) * C);
  ApplyStyleVariant();
}

void TkvProgressBar::ApplyStyleVariant() {
  // The animator shows and runs only in the marquee variant.
  if (FAnimator) FAnimator->SetVisible(FStyle == pbstMarquee);
  if (FAnimation) FAnimation->SetEnabled(FStyle == pbstMarquee);
  if (!FIndicator) return;
  if (FStyle == pbstMarquee) {
    // Saved only once, since a second pass would store None as the kind to restore.
    if (!FBrushSaved) {
      FSavBrushKind = FIndicator->Fill()->Kind();
      FBrushSaved = true;
    }
    FIndicator->Fill()->SetKind(TBrushKind::None);
  } else if (FBrushSaved) {
    FIndicator->Fill()->SetKind(FSavBrushKind);
  }
}

void TkvProgressBar::FreeStyle() {
  TProgressBar::FreeStyle();
  FIndicator = nullptr;
  FAnimator = nullptr;
  FAnimation = nullptr;
  // The saved kind belonged to the old indicator; the next one's must be saved anew.
  FBrushSaved = false;
}

void RegisterKVProgressBarClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  static const TTypeInfo* StyleType = RegisterEnumTypeInfo(u"TkvProgressBarStyle", {u"pbstNormal", u"pbstMarquee"});
  Publish<TkvProgressBar, TProgressBar>()
      .Enum(u"Style", StyleType, &TkvProgressBar::Style, &TkvProgressBar::SetStyle, pbstNormal)
      .Str(u"StyleLookup", &TkvProgressBar::StyleLookup, &TkvProgressBar::SetStyleLookup, u"kv.progressbar.style");
  RegisterClass<TkvProgressBar>(u"TkvProgressBar");
}
