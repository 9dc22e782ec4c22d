// Test support: the scene root of TestSceneRoot.h, and painting it into a picture file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "TestSceneRoot.h"

#include <gtest/gtest.h>

namespace lmrtest {

// Paints the whole of Scene into Target (cleared to transparent first) with Target's
// canvas, and writes the picture to test-output/controls/<Name>.png in the working folder
// for a person to look at.
inline void PaintScene(TTestScene& Scene, TBitmap& Target, const std::string& Name) {
  TCanvas* C = Target.Canvas();
  ASSERT_NE(C, nullptr);
  Scene.Canvas = C;
  ASSERT_TRUE(C->BeginScene());
  C->Clear(0);
  Scene.UpdateRects = {TRectF(0, 0, float(Target.Width()), float(Target.Height()))};
  Scene.PaintUpdateRects();
  C->EndScene();
  std::filesystem::create_directories("test-output/controls");
  Target.SaveToFile(UTF8ToUTF16("test-output/controls/" + Name + ".png"));
}

}  // namespace lmrtest
