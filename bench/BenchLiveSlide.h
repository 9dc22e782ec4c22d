// The live slide the output benchmarks draw: a full-screen picture, a 6-line verse and a
// filled and outlined star, on a black background.
#pragma once

#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"

namespace benchslide {

// Adds the slide to P (under its controller's lock where a render thread runs).
inline TkvSlide* AddLiveSlide(TkvPresentation* P) {
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), 0x000000, true, false);
  // The picture: a full-screen image element.
  TkvSlideElement* Picture = S->CreateElement(etImage, -1);
  Picture->SetPositionLow(0, 0, 1, 1);
  TkvPresentationsLoaderOps::SetElementColor(Picture, 0x603018, true, false);
  // The verse.
  TkvSlideElement* Verse = TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
  Verse->SetPositionLow(0.1f, 0.1f, 0.8f, 0.6f);
  if (TkvTextResource* T = lmrtest::TextOf(Verse))
    T->SetPlainText(
        u"In the beginning was the Word,\nand the Word was with God,\nand the Word was God.\n"
        u"The same was in the beginning with God.\nAll things were made by him;\n"
        u"and without him was not any thing made.");
  // The star, filled and outlined.
  TkvSlideElement* Star = S->CreateElement(etShape, -1);
  Star->SetPositionLow(0.7f, 0.65f, 0.25f, 0.3f);
  Star->ShapePainter()->SetResource(new TkvShapeResource());
  dynamic_cast<TkvShapeResource*>(Star->ShapePainter()->Resource())->SetShapeData(u"star5");
  TkvPresentationsLoaderOps::SetElementColor(Star, 0x20D0FF, true, false);
  Star->SetBorder(ebLine);
  Star->SetBorderSize(6);
  Star->SetBorderColor(0xFFFFFF);
  return S;
}

}  // namespace benchslide
