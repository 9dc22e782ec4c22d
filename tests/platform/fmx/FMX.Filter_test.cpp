/*
 * Checks that the filter registry makes a filter from its name in either case, and that the
 * shaders it shows belong to the registry. The test follows one filter from its name and pass
 * count through the vertex shader to the pixel shader of each pass, matching on pieces of their
 * GLSL text. It then asks for passes and names that do not exist, which must give null and not
 * throw.
 */
#include "FMX.Filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Code(const TContextShader* S) {
  const TContextShaderSource Src = S->GetSourceByArch(TContextShaderArch::GLSL);
  return std::string(Src.Code.begin(), Src.Code.end());
}

TEST(FMXFilter, GaussianBlurIsFoundByNameWithItsTwoPasses) {
  for (const char16_t* Name : {u"GaussianBlur", u"gaussianblur"}) {
    const std::unique_ptr<TFilter> F = TFilterManager::FilterByName(Name);
    ASSERT_TRUE(F) << UTF16ToUTF8(Name);
    EXPECT_EQ(F->Name(), u"GaussianBlur");
    ASSERT_EQ(F->PassCount(), 2);
    ASSERT_TRUE(F->VertexShader());
    EXPECT_EQ(F->VertexShader()->Kind(), TContextShaderKind::VertexShader);
    EXPECT_NE(Code(F->VertexShader()).find("uniform mat4 MVPMatrix;"), std::string::npos);
    // Horizontal, then vertical; both read "Input" and step by 1 / "Width".
    const char* Axis[] = {"Delta.x = 1;", "Delta.y = 1;"};
    for (int32_t P = 0; P < 2; ++P) {
      ASSERT_TRUE(F->Shaders(P));
      EXPECT_EQ(F->Shaders(P)->Kind(), TContextShaderKind::PixelShader);
      const std::string C = Code(F->Shaders(P));
      EXPECT_NE(C.find("uniform sampler2D Input;"), std::string::npos);
      EXPECT_NE(C.find("uniform float Width;"), std::string::npos);
      EXPECT_NE(C.find(Axis[P]), std::string::npos) << P;
      // Only GLSL is carried.
      EXPECT_FALSE(F->Shaders(P)->GetSourceByArch(TContextShaderArch::DX9).IsDefined());
    }
    EXPECT_EQ(F->Shaders(2), nullptr);
    EXPECT_EQ(F->Shaders(-1), nullptr);
  }
  // Instances share the registry's shaders, which outlive them.
  const TContextShader* First = TFilterManager::FilterByName(u"GaussianBlur")->Shaders(0);
  // Both filters are temporaries that die at the end of their own statements, so First can be read
  // below only because no filter owns it.
  EXPECT_EQ(TFilterManager::FilterByName(u"GaussianBlur")->Shaders(0), First);
  EXPECT_FALSE(Code(First).empty());
  EXPECT_EQ(TFilterManager::FilterByName(u"NoSuchFilter"), nullptr);
  EXPECT_EQ(TFilterManager::FilterByName(u""), nullptr);
}

}  // namespace
