/*
 * Turns prepared pages into one RTF group that Begin opens and End closes. Begin must run first:
 * it scans the pages for fonts and colours, and Page then refers to them by their index in those
 * lists, so the lists must not change in between. Within a page, pictures and shapes are written
 * as they are met, while texts are gathered by object and written afterwards as framed paragraphs.
 */
#include "Report.Export.Rtf.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// 1/96 inch in twips.
int32_t Tw(float V) { return int32_t(std::lround(V * 15.0f)); }

std::string Escape(const String& S) {
  std::string R;
  for (char16_t C : S) {
    if (C == u'\\' || C == u'{' || C == u'}') {
      R += '\\';
      R += char(C);
    } else if (C < 0x20 || C > 0x7E) {
      R += "\\u" + std::to_string(int(int16_t(C))) + "?";
    } else {
      R += char(C);
    }
  }
  return R;
}

// Breaks the line after every 64 bytes, that is 128 digits; RTF readers skip line breaks inside
// picture data.
std::string Hex(std::string_view B) {
  static const char* kHex = "0123456789abcdef";
  std::string R;
  R.reserve(B.size() * 2 + B.size() / 64 + 2);
  for (size_t I = 0; I < B.size(); ++I) {
    if (I > 0 && I % 64 == 0) R += "\r\n";
    R += kHex[uint8_t(B[I]) >> 4];
    R += kHex[uint8_t(B[I]) & 15];
  }
  return R;
}

// Reads the big-endian width and height at offsets 16 and 20 of the PNG header, so the bytes 00 00
// 01 00 give 256. The size check keeps these reads inside the string. On false, W and H are left
// as they were.
bool PNGPixels(const std::string& B, uint32_t& W, uint32_t& H) {
  if (B.size() < 24 || B.compare(12, 4, "IHDR") != 0) return false;
  auto U = [&](size_t At) {
    return uint32_t(uint8_t(B[At])) << 24 | uint32_t(uint8_t(B[At + 1])) << 16 | uint32_t(uint8_t(B[At + 2])) << 8 |
           uint32_t(uint8_t(B[At + 3]));
  };
  W = U(16);
  H = U(20);
  return true;
}

// Places a paragraph frame relative to the page edges. The minus after \absh asks for an exact
// height, and the minimum of 1 twip avoids 0, which RTF takes as automatic sizing.
std::string Frame(const TRectF& R) {
  return "\\pvpg\\phpg\\posx" + std::to_string(Tw(R.Left)) + "\\posy" + std::to_string(Tw(R.Top)) + "\\absw" +
         std::to_string(std::max(1, Tw(R.Width()))) + "\\absh-" + std::to_string(std::max(1, Tw(R.Height())));
}

}  // namespace

int32_t TReportRtfExport::FontIndex(const String& Family) const {
  // f0 is the document's default font; the families follow from f1.
  auto It = std::find(FFonts.begin(), FFonts.end(), Family);
  // An unlisted family falls back to f1, which is there because Begin never leaves the list empty.
  return It == FFonts.end() ? 1 : int32_t(It - FFonts.begin()) + 1;
}

// Compares with the alpha forced to opaque, as Begin stores the colours. Result 0 is the automatic
// colour, so the first stored colour is 1.
int32_t TReportRtfExport::ColorIndex(TAlphaColor Color) const {
  auto It = std::find(FColors.begin(), FColors.end(), Color | 0xFF000000u);
  return It == FColors.end() ? 0 : int32_t(It - FColors.begin()) + 1;
}

