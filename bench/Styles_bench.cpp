// Applying a 12-object style to 1,000 styled controls (each restyle frees the control's old
// clone, finds the style by the lookup order, clones it, puts it in place and finds two
// parts), beside cloning the same 12-object tree 1,000 times into plain controls and freeing
// the clones they held, without the style machinery. The styled run should stay within 1.5 × the plain cloning.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Objects.h"
#include "FMX.Styles.h"
#include "System.TypInfo.h"

namespace {

// One iteration of either benchmark covers this many clones, so a printed time in milliseconds
// reads directly as microseconds for one object: 5 ms per iteration is 5 µs per control.
constexpr int ControlCount = 1000;

// The least scene a control can live in: no canvas, scale 1, and screen and local points equal.
// Updates are ignored, so no painting work gets into the timings.
class TBenchScene : public TFmxObject, public IRoot, public IScene, public IRootControls {
 public:
  TBenchScene() : TFmxObject(nullptr), Controls(this) {}
  // The children are deleted here and not left to the base destructor, because in this body
  // Controls is still alive and virtual calls such as ForgetControl still reach this class.
  ~TBenchScene() override { DeleteChildren(); }
  TFmxObject* GetObject() override { return this; }
  TCanvas* GetCanvas() override { return nullptr; }
  float GetSceneScale() const override { return 1; }
  void AddUpdateRect(const TRectF&) override {}
  int32_t GetUpdateRectsCount() const override { return 0; }
  TRectF GetUpdateRect(int32_t) const override { return TRectF(); }
  TPointF LocalToScreen(const TPointF& P) const override { return P; }
  TPointF ScreenToLocal(const TPointF& P) const override { return P; }
  void ChangeScrollingState(TControl*, bool) override {}
  void DisableUpdating() override {}
  void EnableUpdating() override {}
  // Focus, capture and hover all go to the one TRootControls member, and ForgetControl goes to the
  // same object, so a control is forgotten where it was recorded.
  IControl* GetFocused() const override { return Controls.GetFocused(); }
  void SetFocused(IControl* Value) override { Controls.SetFocused(Value); }
  IControl* GetCaptured() const override { return Controls.GetCaptured(); }
  void SetCaptured(IControl* Value) override { Controls.SetCaptured(Value); }
  IControl* GetHovered() const override { return Controls.GetHovered(); }
  void SetHovered(IControl* Value) override { Controls.SetHovered(Value); }
  void ForgetControl(TControl* AControl) override { Controls.ForgetControl(AControl); }

  TRootControls Controls;
};

class TBenchStyled : public TStyledControl {
 public:
  explicit TBenchStyled(TComponent* AOwner) : TStyledControl(AOwner) {}
  int Parts = 0;

 protected:
  void ApplyStyle() override {
    // Assigned and not added up, so each restyle starts afresh: 2 when both parts are found, 1 or
    // 0 otherwise. The two searches are part of the timed work.
    Parts = (FindStyleResource(u"background") ? 1 : 0) + (FindStyleResource(u"text") ? 1 : 0);
  }
};

// A root layout and eleven objects below it: twelve.
const char16_t* const StyleText =
    u"object TStyleContainer\n"
    u"  object TLayout\n"
    u"    StyleName = 'benchstyledstyle'\n"
    u"    object TRectangle\n"
    u"      StyleName = 'background'\n"
    u"      Align = Client\n"
    u"      Fill.Color = xFFE1E1E1\n"
    u"      Stroke.Color = xFFADADAD\n"
    u"      XRadius = 3\n"
    u"      YRadius = 3\n"
    u"      object TColorAnimation\n"
    u"        PropertyName = 'Fill.Color'\n"
    u"        Trigger = 'IsMouseOver=true'\n"
    u"        TriggerInverse = 'IsMouseOver=false'\n"
    u"      end\n"
    u"      object TShadowEffect\n"
    u"        Enabled = False\n"
    u"        Trigger = 'IsFocused=true'\n"
    u"      end\n"
    u"    end\n"
    u"    object TLayout\n"
    u"      StyleName = 'content'\n"
    u"      Align = Client\n"
    u"      Margins.Left = 4\n"
    u"      Margins.Right = 4\n"
    u"      object TText\n"
    u"        StyleName = 'text'\n"
    u"        Align = Client\n"
    u"        Text = 'Caption'\n"
    u"        TextSettings.HorzAlign = Center\n"
    u"      end\n"
    u"      object TRectangle\n"
    u"        StyleName = 'glyph'\n"
    u"        Align = Left\n"
    u"        Size.Width = 16\n"
    u"        object TFloatAnimation\n"
    u"          PropertyName = 'Opacity'\n"
    u"          StartValue = 1\n"
    u"          StopValue = 0.5\n"
    u"          Trigger = 'IsMouseOver=true'\n"
    u"        end\n"
    u"      end\n"
    u"    end\n"
    u"    object TLine\n"
    u"      StyleName = 'underline'\n"
    u"      Align = Bottom\n"
    u"      LineType = Bottom\n"
    u"    end\n"
    u"    object TEllipse\n"
    u"      StyleName = 'focus'\n"
    u"      Visible = False\n"
    u"    end\n"
    u"    object TCalloutRectangle\n"
    u"      StyleName = 'hint'\n"
    u"      Visible = False\n"
    u"    end\n"
    u"    object TCircle\n"
    u"      StyleName = 'dot'\n"
    u"      Visible = False\n"
    u"    end\n"
    u"  end\n"
    u"end\n";

// Both benchmarks call this, since a filter may run either one alone; the static flag makes the
// second call return at once.
void Setup() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  Publish<TBenchStyled, TStyledControl>();
  RegisterClass<TBenchStyled>(u"TBenchStyled");
  // Comes after the registrations because the text names its objects by class. The layout inside
  // the container is named 'benchstyledstyle', which is the name the plain cloning run looks up.
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleText));
}

