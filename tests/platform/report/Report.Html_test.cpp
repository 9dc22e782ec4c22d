#include "Report.Html.h"

#include <gtest/gtest.h>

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
