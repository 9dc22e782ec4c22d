/*
 * Draws a formatted text over a picture's pixels in layers: run backgrounds, selection highlight,
 * tag boxes, glyphs with their lines, then misspelling marks. Render picks the surface, either the
 * target itself or an own 24-bit bitmap that the picture is copied into and back from, and
 * DrawText paints on it both through the canvas and directly into the pixel view. Both must
 * therefore address the same memory. The bitmap and its canvas survive between calls, so brush and
 * pen settings carry over and each stage sets what it needs. Later layers cover earlier ones, so
 * the order of the stages matters.
 */
#include "KV.AdvEditRenderGDI.Linux.h"

#include <emmintrin.h>

#include <cmath>

#include "FMX.SystemColors.h"
#include "KV.Bitmap.VCL.h"
#include "KV.Types.h"
#include "System.Math.h"
#include "Text.GlyphBitmaps.h"
#include "Text.Script.h"

namespace {

// Callers round the layout value alone and add the integer offset afterwards, so a changed offset
// moves everything by the same whole pixels.
int32_t R32(double V) { return int32_t(Round(V)); }

enum TSelState { ssNone, ssPartly, ssFully };

// Both ranges include their ends. An item at offset 10 with five characters covers 10 to 14: a
// selection 5 to 14 takes it fully, 12 to 20 partly, 15 to 20 not at all. A selection lying wholly
// inside the item also counts as partly.
TSelState SelectionState(TaeFormatterItemData& D, int32_t SelFirst, int32_t SelLast) {
  if (D.NonEditItem) return ssNone;
  const int32_t A = D.OffsetInText, B = A + int32_t(D.Text.size()) - 1;
  if (A < SelFirst || SelLast < B) {
    const bool In = (SelFirst >= A && SelFirst <= B) || (SelLast >= A && SelLast <= B);
    return In ? ssPartly : ssNone;
  }
  return ssFully;
}

// Whether glyph G of a partly selected item shows a selected character, through the
// cluster map (reversed for right-to-left runs).
bool GlyphSelected(TaeFormatterItemData& D, int32_t G, int32_t SelFirst, int32_t SelLast) {
  const int32_t Len = int32_t(D.Text.size());
  // Selection ends as 1-based positions in the item: for offset 10 and a selection 12 to 20 they
  // are 3 and 11, and the loop then limits them to 3 to 5 for a text of five.
  const int32_t RF = SelFirst - D.OffsetInText + 1, RL = SelLast - D.OffsetInText + 1;
  const bool Rtl = (D.ScriptAnalysis.Bits & 0x400) != 0;
  for (int32_t I = std::max(RF, 1); I <= std::min(RL, Len); ++I) {
    if (size_t(I - 1) >= D.Clust.size()) break;
    const int32_t C = D.Clust[size_t(I - 1)];
    if (!Rtl) {
      // A character owns the glyphs from its cluster value up to the next character's. Where
      // characters share a glyph, the last of them owns it: with Clust {0, 0, 1}, character 1 gets
      // an empty range and character 2 gets glyph 0.
      const int32_t Next = I < Len && size_t(I) < D.Clust.size() ? D.Clust[size_t(I)] : D.GlyphCount;
      if (C <= G && G < Next) return true;
    } else {
      // Cluster values fall along a right-to-left run, so the range lies below C. With {2, 1, 0}
      // character 1 owns glyph 2, and the last character reaches down to glyph 0 through the -1.
      const int32_t Next = I < Len && size_t(I) < D.Clust.size() ? D.Clust[size_t(I)] : -1;
      if (Next < G && G <= C) return true;
    }
  }
  return false;
}

// Alpha 255 in every pixel of a BGRA view, four pixels at a time; rows already opaque
// are only read.
void MakeOpaque(const TkvBitmapData& View) noexcept {
  const __m128i Alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  for (int32_t Y = 0; Y < View.Height; ++Y) {
    uint8_t* P = View.GetScanLine(Y);
    int32_t X = 0;
    // Takes whole blocks of four only: a width of 10 gives two blocks and leaves two pixels to the
    // byte loop. The loads are unaligned because a row may start at any address.
    for (; X + 4 <= View.Width; X += 4, P += 16) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(V, Alpha), Alpha)) != 0xFFFF)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(P), _mm_or_si128(V, Alpha));
    }
    for (; X < View.Width; ++X, P += 4) P[3] = 0xFF;
  }
}

}  // namespace

