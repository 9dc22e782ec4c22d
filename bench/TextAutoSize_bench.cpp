// Text auto-size against its floors: the auto-size pass of 20 song slides of one master after a
// style change (one common size across the slides) beside one quick measure of each text; and a
// text-style defaults push that finds its revision unchanged beside one that rebuilds and pushes
// the defaults. Prints nanoseconds and the ratios. Under Callgrind
// (valgrind --tool=callgrind --instr-atstart=no) the passes are collected on their own and
// dumped as "autosize-pass", "quick-measure", "defaults-hit" and "defaults-rebuild".
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "KV.AdvEditQuickMeasure.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"

namespace {

constexpr int32_t W = 1920, H = 1080, SlideCount = 20;

class TBenchController : public lmrtest::TModelController {
 public:
  TBenchController() {
    FTargetSize = FActualTargetSize = TRect(0, 0, W, H);
    SetOutputSize(FTargetSize);
    FDisplayMode = dmLive;
  }
};

const char16_t* const Lines[] = {u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                                 u"I once was lost, but now am found", u"Was blind, but now I see",
                                 u"'Twas grace that taught my heart to fear", u"And grace my fears relieved"};

String Verse(int32_t I) {
  String Text;
  for (int32_t L = 0; L < 2 + I % 3; ++L) Text += String(Lines[(I + L) % 6]) + u"\r\n";
  return Text;
}

TkvTextResource* TextOf(TkvSlideElement* E) {
  return dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
}

}  // namespace

int main() {
  TBenchController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  Theme->SetUID(u"SONGS");
  TkvSlide* Master = lmrtest::AddSlide(Theme, u"VERSE");
  std::vector<TkvSlide*> Slides;
  std::vector<TkvSlideElement*> Songs;
  std::vector<String> Texts;
  for (int32_t I = 0; I < SlideCount; ++I) {
    TkvSlide* S = lmrtest::AddSlide(P);
    S->SetThemeLow(Theme);
    S->SetMasterSlideLow(Master);
    Master->AddChildSlide(S);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.3f);
    E->SetTextAutoSize(tasText);
    E->SetNormalizeText(true);
    E->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    TextOf(E)->SetPlainText(Verse(I));
    Slides.push_back(S);
    Songs.push_back(E);
    Texts.push_back(Verse(I));
  }
  for (TkvSlide* S : Slides) S->AutoSizeTextElements();

  // The pass after a style change of every song element (the change itself is not timed).
  double Pass = 1e300;
  for (int32_t Round = 0; Round < 8; ++Round) {
    for (TkvSlideElement* E : Songs)
      E->SetStylePropertyValue(TextStyleKey(101), u"Font_Size", dtNumeric, Variant(0.18 + 0.01 * (Round % 2)));
    if (Round == 7) CALLGRIND_START_INSTRUMENTATION;
    const auto T0 = std::chrono::steady_clock::now();
    for (TkvSlide* S : Slides) S->AutoSizeTextElements();
    const auto T1 = std::chrono::steady_clock::now();
    if (Round == 7) CALLGRIND_DUMP_STATS_AT("autosize-pass");
    Pass = std::min(Pass, std::chrono::duration<double, std::nano>(T1 - T0).count());
  }
  // The floor: one quick measure of each text in its font.
  TaeQuickMeasure Measure;
  Measure.SetFontName(u"DejaVu Sans");
  Measure.SetFontSize(float(H * 0.18 * 72 / 96));
  float Sink = 0;
  const double Quick = BestNs(8, [&] {
    for (const String& T : Texts) Sink += Measure.Measurements(T).cx;
  });
  CALLGRIND_DUMP_STATS_AT("quick-measure");
  std::printf(
      "AutoSizeTextElements over %d song slides of one master after a style change: %.0f ns; one quick measure of "
      "each text: %.0f ns; ratio %.1f (target <= 10)\n",
      SlideCount, Pass, Quick, Pass / Quick);

  // Text-style defaults: an unchanged revision is a cache hit; after a change of the style (not
  // timed) the defaults are built again and pushed.
  TkvSlideElement* E = Songs[0];
  E->UpdateTextStyleDefaults(101, false);
  const double Hit = BestNs(50, [&] {
    for (int32_t I = 0; I < 100; ++I) E->UpdateTextStyleDefaults(101, true);
  });
  CALLGRIND_DUMP_STATS_AT("defaults-hit");
  double Rebuild = 1e300;
  CALLGRIND_TOGGLE_COLLECT;  // off: only the pushes are collected
  for (int32_t Round = 0; Round < 50; ++Round) {
    double Sum = 0;
    for (int32_t I = 0; I < 100; ++I) {
      E->SetStylePropertyValue(TextStyleKey(101), u"Font_Size", dtNumeric, Variant(0.18 + 0.01 * (I % 2)));
      CALLGRIND_TOGGLE_COLLECT;
      const auto T0 = std::chrono::steady_clock::now();
      E->UpdateTextStyleDefaults(101, true);
      const auto T1 = std::chrono::steady_clock::now();
      CALLGRIND_TOGGLE_COLLECT;
      Sum += std::chrono::duration<double, std::nano>(T1 - T0).count();
    }
    Rebuild = std::min(Rebuild, Sum);
  }
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("defaults-rebuild");
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf(
      "UpdateTextStyleDefaults: cache hit %.0f ns, rebuild after a style change %.0f ns (per call); rebuild / hit %.1f "
      "(target >= 20)%s\n",
      Hit / 100, Rebuild / 100, Rebuild / Hit, Sink < 0 ? "" : "");
  return 0;
}
