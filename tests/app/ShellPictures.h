// Test support: the start-up windows painted into a picture of their client area, written to
// test-output/shell/<Name> in the build folder for a person to look at.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "FMX.Forms.h"
#include "FMX.Graphics.h"

namespace shelltest {

// Fill, then every control of Root (a form or a control) at its place.
inline std::unique_ptr<TBitmap> PaintShellPicture(TFmxObject* Root, float Width, float Height, TAlphaColor Fill,
                                                  const std::string& Name) {
  auto B = std::make_unique<TBitmap>(int32_t(Width), int32_t(Height));
  TCanvas* C = B->Canvas();
  if (C->BeginScene()) {
    C->Clear(Fill);
    for (int32_t I = 0; I < Root->ChildrenCount(); ++I)
      if (TControl* Child = Root->Children()[I]->AsControlObject(); Child && Child->Visible())
        Child->PaintTo(C, Child->BoundsRect());
    C->EndScene();
  }
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "shell";
  std::filesystem::create_directories(Dir);
  B->SaveToFile(UTF8ToUTF16((Dir / Name).string()));
  return B;
}

}  // namespace shelltest