void TReportRtfExport::Begin(const TPreparedReport& Report, std::string& Out) {
  FFonts.clear();
  FColors.clear();
  auto AddColor = [&](TAlphaColor C) {
    C |= 0xFF000000u;
    if (std::find(FColors.begin(), FColors.end(), C) == FColors.end()) FColors.push_back(C);
  };
  AddColor(TAlphaColors::Black);
  for (const auto& P : Report.Pages())
    for (const auto& It : P.Items) {
      if (It.Kind == rikText) {
        if (std::find(FFonts.begin(), FFonts.end(), It.Font.Family) == FFonts.end()) FFonts.push_back(It.Font.Family);
        AddColor(It.Font.Color);
      } else if (It.Kind == rikLine || It.Kind == rikRect) {
        AddColor(It.Stroke);
        if (TAlphaColorRec(It.Fill).A > 0) AddColor(It.Fill);
      }
    }
  // Both f0 and f1 are written from the first family, so a report without texts still needs one.
  if (FFonts.empty()) FFonts.push_back(u"DejaVu Sans");
  Out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl{\\f0\\fnil\\fcharset0 " + Escape(FFonts[0]) + ";}";
  for (size_t I = 0; I < FFonts.size(); ++I)
    Out += "{\\f" + std::to_string(I + 1) + "\\fnil\\fcharset0 " + Escape(FFonts[I]) + ";}";
  // The semicolon straight after \colortbl is the empty entry 0, which shifts the stored colours
  // to start at 1.
  Out += "}\r\n{\\colortbl;";
  for (TAlphaColor C : FColors) {
    TAlphaColorRec R(C);
    Out += "\\red" + std::to_string(R.R) + "\\green" + std::to_string(R.G) + "\\blue" + std::to_string(R.B) + ";";
  }
  Out += "}\r\n{\\info";
  if (!Title.empty()) Out += "{\\title " + Escape(Title) + "}";
  if (!Author.empty()) Out += "{\\author " + Escape(Author) + "}";
  if (!Creator.empty()) Out += "{\\operator " + Escape(Creator) + "}";
  Out += "}\r\n";
  // The first page sets the paper for the whole document. Margins are zero because the frames
  // carry positions measured from the paper's edge.
  const TPreparedPage* First = Report.Pages().empty() ? nullptr : &Report.Pages()[0];
  const float W = First ? First->Width : cLetterWidth, H = First ? First->Height : cLetterHeight;
  Out += "\\paperw" + std::to_string(Tw(W)) + "\\paperh" + std::to_string(Tw(H)) + "\\margl0\\margr0\\margt0\\margb0" +
         (W > H ? "\\landscape" : "") + "\r\n";
}

