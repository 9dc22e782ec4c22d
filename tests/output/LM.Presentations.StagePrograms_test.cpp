// Slides painted by the output's context with the texture-stage programs made for each
// combination of stage codes, against the same slides painted with the one general program:
// every element kind and effect (opacity, borders, shadows, reflections)
// paints the same picture per channel within 1. Both pictures and their difference (each
// channel's distance times 64) go to test-output/perf/ for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Context.DX9.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"

namespace {

constexpr int32_t W = 640, H = 360;

enum TKind { kColour, kText, kShape, kPicture };


struct TCase {
  const char* Name;
  TKind Kind;
  int32_t Opacity;
  bool Border;
  bool Shadow;
  bool Reflection;
};

void SavePng(const std::vector<uint32_t>& Px, const std::string& Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "perf";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// The largest distance of one channel between A and B, and the difference picture.
int32_t Compare(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, std::vector<uint32_t>& Diff) {
  int32_t Worst = 0;
  Diff.assign(A.size(), 0xFF000000);
  for (size_t I = 0; I < A.size() && I < B.size(); ++I) {
    uint32_t D = 0xFF000000;
    for (int Shift = 0; Shift < 32; Shift += 8) {
      const int32_t Ca = int32_t((A[I] >> Shift) & 0xFF), Cb = int32_t((B[I] >> Shift) & 0xFF);
      const int32_t Dist = std::abs(Ca - Cb);
      Worst = std::max(Worst, Dist);
      if (Shift < 24) D |= uint32_t(std::min(255, Dist * 64)) << Shift;
    }
    Diff[I] = D;
  }
  return Worst;
}

// A slide on a dark background with one element of Case's kind and effects over a picture
// that covers the slide (a gradient of colour elements, so what the element blends with
// varies).
void BuildSlide(TkvSlide* S, const TCase& Case) {
  TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), 0x302010, true, false);
  for (int32_t I = 0; I < 4; ++I) {
    TkvSlideElement* Band = S->CreateElement(etImage, -1);
    Band->SetPositionLow(0.25f * float(I), 0, 0.25f, 1);
    TkvPresentationsLoaderOps::SetElementColor(Band, TColor(0x204060 + 0x301808 * I), true, false);
  }
  TkvSlideElement* E = nullptr;
  switch (Case.Kind) {
    case kColour:
    case kPicture:
      E = S->CreateElement(etImage, -1);
      TkvPresentationsLoaderOps::SetElementColor(E, Case.Kind == kColour ? 0x40C0F0 : 0x8020E0, true, false);
      break;
    case kText: {
      E = TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
      auto* T = lmrtest::TextOf(E);
      EXPECT_NE(T, nullptr);
      if (T) T->SetPlainText(u"In the beginning was the Word\nand the Word was with God");
      break;
    }
    case kShape: {
      // This program loads no preset file (other tests here need the placeholder), so the
      // shape painter draws its placeholder frame over the element.
      E = S->CreateElement(etShape, -1);
      E->ShapePainter()->SetResource(new TkvShapeResource());
      dynamic_cast<TkvShapeResource*>(E->ShapePainter()->Resource())->SetShapeData(u"star5");
      TkvPresentationsLoaderOps::SetElementColor(E, 0x20D0FF, true, false);
      break;
    }
  }
  E->SetPositionLow(0.2f, 0.15f, 0.5f, 0.5f);
  E->SetOpacity(Case.Opacity);
  if (Case.Border) {
    E->SetBorder(ebLine);
    E->SetBorderSize(6);
    E->SetBorderColor(0x0000FF);
    E->SetBorderOpacity(80);
  }
  if (Case.Shadow) {
    E->SetShadow(true);
    E->SetShadowOpacity(70);
    E->SetShadowOffset(12);
    E->SetShadowAngle(315);
  }
  if (Case.Reflection) {
    E->SetReflection(true);
    E->SetReflectionOpacity(60);
    E->SetReflectionSize(40);
  }
}

TEST(StagePrograms, EveryElementKindAndEffectPaintsAsTheGeneralProgramDoes) {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(W, H);
  SC.FDisplayMode = dmLive;
  auto* DX9 = dynamic_cast<TkvContextDX9*>(Renderer.FContext.get());
  ASSERT_NE(DX9, nullptr);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);

  const TCase Cases[] = {
      {"colour", kColour, 100, false, false, false},
      {"colour-opacity", kColour, 55, false, false, false},
      {"colour-border", kColour, 100, true, false, false},
      {"colour-shadow", kColour, 100, false, true, false},
      {"colour-reflection", kColour, 80, false, false, true},
      {"text", kText, 100, false, false, false},
      {"text-opacity-shadow", kText, 60, false, true, false},
      {"text-border-reflection", kText, 100, true, false, true},
      {"shape", kShape, 100, false, false, false},
      {"shape-border", kShape, 100, true, false, false},
      {"shape-opacity-shadow", kShape, 45, true, true, false},
      {"shape-reflection", kShape, 100, false, false, true},
      {"picture-all-effects", kPicture, 70, true, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TkvSlide* S = lmrtest::AddSlide(P);
    BuildSlide(S, Case);
    S->InitResourceData();
    S->AquireResourceData();
    S->PrepareSlide(false);
    auto Paint = [&](bool Specialised) {
      DX9->SetSpecialisedStagePrograms(Specialised);
      return Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); });
    };
    // Once first, so that kept textures (shadows, reflections) are made before either picture.
    (void)Paint(false);
    const std::vector<uint32_t> General = Paint(false);
    const std::vector<uint32_t> Specialised = Paint(true);
    S->ReleaseResourceData();
    ASSERT_EQ(General.size(), size_t(W) * H);
    ASSERT_EQ(Specialised.size(), General.size());
    std::vector<uint32_t> Diff;
    EXPECT_LE(Compare(General, Specialised, Diff), 1);
    // The element shows: the picture is not only the background bands.
    EXPECT_NE(General[size_t(H / 2 - 20) * W + W * 2 / 5], General[size_t(H - 2) * W + W - 2]);
    const std::string Base = std::string("stage-") + Case.Name;
    SavePng(General, Base + "-general.png");
    SavePng(Specialised, Base + "-specialised.png");
    SavePng(Diff, Base + "-difference.png");
  }
  DX9->SetSpecialisedStagePrograms(true);
  // The table went through several combinations of codes, each linked once and kept.
  EXPECT_GE(DX9->SpecialisedStageProgramCount(), 2u);
}

}  // namespace
