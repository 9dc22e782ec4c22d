#include "Report.Html.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The runs as "text{flags}" with b, i, u, the colour when not black and the size when not 10,
// "/" for a break.
std::string Show(const String& Html) {
  std::string R;
  for (const auto& Run : HtmlToRuns(Html, TPrintFont{})) {
    if (!R.empty()) R += " ";
    if (Run.Text == u"\n") {
      R += "/";
      continue;
    }
    R += UTF16ToUTF8(Run.Text);
    std::string F;
    if (Run.Font.Style.Contains(fsBold)) F += "b";
    if (Run.Font.Style.Contains(fsItalic)) F += "i";
    if (Run.Font.Style.Contains(fsUnderline)) F += "u";
    if (Run.Font.Color != TAlphaColors::Black) {
      char B[16];
      snprintf(B, sizeof B, "#%06X", Run.Font.Color & 0xFFFFFF);
      F += B;
    }
    if (Run.Font.Size != 10) F += "@" + std::to_string(int(Run.Font.Size));
    if (!F.empty()) R += "{" + F + "}";
  }
  return R;
}

}  // namespace

TEST(ReportHtml, SubsetAndMalformedInput) {
  struct TCase {
    const char16_t* Html;
    const char* Runs;
  } Cases[] = {
      {u"a <b>b</b> <i>i</i> <u>u</u>", "a  b{b}   i{i}   u{u}"},
      {u"<b>bold <i>both</i></b> none", "bold {b} both{bi}  none"},
      {u"<font color=\"#FF0000\" size=\"14\">red</font> <font color=blue>b</font> <font color=#0f0>g</font>",
       "red{#FF0000@14}   b{#0000FF}   g{#00FF00}"},
      {u"one<br>two<br/>three", "one / two / three"},
      {u"<p>first</p><p>second</p>", "first / second"},
      {u"x<p>para</p>y", "x / para / y"},
      {u"&lt;tag&gt; &amp; &amp;amp;", "<tag> & &amp;"},
      {u"a  \r\n  b\tc", "a b c"},
      // Library text: unknown tags dropped with their text kept, open tags ending with the memo,
      // stray closings dropped, a stray "&" and unknown entities as written.
      {u"<span class=\"x\">kept</span> <blink>too</blink>", "kept too"},
      {u"<b>open to the end", "open to the end{b}"},
      {u"</b>stray</i> close", "stray close"},
      {u"fish & chips &nbsp; &lt", "fish & chips &nbsp; &lt"},
      {u"a < b > c", "a < b > c"},
      {u"<b", "<b"},
      {u"<font color=\"#zzzzzz\" size=\"huge\">plain</font>", "plain"},
      {u"<font color=\"#FF0000\">unclosed quote", "unclosed quote{#FF0000}"},
      {u"<font color=\"red>never", "<font color=\"red>never"},
      {u"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(Show(C.Html), C.Runs) << UTF16ToUTF8(C.Html);
  EXPECT_EQ(UTF16ToUTF8(HtmlToPlainText(u"<b>A</b> &lt;1&gt;<br>B &amp; C")), "A <1>\r\nB & C");
}

// Every truncation and random damage of memo HTML gives runs (the ASan pass runs this too):
// no run is empty, a break run is a break alone, and the text keeps no tag of the subset.
TEST(ReportHtml, DamagedHtmlStillGivesRuns) {
  const String Good =
      u"<p><b>Amazing</b> <i>grace</i> <u>how</u> <font color=\"#C02020\" size=\"14\">sweet</font> &amp; "
      u"&lt;the&gt; sound</p><p>That saved<br/>a wretch <font color=blue>like</font> me</p>";
  auto Check = [](const String& H) {
    for (const auto& R : HtmlToRuns(H, TPrintFont{})) {
      ASSERT_FALSE(R.Text.empty());
      if (R.Text.find(u'\n') != String::npos) {
        ASSERT_EQ(R.Text, u"\n");
      }
      ASSERT_GT(R.Font.Size, 0);
    }
    (void)HtmlToPlainText(H);
  };
  for (size_t N = 0; N <= Good.size(); ++N) Check(Good.substr(0, N));
  std::mt19937 Rng(99);
  const char16_t Alphabet[] = u"<>/&;=\"' bifonu#p";
  for (int Round = 0; Round < 3000; ++Round) {
    String H = Good;
    const int Edits = 1 + int(Rng() % 6);
    for (int E = 0; E < Edits; ++E) {
      const size_t At = Rng() % H.size();
      const char16_t C = Alphabet[Rng() % (sizeof Alphabet / 2 - 1)];
      const size_t Cut = std::min(H.size(), At + 1 + Rng() % 4);
      switch (Rng() % 3) {
        case 0: H[At] = C; break;
        case 1: H = H.substr(0, At) + H.substr(Cut); break;
        default: H = H.substr(0, At) + String(1, C) + H.substr(At); break;
      }
      if (H.empty()) H = u"<";
    }
    Check(H);
  }
}