TaeRenderGDIBitmap::TaeRenderGDIBitmap() = default;
TaeRenderGDIBitmap::~TaeRenderGDIBitmap() = default;

// The tag colours stay alpha colours, as the tag box drawing takes them, while the others become
// canvas colours. Once this has run, Render no longer loads the defaults.
void TaeRenderGDIBitmap::SetRenderColors(const TaeRenderColors& C) {
  FRenderColors.SelectionFill = AlphaColorToGDIColor(C.SelectionFill);
  FRenderColors.SelectionForeground = AlphaColorToGDIColor(C.SelectionForeground);
  FRenderColors.MisspelledLine = AlphaColorToGDIColor(C.MisspelledLine);
  FRenderColors.TagFill = C.TagFill;
  FRenderColors.TagBorder = C.TagBorder;
  FRenderColors.TagFillSelected = C.TagFillSelected;
  FRenderColors.TagBorderSelected = C.TagBorderSelected;
  FRenderColors.BackgroundFill = AlphaColorToGDIColor(C.BackgroundFill);
  FRenderColorsSet = true;
}

// Leaves FRenderColorsSet false, so the system and style colours are read again at each Render
// until SetRenderColors is called.
void TaeRenderGDIBitmap::LoadDefaultColors(Vcl::TCanvas& Canvas) {
  FRenderColors.SelectionFill = GetSysColor(COLOR_HIGHLIGHT);
  FRenderColors.SelectionForeground = GetSysColor(COLOR_HIGHLIGHTTEXT);
  FRenderColors.MisspelledLine = 0x0000FF;
  FRenderColors.TagFill = RenderStyleColor(u"kv.window.bk1.clr");
  FRenderColors.TagBorder = RenderStyleColor(u"kv.window.border.clr");
  FRenderColors.TagBorderSelected = RenderStyleColor(u"kv.window.border.clr");
  FRenderColors.TagFillSelected = RenderStyleColor(u"kv.highlight.clr");
  FRenderColors.BackgroundFill = Canvas.Brush().Color;
}

void TaeRenderGDIBitmap::Render(const TkvBitmapData& BitmapData, TaeTextFormatterWin& TextFormatter, const TSize& Size,
                                const TPoint& Offset) {
  if (Size.cx <= 0 || Size.cy <= 0) return;
  // One bitmap, and so one canvas with its pen and brush, while the size stays.
  if (!FBitmap || FBitmapSize != Size) {
    FBitmap = std::make_unique<Vcl::TBitmap>();
    FBitmap->SetPixelFormat(Vcl::pf24bit);
    FBitmapSize = Size;
  }
  Vcl::TCanvas& Canvas = FBitmap->Canvas();
  std::lock_guard<Vcl::TCanvas> Lock(Canvas);
  // A BGRA target of the surface's size is drawn on in place: the canvas writes only the
  // colour bytes of 32-bit pixels, the glyphs blend the same bytes, and the surface's
  // extra column is never copied back, so only the copies are saved. Opaque afterwards.
  if (BitmapData.Data && BitmapData.PixelFormat() == TPixelFormat::BGRA && BitmapData.Width == Size.cx &&
      BitmapData.Height == Size.cy) {
    // Ends the borrowing on every way out, exceptions included; otherwise FBitmap, which outlives
    // the call, would keep pointing at the caller's pixels. Declared after Lock, it is destroyed
    // while the canvas is still locked.
    struct TLetGo {
      Vcl::TBitmap& B;
      ~TLetGo() { B.BorrowPixels(nullptr, 0, 0, 0, Vcl::pf24bit); }
    } LetGo{*FBitmap};
    FBitmap->BorrowPixels(BitmapData.GetScanLine(0), BitmapData.Pitch, Size.cx, Size.cy, Vcl::pf32bit);
    if (!FRenderColorsSet) LoadDefaultColors(Canvas);
    DrawText(BitmapData, Canvas, TextFormatter, Offset.X, Offset.Y, TRect(0, 0, Size.cx, Size.cy));
    MakeOpaque(BitmapData);
    return;
  }
  // FBitmapSize cannot answer this, because the in-place path records the same size without giving
  // the bitmap pixels of its own.
  if (FBitmap->Width() != Size.cx + 1 || FBitmap->Height() != Size.cy) {
    FBitmap->SetPixelFormat(Vcl::pf24bit);
    FBitmap->SetSize(Size.cx + 1, Size.cy);
  }
  // The view is Size.cx wide, but its pitch must count the extra column: at width 100 a row holds
  // 303 bytes of pixels, not 300. A pitch taken from the view's width could shear the picture.
  const TkvBitmapData View = TkvBitmapData::CreateBGR(
      FBitmap->ScanLine(0), GetGDIBitmapPitch(Size.cx + 1, Vcl::pf24bit, true), Size.cx, Size.cy);
  CopyBitmapData(View, BitmapData, rqHigh);
  if (!FRenderColorsSet) LoadDefaultColors(Canvas);
  DrawText(View, Canvas, TextFormatter, Offset.X, Offset.Y, TRect(0, 0, Size.cx, Size.cy));
  CopyBitmapData(BitmapData, View, rqHigh);
}

