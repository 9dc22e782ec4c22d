/*
 * Checks both directions of the text exchange between the custom colour form and its web page: the
 * address that hands the kit's colours to the page, and the JSON texts that come back from it. The
 * address tests share a fixture that loads the kit's styles and registers a temporary folder for
 * the page, so a test decides by writing the file whether there is a page. The message tests pass
 * literal texts to free functions and need neither styles nor folder.
 */
#include "LMform.ColorPicker.Custom.FMX.h"

#include <cstdio>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.Styles.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "LM.Color.FMX.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

namespace {

// "%23" and the colour without alpha in upper-case hexadecimal, no leading zeros.
std::string Param(const char16_t* StyleColor) {
  // The prefix, at most six digits and the terminator take ten bytes, so sixteen are enough. Blue
  // 0x0000FF comes out as "%23FF". The "%23" is an encoded "#", which written plainly would start
  // the address's fragment.
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%%23%X", unsigned(TkvStyleResource::GetColor(StyleColor, u"") & 0xFFFFFF));
  return Buf;
}

class ColorPickerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    Kit.reset(CreateKitStyleBook(nullptr));
    Folder = lmrtest::MakeTempDir("web");
    // Folder is read when the address is asked for, not here, and the callback holds this
    // fixture's pointer, so TearDown has to unregister it.
    RegisterColorPickerWebFolder([this] { return UTF8ToUTF16(Folder); });
  }
  void TearDown() override {
    RegisterColorPickerWebFolder(nullptr);
    Kit.reset();
    ResetInterfaceColorState();
  }
  std::unique_ptr<TStyleBook> Kit;
  std::string Folder;
};

TEST_F(ColorPickerPage, NoFolderOrNoPageGivesNoAddress) {
  EXPECT_EQ(ColorPickerPageURL(), u"") << "the folder holds no page";
  RegisterColorPickerWebFolder(nullptr);
  EXPECT_EQ(ColorPickerPageURL(), u"");
}

TEST_F(ColorPickerPage, TheAddressCarriesTheFiveButtonColoursInOrder) {
  lmrtest::WriteFileBytes(Folder + "/colorpicker.html", "<html></html>");
  // The expected address spells its first colour out as F0F0F0, which holds in the light scheme
  // alone; stopping here tells a wrong scheme from a wrong address.
  ASSERT_EQ(TkvStyleResource::GetColor(u"kv.window.bk2.clr", u""), 0xFFF0F0F0u) << "light scheme";
  const std::string Expected =
      "file://" + Folder + "/colorpicker.html?buttonColor=%23F0F0F0" +
      "&buttonColorHover=" + Param(u"kv.highlight.hot.clr") + "&buttonColorActive=" + Param(u"kv.highlight.clr") +
      "&buttonFGColor=" + Param(u"kv.window.text.clr") + "&buttonFGColorActive=" + Param(u"kv.highlight.text.clr");
  EXPECT_EQ(UTF16ToUTF8(ColorPickerPageURL()), Expected);
}

TEST(ColorPickerPageMessages, OnlyALoadedPageAndAColorpickerMessageCount) {
  struct Case {
    const char16_t* Result;
    bool Loaded;
  };
  // A non-zero number counts as true and a missing member as false. The fifth text is a JSON
  // string that contains an object; it is not unpacked, so it counts as not loaded.
  const Case Loaded[] = {
      {u"{\"IsLoaded\": true}", true},
      {u"{\"IsLoaded\": false}", false},
      {u"{\"IsLoaded\": 1}", true},
      {u"{}", false},
      {u"\"{\\\"IsLoaded\\\": true}\"", false},
      {u"not json", false},
  };
  for (const Case& C : Loaded) EXPECT_EQ(ColorPickerPageIsLoaded(C.Result), C.Loaded) << UTF16ToUTF8(C.Result);

  struct Msg {
    const char16_t* Text;
    bool Taken;
    TAlphaColor Color;
  };
  // The decimal text "255" is 0x0000FF, which with alpha forced gives 0xFF0000FF. The bare number
  // 16744448 equals 0xFF8000, the first case's colour, yet is refused because the colour has to be
  // a string.
  const Msg Messages[] = {
      {u"{\"type\":\"colorpicker\",\"color\":\"#FF8000\"}", true, 0xFFFF8000},
      {u"{\"type\":\"colorpicker\",\"color\":\"#00FF8000\"}", true, 0xFFFF8000},  // alpha forced
      {u"{\"type\":\"colorpicker\",\"color\":\"255\"}", true, 0xFF0000FF},        // decimal
      {u"{\"type\":\"ColorPicker\",\"color\":\"#FF8000\"}", false, 0},
      {u"{\"type\":\"colorpicker\",\"color\":\"#GG0000\"}", false, 0},
      {u"{\"type\":\"colorpicker\",\"color\":\"\"}", false, 0},
      {u"{\"type\":\"colorpicker\",\"color\":16744448}", false, 0},  // not text
      {u"[\"colorpicker\"]", false, 0},
  };
  for (const Msg& M : Messages) {
    // A start value that no case expects, so an accepted message that left C unset would show up.
    TAlphaColor C = 0x12345678;
    EXPECT_EQ(ColorPickerMessageColor(M.Text, C), M.Taken) << UTF16ToUTF8(M.Text);
    if (M.Taken) {
      EXPECT_EQ(C, M.Color) << UTF16ToUTF8(M.Text);
    }
  }
}

}  // namespace