void TReportRtfExport::Page(const TPreparedReport& Report, int32_t Index, std::string& Out) {
  const TPreparedPage& P = Report.Pages()[size_t(Index)];
  if (Index > 0) Out += "\\page\r\n";
  // Texts by object, in the order their first line was placed.
  std::vector<std::pair<int64_t, std::vector<const TPreparedItem*>>> Objects;
  for (const auto& It : P.Items) {
    switch (It.Kind) {
      case rikText: {
        if (It.Text.empty()) break;  // an empty memo's cell
        // Row fills the high half and Obj the low half, so the same object printed in two rows
        // stays two frames. The unsigned cast keeps a negative Obj from overwriting the row bits.
        const int64_t Key = int64_t(It.Row) << 32 | uint32_t(It.Obj);
        auto O = std::find_if(Objects.begin(), Objects.end(), [&](const auto& E) { return E.first == Key; });
        if (O == Objects.end()) {
          Objects.push_back({Key, {}});
          // push_back may move the elements, so the iterator is taken again.
          O = Objects.end() - 1;
        }
        O->second.push_back(&It);
        break;
      }
      case rikPicture: {
        uint32_t PW = 0, PH = 0;
        // A picture without a readable header is left out, as its pixel size is needed below.
        if (!PNGPixels(It.PNG, PW, PH)) break;
        Out += "{\\pard" + Frame(It.Bounds) + "{\\pict\\pngblip\\picw" + std::to_string(PW) + "\\pich" +
               std::to_string(PH) + "\\picwgoal" + std::to_string(Tw(It.Bounds.Width())) + "\\pichgoal" +
               std::to_string(Tw(It.Bounds.Height())) + "\r\n" + Hex(It.PNG) + "}\\par}\r\n";
        break;
      }
      case rikRect:
      case rikLine: {
        const bool Line = It.Kind == rikLine;
        std::string D = "{\\*\\do\\dobxpage\\dobypage\\dodhgt0";
        if (Line)
          D += "\\dpline\\dpptx" + std::to_string(Tw(It.Bounds.Left)) + "\\dppty" + std::to_string(Tw(It.Bounds.Top)) +
               "\\dpptx" + std::to_string(Tw(It.Bounds.Right)) + "\\dppty" + std::to_string(Tw(It.Bounds.Bottom));
        else
          D += "\\dprect";
        // A line may run leftwards or upwards, so the box takes the smaller corner and absolute
        // sizes.
        D += "\\dpx" + std::to_string(Tw(std::min(It.Bounds.Left, It.Bounds.Right))) + "\\dpy" +
             std::to_string(Tw(std::min(It.Bounds.Top, It.Bounds.Bottom))) + "\\dpxsize" +
             std::to_string(Tw(std::fabs(It.Bounds.Width()))) + "\\dpysize" +
             std::to_string(Tw(std::fabs(It.Bounds.Height())));
        TAlphaColorRec S(It.Stroke);
        if (S.A == 0 || It.StrokeWidth <= 0)
          D += "\\dplinehollow";
        else
          D += "\\dplinecor" + std::to_string(S.R) + "\\dplinecog" + std::to_string(S.G) + "\\dplinecob" +
               std::to_string(S.B) + "\\dplinew" + std::to_string(Tw(It.StrokeWidth));
        TAlphaColorRec F(It.Fill);
        if (!Line && F.A > 0)
          D += "\\dpfillfgcr" + std::to_string(F.R) + "\\dpfillfgcg" + std::to_string(F.G) + "\\dpfillfgcb" +
               std::to_string(F.B) + "\\dpfillpat1";
        Out += D + "}\r\n";
        break;
      }
    }
  }
  for (const auto& [Key, Items] : Objects) {
    // The frame must hold all of the object's items, so it grows to the union of their bounds.
    TRectF R = Items[0]->Bounds;
    for (const auto* It : Items) {
      R.Left = std::min(R.Left, It->Bounds.Left);
      R.Top = std::min(R.Top, It->Bounds.Top);
      R.Right = std::max(R.Right, It->Bounds.Right);
      R.Bottom = std::max(R.Bottom, It->Bounds.Bottom);
    }
    R.Right += 4;  // room for the rounding of the receiving program's measures
    Out += "{\\pard" + Frame(R);
    int32_t Line = Items[0]->Line;
    for (const auto* It : Items) {
      // \pard clears the frame settings, so each new paragraph repeats them; identical settings
      // keep neighbouring paragraphs in one frame.
      if (It->Line != Line) {
        Out += "\\par\r\n\\pard" + Frame(R);
        Line = It->Line;
      }
      // \fs counts half points, so a size of 10.5 is written as 21.
      const TPrintFont& F = It->Font;
      // Every run says all its words, so that no reader carries one over from the run before.
      Out += "{\\plain\\f" + std::to_string(FontIndex(F.Family)) + "\\fs" +
             std::to_string(int(std::lround(F.Size * 2))) + "\\cf" + std::to_string(ColorIndex(F.Color));
      Out += F.Style.Contains(fsBold) ? "\\b" : "\\b0";
      Out += F.Style.Contains(fsItalic) ? "\\i" : "\\i0";
      Out += F.Style.Contains(fsUnderline) ? "\\ul" : "\\ul0";
      Out += ' ';
      Out += Escape(It->Text);
      Out += '}';
    }
    Out += "\\par}\r\n";
  }
}

void TReportRtfExport::End(const TPreparedReport&, std::string& Out) { Out += "}\r\n"; }