void TaeRenderGDIBitmap::DrawText(const TkvBitmapData& View, Vcl::TCanvas& Canvas, TaeTextFormatterWin& F, int32_t DX,
                                  int32_t DY, const TRect& Clip) {
  if (!F.Formatted()) return;
  std::vector<Ref<IaeFormattedItemWin>> Items;
  for (const Ref<IaeFormattedItem>& I : F.GetAllFormattedItems()) {
    Ref<IaeFormattedItemWin> W = Supports<IaeFormattedItemWin>(I);
    if (W) Items.push_back(W);
  }
  if (Items.empty()) return;
  int32_t SelFirst, SelLast;
  F.GetSelectionCharsForRenderer(SelFirst, SelLast);

  // The lines in view: the last one wholly above the clip (or 0) to the last starting above
  // its bottom.
  const auto& Lines = F.Lines();
  int32_t First = 0, Last = int32_t(Lines.size()) - 1, L = 0;
  while (L < int32_t(Lines.size()) && Clip.Top > Lines[size_t(L)].Bounds.Top + Lines[size_t(L)].Bounds.Height() + DY)
    First = L++;
  for (; L < int32_t(Lines.size()) && Clip.Bottom > Lines[size_t(L)].Bounds.Top + DY; ++L) Last = L;
  auto InRange = [&](const TaeFormatterItemData& D) { return D.LineIndex >= First && D.LineIndex <= Last; };

  // Needed on each call, since the misspelling stage leaves the kept canvas with a clear brush.
  Canvas.Brush().Style = Vcl::bsSolid;
  // Run backgrounds.
  for (const auto& Item : Items) {
    TaeFormatterItemData& D = Item->Data();
    // Stopping here relies on the items coming in line order.
    if (D.LineIndex > Last) break;
    if (!InRange(D) || D.Invisible || !D.RenderAttributes) continue;
    const TColor BG = D.RenderAttributes->BGColor();
    if (BG == clNone) continue;
    Canvas.Brush().Color = ColorToRGB(BG);
    // The right edge is rounded as a sum so that neighbours meet: left 10.4 and width 5.3 end at
    // 16, where a run starting at 15.7 begins. Rounding the width by itself would end at 15 and
    // leave a gap.
    Canvas.FillRect(TRect(R32(D.Left) + DX, R32(D.Top) + DY, R32(D.Left + D.Width) + DX, R32(D.Top + D.Height) + DY));
  }
  // The selection highlight.
  if (SelLast >= 1) {
    for (const auto& Item : Items) {
      TaeFormatterItemData& D = Item->Data();
      if (D.LineIndex > Last) break;
      // Tag text gets no highlight; its box shows the selection through its own colours.
      if (!InRange(D) || D.Invisible || D.ImmutableType == itTagText) continue;
      const TSelState S = SelectionState(D, SelFirst, SelLast);
      if (S == ssNone) continue;
      TRect R;
      const int32_t H = R32(D.LinePixelHeight);
      if (S == ssFully) {
        R = TRect(0, 0, R32(D.Width), H);
      } else {
        bool Any = false;
        int32_t X = 0;
        for (int32_t G = 0; G < D.GlyphCount && size_t(G) < D.AdvanceWidths.size(); ++G) {
          // Advances are rounded one by one, exactly as in the text stage, so the highlight's
          // edges stay with the glyphs.
          const int32_t Adv = R32(D.AdvanceWidths[size_t(G)]);
          if (GlyphSelected(D, G, SelFirst, SelLast)) {
            const TRect Gr(X, 0, X + Adv, H);
            R = Any ? TRect(std::min(R.Left, Gr.Left), 0, std::max(R.Right, Gr.Right), H) : Gr;
            Any = true;
          }
          X += Adv;
        }
      }
      if (R.IsEmpty()) continue;
      // Top and height come from the line, not the item, so runs of different sizes on one line
      // get a highlight of even height.
      const int32_t MX = R32(D.Left) + DX, MY = R32(D.LineTop) + DY;
      Canvas.Brush().Color = ColorToRGB(FRenderColors.SelectionFill);
      Canvas.FillRect(TRect(R.Left - 1 + MX, R.Top + MY, R.Right + 1 + MX, R.Bottom + MY));
    }
  }
  // Tag boxes: one per tag and line.
  for (size_t i = 0; i < Items.size();) {
    TaeFormatterItemData& D = Items[i]->Data();
    if (D.Invisible || D.NoRenderEndingWhitespace || D.EmptyParagraph || D.ImmutableType != itTagText) {
      ++i;
      continue;
    }
    auto Padded = [](const Ref<IaeFormattedItemWin>& It) {
      const TRectF P = It->GetLayoutBoundsPadded();
      return TRect(R32(P.Left), R32(P.Top), R32(P.Right), R32(P.Bottom));
    };
    TRect R = Padded(Items[i]);
    bool AnyInRange = InRange(D);
    size_t j = i + 1;
    for (; j < Items.size(); ++j) {
      TaeFormatterItemData& N = Items[j]->Data();
      // A tag wrapped over two lines ends its group at the line change and so gets one box on each
      // line.
      if (N.ImmutableGUID != D.ImmutableGUID || N.LineIndex != D.LineIndex) break;
      const TRect P = Padded(Items[j]);
      R = TRect(std::min(R.Left, P.Left), std::min(R.Top, P.Top), std::max(R.Right, P.Right),
                std::max(R.Bottom, P.Bottom));
      AnyInRange = AnyInRange || InRange(N);
    }
    if (AnyInRange && !R.IsEmpty()) {
      // The tag's last item on this line decides the colours for the whole box.
      const bool Sel = SelectionState(Items[j - 1]->Data(), SelFirst, SelLast) == ssFully;
      const TRect Moved(R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY);
      GDICanvasDrawRectangleAlpha(Canvas, Sel ? FRenderColors.TagBorderSelected : FRenderColors.TagBorder,
                                  Sel ? FRenderColors.TagFillSelected : FRenderColors.TagFill, Moved, 1.0f,
                                  float(Moved.Height() / 3));
    }
    i = j;
  }
  // The text.
  const bool Hinted = F.DPIHelper() ? F.DPIHelper()->GetHinting() : true;
  const int32_t W = View.Width, H = View.Height;
  uint8_t* Row0 = static_cast<uint8_t*>(View.Data);
  for (const auto& Item : Items) {
    TaeFormatterItemData& D = Item->Data();
    if (!InRange(D) || D.Invisible || D.NoRenderEndingWhitespace || D.EmptyParagraph || !D.RenderAttributes) continue;
    int32_t Alpha = 255;
    if (!D.VisibleWithoutCaret) Alpha = D.ParagraphIndex == F.ActiveParaIndex() ? 63 : 0;
    // An item not visible without the caret is drawn faintly in the active paragraph and left out,
    // lines included, in the others.
    if (Alpha == 0) continue;
    const TSelState S = SelectionState(D, SelFirst, SelLast);
    const TaeTextAttributes& A = *D.RenderAttributes;
    TTextScriptCache* Cache = F.GetScriptCache(A, D.ScriptAnalysis.Bits, D.OverrideFont);
    if (Cache == nullptr || !Cache->Match().File) continue;
    TTextOutlineOptions Options;
    Options.Hinted = Hinted;
    Options.SyntheticBold = Cache->Match().SyntheticBold;
    Options.SyntheticOblique = Cache->Match().SyntheticOblique;
    const int32_t PenX0 = R32(D.Left) + DX;
    const int32_t Baseline = R32(Item->GetLayoutOrigin().Y) + DY;
    // The fading is mixed into the colour against BackgroundFill, not against the picture's
    // pixels. RunColour serves items without any selection; AttrColour serves the unselected
    // glyphs of partly selected items and the lines.
    const TColor RunColour = ColorToRGB(BlendGDIColors(
        FRenderColors.BackgroundFill, ColorToRGB(F.GetRunRenderTextColor(Ref<IaeFormattedItem>(Item.get()))), Alpha));
    const TColor AttrColour = ColorToRGB(BlendGDIColors(FRenderColors.BackgroundFill, ColorToRGB(A.Color()), Alpha));
    const TColor SelColour = ColorToRGB(FRenderColors.SelectionForeground);
    // Pass 0 draws the glyphs that are not selected, pass 1 the selected ones.
    for (int Pass = 0; Pass < 2; ++Pass) {
      // An unselected item needs only pass 0 and a fully selected one only pass 1. A partly
      // selected item takes both, which puts its selected glyphs on top where neighbours overlap.
      if (S == ssNone && Pass == 1) break;
      if (S == ssFully && Pass == 0) continue;
      int32_t X = 0;
      for (int32_t G = 0; G < D.GlyphCount && size_t(G) < D.Glyphs.size(); ++G) {
        const int32_t Adv = size_t(G) < D.AdvanceWidths.size() ? R32(D.AdvanceWidths[size_t(G)]) : 0;
        const bool Selected = S == ssFully || (S == ssPartly && GlyphSelected(D, G, SelFirst, SelLast));
        if (Selected == (Pass == 1)) {
          const TColor C = Selected ? SelColour : (S == ssNone ? RunColour : AttrColour);
          const GOFFSET Off = size_t(G) < D.GlyphOffsets.size() ? D.GlyphOffsets[size_t(G)] : GOFFSET{};
          TTextGlyphCoverageRef Cov =
              GlyphCoverage(Cache->Match().File, Cache->PixelSize(), D.Glyphs[size_t(G)], Options);
          if (Cov)
            BlendGlyphCoverage(Row0, View.Pitch, W, H, View.BytesPerPixel, *Cov, PenX0 + X + Off.du, Baseline - Off.dv,
                               C, Clip);
        }
        // Advances also for glyphs left to the other pass or without coverage; otherwise the
        // glyphs after them would move left.
        X += Adv;
      }
    }
    // Lines: strike-through, then underline, Round(size) thick.
    auto Bar = [&](float Position, float Size) {
      const TPointF O = Item->GetLayoutOrigin();
      const int32_t X0 = R32(O.X) + DX, Y0 = R32(O.Y) + DY + R32(Position);
      const int32_t Thick = std::max(R32(Size), 1);
      Canvas.Brush().Color = AttrColour;
      // Centres the bar on Y0: with Y0 100 and thickness 3 it fills rows 99 to 101, as FillRect
      // leaves out the bottom edge.
      const int32_t Top = Y0 - Thick / 2;
      Canvas.FillRect(TRect(X0, Top, X0 + R32(Item->GetLayoutBounds().Width()), Top + Thick));
    };
    if (A.IsStrikethrough()) Bar(Item->StrikethroughPosition(), Item->StrikethroughSize());
    if (A.IsUnderline()) Bar(Item->UnderscorePosition(), Item->UnderscoreSize());
  }
  // Misspelling marks: a one-pixel zigzag under the baseline.
  Canvas.Brush().Style = Vcl::bsClear;
  Canvas.Pen().Style = Vcl::psSolid;
  Canvas.Pen().Color = ColorToRGB(FRenderColors.MisspelledLine);
  Canvas.Pen().Width = 1;
  for (const auto& Item : Items) {
    TaeFormatterItemData& D = Item->Data();
    if (D.LineIndex > Last) break;
    if (!InRange(D) || D.Invisible || D.NoRenderEndingWhitespace || !D.Attributes || D.Attributes->Misspelled() < 0)
      continue;
    const int32_t Y = R32(D.LineTop + D.LineBaseline) + DY;
    const int32_t X0 = R32(D.Left) + DX, X1 = R32(D.Left + D.Width) + DX;
    // The parity of the target column sets the height, so column 10 is at Y and 11 at Y + 1. Marks
    // of adjoining items on a line thus stay in phase wherever each begins.
    Canvas.MoveTo(X0, Y + (X0 & 1));
    for (int32_t X = X0 + 1; X <= X1 - 1; ++X) Canvas.LineTo(X, Y + (X & 1));
  }
}
