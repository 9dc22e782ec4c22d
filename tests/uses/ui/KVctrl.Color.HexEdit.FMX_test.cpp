/*
 * Checks the hex colour edit in both directions: typed or pasted text becomes a colour, and a
 * colour set by code or by the group becomes text. Text is parsed while it is being typed, but a
 * short form stays as typed until the focus leaves, when it is rewritten in full. A colour box in
 * the same group serves as the witness for what the edit sends out and what it takes in.
 */
#include "KVctrl.Color.HexEdit.FMX.h"

#include "ColorControlsTestSupport.h"
#include "KVctrl.Color.Box.FMX.h"

namespace {

using lmrtest::ColorControlsTest;

TkvColorHSLA HSLA(float H, float S, float L, float A) { return TkvColorHSLA::Create(H, S, L, A); }

class KvHexColorEdit : public ColorControlsTest {
 protected:
  void SetUp() override {
    ColorControlsTest::SetUp();
    E = Place<TkvHexColorEdit>(10, 10, 120, 24);
    E->OnChange = [this](TObject*) { ++Changes; };
    Scene.Controls.PaintRects(nullptr, {});  // loads the presentation
  }
  // Sends one key at a time, so the key filter sees every character. Model()->TypeText, used in
  // other tests, hands over the whole text at once.
  void TypeText(const String& Text) {
    E->SetFocus();
    for (char16_t C : Text) E->InsertKey(0, C, {});
  }
  void Leave() { E->ResetFocus(); }

  TkvHexColorEdit* E = nullptr;
  int Changes = 0;
};

TEST_F(KvHexColorEdit, ShortFormsExpandWhenTheEditIsLeft) {
  struct Case {
    const char16_t* Typed;
    bool AllowOpacity;
    const char16_t* Shown;
  };
  const Case Cases[] = {
      {u"F", true, u"#FFFFFF"},     {u"ab", true, u"#ABABAB"},
      {u"F00", true, u"#FF0000"},   {u"F008", true, u"#FF000088"},
      {u"12345", true, u"#123455"}, {u"1234567", true, u"#12345677"},
      {u"##12", true, u"#121212"},  {u"#11223344", false, u"#112233"},
      {u"F008", false, u"#FF0000"}, {u"#123456789A", true, u"#12345678"},
  };
  // One digit fills all six places, two digits are repeated three times, and three or four digits
  // are each doubled. With five or seven the last digit is doubled, and anything past eight is
  // cut. Without opacity the alpha pair is dropped after expanding: F008 becomes FF000088 and then
  // FF0000.
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Typed));
    E->SetAllowOpacity(C.AllowOpacity);
    // Every case starts from opaque black and an empty text, so nothing carries over from the case
    // before. An opaque colour shows no alpha pair, as with F giving #FFFFFF.
    E->SetColorHSLANoChange(HSLA(0, 0, 0, 1));
    E->SetTextNoChange(u"");
    E->SetFocus();
    E->Model()->TypeText(C.Typed);  // as a paste of the whole text
    Leave();
    EXPECT_EQ(E->Text(), C.Shown);
    EXPECT_EQ(E->FormatColor(), C.Shown);
  }
}

TEST_F(KvHexColorEdit, TypedKeysAreFilteredAndAHashOnlyCountsInFront) {
  E->SetColorHSLANoChange(HSLA(0, 0, 0, 1));
  E->SetTextNoChange(u"");
  TypeText(u"#a#bxc");
  EXPECT_EQ(E->Text(), u"#ABC") << "upper case, no second #, no x";
  // The three digits already count as AABBCC although the text still shows the short form, which
  // is expanded by Leave.
  EXPECT_EQ(E->ColorHSLA().ToAlphaColor(), 0xFFAABBCCu) << "parsed while typing";
  Leave();
  EXPECT_EQ(E->Text(), u"#AABBCC");
}

TEST_F(KvHexColorEdit, PairsKeepHueAndSaturationThroughBlack) {
  E->SetColorHSLANoChange(HSLA(2.0f / 3, 1, 0.5f, 1));
  // Black in RGB has no hue or saturation, so a plain conversion would reset both; only the
  // lightness may change here.
  E->ParseText(u"000000");
  EXPECT_EQ(E->ColorHSLA(), HSLA(2.0f / 3, 1, 0, 1));
  E->ParseText(u"#GG0000");  // a pair that does not parse keeps its byte: still black
  EXPECT_EQ(E->ColorHSLA(), HSLA(2.0f / 3, 1, 0, 1));
}

TEST_F(KvHexColorEdit, SettingTheColourWritesTheTextAndTheGroupOnlyWhenItDiffers) {
  auto* Box = Place<TkvColorBox>(10, 40, 40, 24);
  Box->SetGroupName(u"picker");
  E->SetGroupName(u"Picker");
  E->SetColorHSLA(HSLA(0, 1, 0.5f, 1));
  EXPECT_EQ(E->Text(), u"#FF0000");
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Box->Color(), 0xFFFF0000u) << "the group follows";
  // Leaving the group lets the box turn green without the edit hearing of it. Joining again does
  // not synchronise them, so the box would turn red only if the edit sent its unchanged colour.
  Box->SetGroupName(u"");  // moved away unseen by the edit
  Box->SetColorNoChange(0xFF00FF00);
  Box->SetGroupName(u"picker");
  E->SetColorHSLA(HSLA(0, 1, 0.5f, 1));  // what the edit already holds
  EXPECT_EQ(Box->Color(), 0xFF00FF00u) << "no message for an unchanged colour";
  EXPECT_EQ(Changes, 1);

  Box->SetColor(0xFF0000FF);  // from the group: shown without a change event
  EXPECT_EQ(E->Text(), u"#0000FF");
  EXPECT_EQ(Changes, 1);
  E->SetFocus();
  E->Model()->TypeText(u"0F0");
  EXPECT_EQ(Box->Color(), 0xFF00FF00u) << "a typed colour goes to the group";
}

}  // namespace
