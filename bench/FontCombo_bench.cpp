// Dropping down a font combo until its popup's first paint, on the class library's fake
// platform with the software canvas: a list of 2,000 family names, and the installed
// families, beside filling a bare list box with the same strings and painting it. The
// combo builds its popup list at each drop-down, so a drop-down should cost about what the
// bare list costs (and stay well under 100 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.ListBox.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.FontList.FMX.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

class TNamesList : public TInterfacedObject, public IkvFontList {
 public:
  int32_t GetVersion() override { return Version; }
  void GetValidFonts(TStrings& Dest) override {
    Dest.BeginUpdate();
    Dest.Clear();
    for (int32_t I = 0; I < Count; ++I) Dest.Add(u"Family " + IntToStr(I) + u" Sans");
    Dest.EndUpdate();
  }
  int32_t Version = 1000;
  int32_t Count = 2000;
};

void Pump() {
  for (int I = 0; I < 20 && CheckSynchronize(0); ++I) {
  }
}

struct TFixture {
  TFixture() {
    RegisterCanvasAggPas();
    RegisterKitControlClasses();
    RegisterKVFormsClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 600, 400);
    Main->Show();
  }
  ~TFixture() {
    Main.reset();
    Pump();
  }
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TkvForm> Main;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void DropDownUntilPainted(benchmark::State& State, bool Installed) {
  TFixture& F = Fixture();
  Ref<TNamesList> Names(new TNamesList);
  if (Installed) {
    SetKitFontList(nullptr);
  } else {
    ++Names->Version;
    SetKitFontList(Ref<IkvFontList>(Names.get()));
  }
  auto* Combo = new TkvFontCombo(F.Main.get());
  Combo->SetParent(F.Main.get());
  Combo->SetBounds(20, 20, 200, 22);
  Combo->ApplyStyleLookup();
  for (auto _ : State) {
    Combo->DropDown();
    if (TkvPopup* P = Combo->Popup(); P && P->PopupForm())
      P->PopupForm()->PaintRects({TRectF(0, 0, P->PopupForm()->Width(), P->PopupForm()->Height())});
    Combo->CancelPopup();
    Pump();
  }
  State.counters["families"] = double(Combo->Count());
  delete Combo;
  SetKitFontList(nullptr);
}

void BM_FontComboDropDown2000(benchmark::State& State) { DropDownUntilPainted(State, false); }
void BM_FontComboDropDownInstalled(benchmark::State& State) { DropDownUntilPainted(State, true); }

void BM_BareListBoxFill2000(benchmark::State& State) {
  TFixture& F = Fixture();
  TNamesList Names;
  TStringList Strings;
  Names.GetValidFonts(Strings);
  for (auto _ : State) {
    auto* List = new TListBox(nullptr);
    List->SetParent(F.Main.get());
    List->SetBounds(0, 0, 320, 480);
    List->Items()->Assign(Strings);
    F.Main->PaintRects({TRectF(0, 0, 600, 400)});
    delete List;
  }
  State.counters["families"] = double(Strings.Count());
}

}  // namespace

BENCHMARK(BM_FontComboDropDown2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontComboDropDownInstalled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListBoxFill2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
