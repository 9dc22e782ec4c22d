// Applying a theme to a 200-slide song presentation (UpdateTheme: every slide pointed at the
// theme, linked to its master slide again and its elements brought into the master's line)
// beside copying the same 200 slides into a presentation without themes (the slide's Assign
// without theme connection). Prints nanoseconds and the ratio. Under Callgrind
// (valgrind --tool=callgrind --collect-atstart=no) the two are collected on their own and
// dumped as "update-theme" and "assign".
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

constexpr int32_t SlideCount = 200;

using TBenchController = lmrtest::TModelController;

TkvSlide* NewSlide(TkvPresentation* P, const String& UID) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  S->SetUID(UID);
  return S;
}

// A song theme: its "MASTER" slide with the copyright, its "SONG" slide with title and lyrics.
void FillTheme(TkvPresentation& Theme, const String& UID, float Top) {
  Theme.SetUID(UID);
  TkvSlide* Master = NewSlide(&Theme, u"MASTER");
  TkvPresentationsLoaderOps::CreateTextElement(Master, u"COPYRIGHT");
  TkvSlide* Song = NewSlide(&Theme, u"SONG");
  TkvPresentationsLoaderOps::CreateTextElement(Song, u"TITLE")->SetPositionLow(0.05f, Top, 0.9f, 0.15f);
  TkvPresentationsLoaderOps::CreateTextElement(Song, u"CONTENT_SONG")->SetPositionLow(0.05f, 0.25f, 0.9f, 0.6f);
}

}  // namespace

int main() {
  TBenchController SC;
  TkvPresentation A(nullptr, ptSongTheme);
  TkvPresentation B(nullptr, ptSongTheme);
  FillTheme(A, u"THEME-A", 0.02f);
  FillTheme(B, u"THEME-B", 0.04f);
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  for (int32_t I = 0; I < SlideCount; ++I) {
    TkvSlide* S = NewSlide(P, u"V" + IntToStr(I));
    TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
    TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
  }
  P->UpdateTheme(nullptr, &A, false);
  // Each round applies the other theme, so that every slide changes theme and master.
  bool UseB = true;
  CALLGRIND_START_INSTRUMENTATION;
  const double Update = BestNs(5, [&] {
    P->UpdateTheme(nullptr, UseB ? &B : &A, false);
    UseB = !UseB;
  });
  CALLGRIND_DUMP_STATS_AT("update-theme");
  TkvPresentation* Copy = SC.List()->CreatePresentation(ptSong);
  std::vector<TkvSlide*> Targets;
  for (int32_t I = 0; I < SlideCount; ++I) Targets.push_back(NewSlide(Copy, u""));
  const double Assign = BestNs(5, [&] {
    for (int32_t I = 0; I < SlideCount; ++I) Targets[size_t(I)]->Assign(P->Slides(I), {});
  });
  CALLGRIND_DUMP_STATS_AT("assign");
  CALLGRIND_STOP_INSTRUMENTATION;
  TkvSlide* Last = P->Slides(SlideCount - 1);
  const bool Linked = Last->MasterSlide() && Last->MasterSlide()->UID() == u"SONG" &&
                      Last->FindElementByUID(u"COPYRIGHT") == nullptr && Last->Theme() && P->Themes()->Count() == 1;
  std::printf("Each slide follows the applied theme's song slide: %s\n", Linked ? "yes" : "NO");
  std::printf(
      "UpdateTheme of a %d-slide song presentation: %.0f ns; Assign of the same slides without theme connection: "
      "%.0f ns; ratio %.3f (target <= 2)\n",
      SlideCount, Update, Assign, Update / Assign);
  return 0;
}
