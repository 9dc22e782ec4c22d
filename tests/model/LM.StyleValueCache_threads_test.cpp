#include "LM.StyleValueCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LM.Presentations.h"
#include "ModelTestSupport.h"
#include "System.Variants.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;

const char16_t* const Sections[] = {u"Element", u"Border", u"Text_Style_0", u"Text_Style_101"};
const char16_t* const Keys[] = {u"Opacity", u"Width", u"$revision$", u"Hidden"};

bool SameValue(const Variant& A, const Variant& B) {
  if (VarIsClear(A) || VarIsClear(B)) return VarIsClear(A) && VarIsClear(B);
  return A.VType() == B.VType() && A.AsString() == B.AsString();
}

// A slide whose elements follow those of a master slide of the same presentation.
std::vector<TkvSlideElement*> AddChained(TkvPresentation* P, const String& Prefix) {
  TkvSlide* Master = AddSlide(P, Prefix + u"-MASTER");
  TkvSlide* S = AddSlide(P, Prefix);
  std::vector<TkvSlideElement*> Result;
  for (int I = 0; I < 4; ++I) {
    TkvSlideElement* MasterE = Master->CreateElement(etText, -1);
    MasterE->SetUID(u"E" + IntToStr(I));
    MasterE->StyleProperties()->Field(u"Border", u"Width", true, dtInt)->SetAsVariant(Variant(int32_t(I)));
    TkvSlideElement* E = S->CreateElement(etText, -1);
    E->SetUID(u"E" + IntToStr(I));
    E->SetMasterElement(MasterE);
    Result.push_back(MasterE);
    Result.push_back(E);
  }
  return Result;
}

// Readers on other threads while the main thread writes: those under the controller's lock
// (as the prepare and render passes read) see the cached value equal to the one resolved
// afresh; those reading a presentation nobody writes, without the lock, share its elements'
// caches with each other while every write elsewhere spoils them, and always read its values.
TEST(StyleValueCacheThreads, ReadersOnOtherThreadsWhileTheMainThreadWrites) {
  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* Written = SC.List()->CreatePresentation(ptPresentation);
  TkvPresentation* Still = SC.List()->CreatePresentation(ptPresentation);
  const std::vector<TkvSlideElement*> W = AddChained(Written, u"W");
  const std::vector<TkvSlideElement*> R = AddChained(Still, u"R");
  std::vector<Variant> Expected;
  for (TkvSlideElement* E : R)
    for (const char16_t* Section : Sections)
      for (const char16_t* Key : Keys) Expected.push_back(E->GetStylePropertyValueUncached(Section, Key));

  std::atomic<bool> Done{false};
  std::atomic<int64_t> Mismatches{0}, Reads{0};
  std::vector<std::thread> Readers;
  for (int T = 0; T < 8; ++T)
    Readers.emplace_back([&, T] {
      std::mt19937 Rng(T);
      while (!Done.load()) {
        const size_t SI = Rng() % std::size(Sections), KI = Rng() % std::size(Keys);
        const String Section = Sections[SI], Key = Keys[KI];
        if (T % 2 == 0) {
          TkvSlideElement* E = W[Rng() % W.size()];
          TkvShowControllerLock L(&SC);
          if (!SameValue(E->GetStylePropertyValue(Section, Key), E->GetStylePropertyValueUncached(Section, Key)))
            ++Mismatches;
        } else {
          const size_t I = Rng() % R.size();
          const Variant& Want = Expected[(I * std::size(Sections) + SI) * std::size(Keys) + KI];
          if (!SameValue(R[I]->GetStylePropertyValue(Section, Key), Want)) ++Mismatches;
        }
        ++Reads;
      }
    });

  std::mt19937 Rng(7);
  for (int Step = 0; Step < 1500; ++Step) {
    TkvSlideElement* E = W[Rng() % W.size()];
    const String Section = Sections[Rng() % std::size(Sections)];
    // The writes hold the controller's lock, as the editing commands do.
    TkvShowControllerLock L(&SC);
    switch (Rng() % 3) {
      case 0: E->SetStylePropertyValue(Section, u"Opacity", dtInt, Variant(int32_t(Rng() % 100))); break;
      case 1:
        E->StyleProperties()->Field(Section, u"Width", true, dtInt)->SetAsVariant(Variant(int32_t(Rng() % 9)));
        break;
      default: E->ResetStyleProperties(Section); break;
    }
  }
  // The readers go on until each kind has had its turn at the last state.
  const int64_t Seen = Reads.load();
  while (Reads.load() < Seen + 200) std::this_thread::yield();
  Done.store(true);
  for (std::thread& T : Readers) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
  EXPECT_GT(Reads.load(), 200);
}

}  // namespace