// Counts O itself and everything below it, so a leaf gives 1. O must point to an object. For the
// style: layout 1, background with its two children 3, content with its three descendants 4, and
// line, ellipse, callout and circle 4, which makes 12.
int CountObjects(TFmxObject* O) {
  int N = 1;
  for (TFmxObject* C : O->Children()) N += CountObjects(C);
  return N;
}

void BM_ApplyStyleTo1000Controls(benchmark::State& State) {
  Setup();
  TBenchScene Scene;
  std::vector<TBenchStyled*> Controls;
  for (int I = 0; I < ControlCount; ++I) {
    Controls.push_back(new TBenchStyled(nullptr));
    Controls.back()->SetParent(&Scene);
    // The first styling is done outside the timed loop, so every timed restyle already has an old
    // clone to free.
    Controls.back()->ApplyStyleLookup();
  }
  // Guards against timing the wrong thing, such as another style picked by the lookup. Checking
  // the first control is enough because all are made alike.
  if (CountObjects(Controls.front()->ResourceLink()) != 12 || Controls.front()->Parts != 2)
    State.SkipWithError("the style is not the 12-object one");
  for (auto _ : State)
    for (TBenchStyled* C : Controls) C->ApplyStyleLookup();
  State.counters["controls"] = ControlCount;
}
BENCHMARK(BM_ApplyStyleTo1000Controls)->Unit(benchmark::kMillisecond);

void BM_Clone1000TimesWithoutStyles(benchmark::State& State) {
  Setup();
  TFmxObject* Style = TStyleManager::ActiveStyle()->FindStyleResource(u"benchstyledstyle");
  if (!Style || CountObjects(Style) != 12) State.SkipWithError("the style is not the 12-object one");
  // Each clone goes into a plain control of the scene, as a style's clone does, so that
  // it leaves the pool of parentless style objects.
  TBenchScene Scene;
  std::vector<TControl*> Holders;
  for (int I = 0; I < ControlCount; ++I) {
    Holders.push_back(new TControl(nullptr));
    Holders.back()->SetParent(&Scene);
    // Gives each holder its first clone before timing, so the loop frees as many trees as it
    // makes, just as the styled run does.
    Holders.back()->AddObject(Style->Clone(nullptr));
  }
  for (auto _ : State)
    for (TControl* H : Holders) {
      // Relies on each holder having exactly one child. The old clone must go before the new one
      // is added, so that the new one takes index 0 and is the one deleted in the next pass.
      delete H->Children()[0];
      H->AddObject(Style->Clone(nullptr));
    }
  State.counters["clones"] = ControlCount;
}
BENCHMARK(BM_Clone1000TimesWithoutStyles)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which has to stand at global scope, hence its place after the unnamed namespace.
BENCHMARK_MAIN();
