// Test support for the text renderer: documents in one font, a formatted text, and
// 32-bit pictures that a failing test writes out as PNG files for a person to see.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Graphics.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditRenderAgg.h"
#include "KV.AdvEditTextData.h"

namespace rendertest {

// Plain attributes: no stroke, no shadow, not bold, in Colour (red lowest).
inline std::unique_ptr<TaeTextAttributes> Plain(float Size = 24, TColor Colour = 0x000000,
                                                const String& Family = u"DejaVu Sans") {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(Family);
  A->SetSize(Size);
  A->SetColor(Colour);
  A->SetBoldOff();
  A->SetStrokeOff();
  A->SetShadowOff();
  return A;
}

// One paragraph of runs, each (text, attributes).
struct TRunSpec {
  String Text;
  const TaeTextAttributes* Attributes;
};

inline std::unique_ptr<TaeTextData> Doc(std::initializer_list<std::vector<TRunSpec>> Paragraphs) {
  auto D = std::make_unique<TaeTextData>();
  for (const auto& Runs : Paragraphs) {
    TaeRawParagraph* P = D->NewParagraph(-1, paNew);
    P->ParagraphAttributes().SetAlignment(aepaLeft);
    for (const TRunSpec& R : Runs) P->AppendText(R.Text, R.Attributes, false);
    // The paragraph's first run starts with the paragraph's own attributes: give every run
    // exactly its own.
    TaeTextRunAttributeList& L = P->RunAttributeList();
    for (int32_t i = 0; i < L.RunCount() && i < int32_t(Runs.size()); ++i)
      L.GetRunAttributes(i)->Assign(*(Runs.begin() + i)->Attributes);
  }
  return D;
}

// A top-down BGRA picture filled with one colour (bytes B, G, R, A).
struct TPicture {
  int32_t W, H;
  std::vector<uint8_t> Px;
  TkvBitmapData View;
  TPicture(int32_t AW, int32_t AH, uint32_t Fill = 0xFFFFFFFF) : W(AW), H(AH), Px(size_t(AW) * AH * 4) {
    for (size_t i = 0; i < Px.size(); i += 4) std::memcpy(&Px[i], &Fill, 4);
    View = TkvBitmapData::Create(Px.data(), AW * 4, AW, AH, TPixelFormat::BGRA);
  }
  uint8_t* At(int32_t X, int32_t Y) { return &Px[(size_t(Y) * W + X) * 4]; }
  uint32_t Pixel(int32_t X, int32_t Y) {
    uint32_t P;
    std::memcpy(&P, At(X, Y), 4);
    return P;
  }
  // The rows and columns holding a pixel that differs from Background.
  TRect Inked(uint32_t Background = 0xFFFFFFFF) {
    TRect R(W, H, -1, -1);
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X)
        if (Pixel(X, Y) != Background) {
          R.Left = std::min(R.Left, X);
          R.Top = std::min(R.Top, Y);
          R.Right = std::max(R.Right, X + 1);
          R.Bottom = std::max(R.Bottom, Y + 1);
        }
    return R;
  }
  void Save(const std::string& Name) {
    TBitmap B(W, H);
    TBitmapData D;
    if (!B.Map(TMapAccess::Write, D)) return;
    for (int32_t Y = 0; Y < H; ++Y) std::memcpy(static_cast<uint8_t*>(D.Data) + int64_t(Y) * D.Pitch, At(0, Y), size_t(W) * 4);
    B.Unmap(D);
    std::filesystem::create_directories("test-output/text-render");
    B.SaveToFile(UTF8ToUTF16("test-output/text-render/" + Name + ".png"));
  }
};

// Writes the picture when the test has failed so far.
struct TSaveOnFailure {
  TPicture& P;
  std::string Name;
  ~TSaveOnFailure() {
    if (::testing::Test::HasFailure()) P.Save(Name);
  }
};

}  // namespace rendertest
