#include "Report.Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "FMX.Graphics.h"
#include "Report.Html.h"
#include "System.Classes.h"
#include "System.DateUtils.h"

// ---------------------------------------------------------------------------
// Objects and data sets
// ---------------------------------------------------------------------------

void TReportPicture::SetBitmap(TBitmap& Bitmap) {
  if (Bitmap.IsEmpty()) {
    PNG.clear();
    return;
  }
  TBytesStream S;
  Bitmap.SaveToStream(S);
  const TBytes& B = S.Bytes();
  PNG.assign(reinterpret_cast<const char*>(B.data()), size_t(S.Size()));
}

void TReportUserDataSet::First() {
  FRecNo = 1;
  if (OnFirst) OnFirst();
}

void TReportUserDataSet::Next() {
  ++FRecNo;
  if (OnNext) OnNext();
}

void TReportUserDataSet::Prior() {
  if (FRecNo > 1) --FRecNo;
  if (OnPrior) OnPrior();
}

bool TReportUserDataSet::Eof() {
  bool E = false;
  if (OnCheckEOF) OnCheckEOF(E);
  return E;
}

Variant TReportUserDataSet::Value(const String& FieldName) {
  Variant V;
  if (OnGetValue) OnGetValue(FieldName, V);
  return V;
}

bool TReportUserDataSet::HasField(const String& FieldName) const {
  for (const String& F : Fields)
    if (SameText(F, FieldName)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The report
// ---------------------------------------------------------------------------

TReport::TReport() = default;
TReport::~TReport() = default;

float TReport::PageWidth() const noexcept { return Orientation == poLandscape ? PaperHeight : PaperWidth; }
float TReport::PageHeight() const noexcept { return Orientation == poLandscape ? PaperWidth : PaperHeight; }

TReportBand* TReport::AddBand(TReportBandKind Kind, const String& Name) {
  FBands.push_back(std::make_unique<TReportBand>(Kind, Name));
  return FBands.back().get();
}

TReportBand* TReport::FindBand(const String& Name) const {
  for (const auto& B : FBands)
    if (SameText(B->Name(), Name)) return B.get();
  return nullptr;
}

TReportUserDataSet* TReport::AddDataSet(const String& Name) {
  FDataSets.push_back(std::make_unique<TReportUserDataSet>());
  FDataSets.back()->Name = Name;
  return FDataSets.back().get();
}

TReportUserDataSet* TReport::FindDataSet(const String& Name) const {
  for (const auto& D : FDataSets)
    if (SameText(D->Name, Name)) return D.get();
  return nullptr;
}

TReportObject* TReport::FindObject(const String& Name) const {
  for (const auto& B : FBands)
    for (const auto& O : B->Objects())
      if (SameText(O->Name, Name)) return O.get();
  return nullptr;
}

void TReport::SetVariable(const String& Name, const Variant& Value) {
  for (auto& [N, V] : FVariables)
    if (SameText(N, Name)) {
      V = Value;
      return;
    }
  FVariables.emplace_back(Name, Value);
}

bool TReport::HasVariable(const String& Name) const {
  for (const auto& [N, V] : FVariables)
    if (SameText(N, Name)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The prepare pass
// ---------------------------------------------------------------------------

// One band laid out: its height and its items, placed from the band's top (y = 0).
struct TBandInstance {
  float Height = 0;
  std::vector<TPreparedItem> Items;
};

class TReportEngine {
 public:
  TReportEngine(TReport& R, TPageMeasurer& M) : FR(R), FM(M) {}
  void Run();

 private:
  // Layout
  TBandInstance LayoutBand(TReportBand& B);
  void LayoutMemo(TReportMemo& M, int32_t ObjId, TBandInstance& Out, float& Bottom);
  void LayoutPicture(TReportPicture& P, int32_t ObjId, TBandInstance& Out, float& Bottom);
  String Evaluate(TReportMemo& M);
  Variant NameValue(TReportMemo& M, const TReportExprSegment& S);
  const TPrintFontMetrics& Metrics(const TPrintFont& F);

  // Pages
  void StartPage();
  void EndPage();
  void PrintBand(TReportBand* B);
  void Place(TBandInstance& I, float Y);
  float Bottom() const { return FR.PageHeight() - FR.BottomMargin - FFooterReserve; }
  float FreshSpace() const;
  int32_t ObjId(const TReportObject* O) const;

  TReport& FR;
  TPageMeasurer& FM;
  std::vector<std::pair<TPrintFont, TPrintFontMetrics>> FMetrics;
  TPreparedPage* FPage = nullptr;
  float FY = 0;
  float FFooterReserve = 0;
  TReportBand* FTitle = nullptr;
  TReportBand* FHeader = nullptr;
  TReportBand* FColumnHeader = nullptr;
  TReportBand* FFooter = nullptr;
  TReportBand* FSummary = nullptr;
  std::vector<TReportBand*> FMasters;
  TReportBand* FCurrentBand = nullptr;  // the band being laid out
  std::vector<std::pair<TReportBand*, int32_t>> FCounts;
  bool FFooterUsesData = false;
  bool FHavePendingFooter = false;
  TBandInstance FPendingFooter;
  int32_t FRow = 0;
  TDateTime FNow = 0;
  std::unordered_map<const TReportObject*, int32_t> FObjIds;
};

int32_t TReportEngine::ObjId(const TReportObject* O) const {
  auto It = FObjIds.find(O);
  return It == FObjIds.end() ? -1 : It->second;
}

const TPrintFontMetrics& TReportEngine::Metrics(const TPrintFont& F) {
  for (auto& [K, V] : FMetrics)
    if (K.Family == F.Family && K.Size == F.Size && K.Style == F.Style) return V;
  FMetrics.emplace_back(F, FM.FontMetrics(F));
  return FMetrics.back().second;
}

Variant TReportEngine::NameValue(TReportMemo& M, const TReportExprSegment& S) {
  auto Unknown = [&]() -> Variant {
    String Full = S.DataSet.empty() ? S.Text : S.DataSet + u".\"" + S.Text + u"\"";
    throw EReportError(M.Name + u": unknown name \"" + Full + u"\"");
  };
  if (!S.DataSet.empty()) {
    TReportUserDataSet* D = FR.FindDataSet(S.DataSet);
    if (!D || !D->HasField(S.Text)) return Unknown();
    return D->Value(S.Text);
  }
  TReportUserDataSet* Own = FCurrentBand ? FCurrentBand->DataSet : nullptr;
  if (Own && Own->HasField(S.Text)) return Own->Value(S.Text);
  for (const auto& [N, V] : FR.FVariables)
    if (SameText(N, S.Text)) return V;
  for (const auto& D : FR.FDataSets)
    if (D->HasField(S.Text)) return D->Value(S.Text);
  return Unknown();
}

String TReportEngine::Evaluate(TReportMemo& M) {
  std::vector<TReportExprSegment> Segs = ParseReportText(M.Text, M.Name);
  String R;
  for (const auto& S : Segs) {
    Variant V;
    switch (S.Kind) {
      case rekText: R += S.Text; continue;
      case rekPage: R += IntToStr(FR.FPrepared.Count()); continue;
      case rekLine: {
        TReportUserDataSet* D = FCurrentBand ? FCurrentBand->DataSet : nullptr;
        R += IntToStr(D ? D->RecNo() : 0);
        continue;
      }
      case rekDate: V = Variant::FromDateTime(std::floor(FNow)); break;
      case rekTime: V = Variant::FromDateTime(FNow - std::floor(FNow)); break;
      case rekCount: {
        TReportBand* B = FR.FindBand(S.Text);
        if (!B || B->Kind() != rbkMasterData) throw EReportError(M.Name + u": unknown name \"" + S.Text + u"\"");
        int32_t C = 0;
        for (auto& [Band, N] : FCounts)
          if (Band == B) C = N;
        R += IntToStr(C);
        continue;
      }
      case rekName: V = NameValue(M, S); break;
    }
    if (VarIsNull(V) || VarIsEmpty(V)) continue;
    if (V.VType() == varDate) {
      double D = V.AsDouble();
      if (!M.DisplayFormat.empty())
        R += FormatDateTime(M.DisplayFormat, D);
      else if (S.Kind == rekTime)
        R += TimeToStr(D);
      else
        R += DateToStr(D);
    } else {
      R += V.AsString();
    }
  }
  return R;
}

namespace {

struct TPiece {
  String Text;
  TPrintFont Font;
  float W = 0;
  bool Space = false;
};

struct TLine {
  std::vector<TPiece> Pieces;
  float Width = 0;
  bool ParaStart = true;
  TPrintFont BreakFont;  // the font of an empty line
};

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

// Plain memo text as runs: one per paragraph, "\n" between (CR LF, CR and LF all break).
std::vector<TReportRun> PlainRuns(const String& Text, const TPrintFont& Font) {
  std::vector<TReportRun> R;
  String Cur;
  for (size_t I = 0; I < Text.size(); ++I) {
    char16_t C = Text[I];
    if (C == u'\r' || C == u'\n') {
      if (C == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
      if (!Cur.empty()) R.push_back({std::move(Cur), Font});
      Cur.clear();
      R.push_back({u"\n", Font});
    } else {
      Cur.push_back(C);
    }
  }
  if (!Cur.empty()) R.push_back({std::move(Cur), Font});
  return R;
}

}  // namespace

void TReportEngine::LayoutMemo(TReportMemo& M, int32_t Id, TBandInstance& Out, float& BandBottom) {
  String Text = Evaluate(M);
  std::vector<TReportRun> Runs = M.AllowHTMLTags ? HtmlToRuns(Text, M.Font) : PlainRuns(Text, M.Font);
  const float Avail = std::max(1.0f, M.Width - 2 * M.GapX);

  std::vector<TLine> Lines(1);
  Lines[0].BreakFont = M.Font;
  auto Finish = [&](bool ParaStart, const TPrintFont& F) {
    TLine& L = Lines.back();
    while (!L.Pieces.empty() && L.Pieces.back().Space) {
      L.Width -= L.Pieces.back().W;
      L.Pieces.pop_back();
    }
    Lines.emplace_back();
    Lines.back().ParaStart = ParaStart;
    Lines.back().BreakFont = F;
  };
  auto HasWord = [](const TLine& L) {
    return std::any_of(L.Pieces.begin(), L.Pieces.end(), [](const TPiece& P) { return !P.Space; });
  };
  for (const TReportRun& Run : Runs) {
    if (Run.Text == u"\n") {
      Finish(true, Run.Font);
      continue;
    }
    // A run that fits on the line as it is goes there whole: measured once, not word by word.
    if (!Lines.back().Pieces.empty() || Lines.back().ParaStart) {
      const float W = FM.TextWidth(Run.Text, Run.Font);
      if (!M.WordWrap || Lines.back().Width + W <= Avail) {
        Lines.back().Pieces.push_back({Run.Text, Run.Font, W, false});
        Lines.back().Width += W;
        continue;
      }
    }
    for (size_t I = 0; I < Run.Text.size();) {
      size_t J = I;
      bool Space = IsBlank(Run.Text[I]);
      while (J < Run.Text.size() && IsBlank(Run.Text[J]) == Space) ++J;
      TPiece P{Run.Text.substr(I, J - I), Run.Font, 0, Space};
      I = J;
      if (Space) {
        if (Lines.back().Pieces.empty() && !Lines.back().ParaStart) continue;  // no lead after a wrap
        P.W = FM.TextWidth(P.Text, P.Font);
        Lines.back().Pieces.push_back(P);
        Lines.back().Width += P.W;
        continue;
      }
      P.W = FM.TextWidth(P.Text, P.Font);
      if (M.WordWrap && Lines.back().Width + P.W > Avail && HasWord(Lines.back())) Finish(false, P.Font);
      // A word wider than the memo is cut between characters.
      while (M.WordWrap && P.W > Avail && P.Text.size() > 1) {
        size_t N = 1;
        float W = FM.TextWidth(P.Text.substr(0, 1), P.Font);
        while (N < P.Text.size()) {
          float W2 = FM.TextWidth(P.Text.substr(0, N + 1), P.Font);
          if (Lines.back().Width + W2 > Avail) break;
          W = W2;
          ++N;
        }
        if (N >= P.Text.size()) break;
        TPiece Head{P.Text.substr(0, N), P.Font, W, false};
        Lines.back().Pieces.push_back(Head);
        Lines.back().Width += W;
        Finish(false, P.Font);
        P.Text.erase(0, N);
        P.W = FM.TextWidth(P.Text, P.Font);
      }
      Lines.back().Pieces.push_back(P);
      Lines.back().Width += P.W;
    }
  }
  Finish(true, M.Font);
  Lines.pop_back();
  // A memo whose text ends in a break shows no empty line after it; an empty memo none at all.
  if (!Lines.empty() && Lines.back().Pieces.empty() && Lines.size() > 1) Lines.pop_back();
  if (Lines.size() == 1 && Lines[0].Pieces.empty()) Lines.clear();

  float Y = M.Top + M.GapY;
  std::vector<TPreparedItem> TextItems;
  int32_t LineNo = 0;
  for (const TLine& L : Lines) {
    float H = 0, Asc = 0;
    for (const TPiece& P : L.Pieces) {
      const auto& Mt = Metrics(P.Font);
      H = std::max(H, Mt.Height());
      Asc = std::max(Asc, Mt.Ascent);
    }
    if (L.Pieces.empty()) H = Metrics(L.BreakFont).Height();
    float X = M.Left + M.GapX;
    if (M.HAlign == haRight) X += Avail - L.Width;
    if (M.HAlign == haCenter) X += (Avail - L.Width) / 2;
    for (size_t I = 0; I < L.Pieces.size();) {
      size_t J = I;
      String S;
      float W = 0;
      while (J < L.Pieces.size() && L.Pieces[J].Font == L.Pieces[I].Font) {
        S += L.Pieces[J].Text;
        W += L.Pieces[J].W;
        ++J;
      }
      TPreparedItem It;
      It.Kind = rikText;
      const float Lift = Asc - Metrics(L.Pieces[I].Font).Ascent;  // one baseline per line
      It.Bounds = TRectF(X, Y + Lift, X + W, Y + Lift + Metrics(L.Pieces[I].Font).Height());
      It.Text = std::move(S);
      It.Font = L.Pieces[I].Font;
      It.Row = FRow;
      It.Obj = Id;
      It.Line = LineNo;
      It.ParaStart = L.ParaStart;
      TextItems.push_back(std::move(It));
      X += W;
      I = J;
    }
    Y += H;
    ++LineNo;
  }
  // An empty memo still holds its cell: one text item without text, which only the exports
  // by cell (CSV) write, so that a row's later cells stay in their columns.
  if (TextItems.empty()) {
    TPreparedItem It;
    It.Kind = rikText;
    It.Bounds = TRectF(M.Left + M.GapX, M.Top + M.GapY, M.Left + M.GapX, M.Top + M.GapY);
    It.Font = M.Font;
    It.Row = FRow;
    It.Obj = Id;
    TextItems.push_back(std::move(It));
  }
  float Content = (Y - M.Top) + M.GapY;
  float H = M.Stretch ? std::max(M.Height, Content) : M.Height;
  if (!M.Stretch)
    std::erase_if(TextItems, [&](const TPreparedItem& It) { return It.Line > 0 && It.Bounds.Bottom > M.Top + H; });
  if (M.Fill != TAlphaColors::Null) {
    TPreparedItem F;
    F.Kind = rikRect;
    F.Bounds = TRectF(M.Left, M.Top, M.Left + M.Width, M.Top + H);
    F.Fill = M.Fill;
    F.Stroke = TAlphaColors::Null;
    F.StrokeWidth = 0;
    Out.Items.push_back(F);
  }
  for (auto& It : TextItems) Out.Items.push_back(std::move(It));
  if (M.Frame.Visible) {
    TPreparedItem F;
    F.Kind = rikRect;
    F.Bounds = TRectF(M.Left, M.Top, M.Left + M.Width, M.Top + H);
    F.Stroke = M.Frame.Color;
    F.StrokeWidth = M.Frame.Width;
    Out.Items.push_back(F);
  }
  BandBottom = std::max(BandBottom, M.Top + H);
}

namespace {
// A PNG's pixel size from its header; false when the bytes are no PNG.
bool PNGSize(const std::string& B, float& W, float& H) {
  static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (B.size() < 24 || std::memcmp(B.data(), kSig, 8) != 0 || B.compare(12, 4, "IHDR") != 0) return false;
  auto U = [&](size_t At) {
    return uint32_t(uint8_t(B[At])) << 24 | uint32_t(uint8_t(B[At + 1])) << 16 | uint32_t(uint8_t(B[At + 2])) << 8 |
           uint32_t(uint8_t(B[At + 3]));
  };
  W = float(U(16));
  H = float(U(20));
  return W > 0 && H > 0;
}
}  // namespace

void TReportEngine::LayoutPicture(TReportPicture& P, int32_t Id, TBandInstance& Out, float& BandBottom) {
  TRectF R(P.Left, P.Top, P.Left + P.Width, P.Top + P.Height);
  float W = 0, H = 0;
  if (PNGSize(P.PNG, W, H)) {
    float DW = W, DH = H;
    if (P.Stretch) {
      DW = P.Width;
      DH = P.Height;
      if (P.KeepAspectRatio) {
        float S = std::min(P.Width / W, P.Height / H);
        DW = W * S;
        DH = H * S;
      }
    }
    float X = P.Left, Y = P.Top;
    if (P.Center) {
      X += (P.Width - DW) / 2;
      Y += (P.Height - DH) / 2;
    }
    R = TRectF(X, Y, X + DW, Y + DH);
  }
  if (!P.PNG.empty() || P.Frame.Visible) {
    TPreparedItem It;
    It.Kind = rikPicture;
    It.Bounds = R;
    It.PNG = P.PNG;
    It.Row = FRow;
    It.Obj = Id;
    if (!P.PNG.empty()) Out.Items.push_back(std::move(It));
  }
  if (P.Frame.Visible) {
    TPreparedItem F;
    F.Kind = rikRect;
    F.Bounds = TRectF(P.Left, P.Top, P.Left + P.Width, P.Top + P.Height);
    F.Stroke = P.Frame.Color;
    F.StrokeWidth = P.Frame.Width;
    Out.Items.push_back(F);
  }
  BandBottom = std::max(BandBottom, P.Top + P.Height);
}

TBandInstance TReportEngine::LayoutBand(TReportBand& B) {
  FCurrentBand = &B;
  if (B.OnBeforePrint) B.OnBeforePrint(B);
  TBandInstance I;
  float Bottom = B.Height;
  for (const auto& O : B.Objects()) {
    if (O->OnBeforePrint) O->OnBeforePrint(*O);
    const int32_t Id = ObjId(O.get());
    if (auto* M = dynamic_cast<TReportMemo*>(O.get())) {
      LayoutMemo(*M, Id, I, Bottom);
    } else if (auto* P = dynamic_cast<TReportPicture*>(O.get())) {
      LayoutPicture(*P, Id, I, Bottom);
    } else if (auto* L = dynamic_cast<TReportLine*>(O.get())) {
      TPreparedItem It;
      It.Kind = rikLine;
      It.Bounds = TRectF(L->Left, L->Top, L->Left + L->Width, L->Top + L->Height);
      It.Stroke = L->Color;
      It.StrokeWidth = L->LineWidth;
      I.Items.push_back(It);
      Bottom = std::max(Bottom, std::max(L->Top, L->Top + L->Height));
    } else if (auto* S = dynamic_cast<TReportShape*>(O.get())) {
      TPreparedItem It;
      It.Kind = rikRect;
      It.Bounds = TRectF(S->Left, S->Top, S->Left + S->Width, S->Top + S->Height);
      It.Fill = S->Fill;
      It.Stroke = S->Stroke;
      It.StrokeWidth = S->LineWidth;
      I.Items.push_back(It);
      Bottom = std::max(Bottom, S->Top + S->Height);
    }
  }
  I.Height = Bottom;
  FCurrentBand = nullptr;
  return I;
}

void TReportEngine::Place(TBandInstance& I, float Y) {
  for (auto& It : I.Items) {
    It.Bounds.Left += FR.LeftMargin;
    It.Bounds.Right += FR.LeftMargin;
    It.Bounds.Top += Y;
    It.Bounds.Bottom += Y;
    FPage->Items.push_back(std::move(It));
  }
  I.Items.clear();
}

float TReportEngine::FreshSpace() const {
  float Used = FR.TopMargin;
  // What a page's headers take (their designed heights; stretched ones take more).
  if (FHeader) Used += FHeader->Height;
  if (FColumnHeader) Used += FColumnHeader->Height;
  return FR.PageHeight() - FR.BottomMargin - FFooterReserve - Used;
}

void TReportEngine::StartPage() {
  TPreparedPage P;
  P.Width = FR.PageWidth();
  P.Height = FR.PageHeight();
  FR.FPrepared.Pages().push_back(std::move(P));
  FPage = &FR.FPrepared.Pages().back();
  FY = FR.TopMargin;
  FHavePendingFooter = false;
  auto Head = [&](TReportBand* B) {
    if (!B) return;
    ++FRow;
    TBandInstance I = LayoutBand(*B);
    Place(I, FY);
    FY += I.Height;
  };
  if (FR.FPrepared.Count() == 1) Head(FTitle);
  Head(FHeader);
  Head(FColumnHeader);
}

void TReportEngine::EndPage() {
  if (!FFooter) return;
  TBandInstance I;
  if (FHavePendingFooter) {
    I = std::move(FPendingFooter);
  } else {
    ++FRow;
    I = LayoutBand(*FFooter);
  }
  Place(I, FR.PageHeight() - FR.BottomMargin - I.Height);
  FHavePendingFooter = false;
}

void TReportEngine::PrintBand(TReportBand* B) {
  ++FRow;
  TBandInstance I = LayoutBand(*B);
  if (FY + I.Height > Bottom() + 0.01f) {
    if (I.Height <= FreshSpace() + 0.01f || !B->AllowSplit) {
      // Fits on a fresh page (or may not split): the next page takes it whole.
      if (FY > FR.TopMargin + 0.01f && !FPage->Items.empty()) {
        EndPage();
        StartPage();
      }
    }
    // Taller than what is left even so: cut between lines, page after page.
    while (FY + I.Height > Bottom() + 0.01f && B->AllowSplit) {
      float Cut = Bottom() - FY;
      bool Moved = true;
      while (Moved) {
        Moved = false;
        for (const auto& It : I.Items)
          if ((It.Kind == rikText || It.Kind == rikPicture) && It.Bounds.Top < Cut - 0.01f &&
              It.Bounds.Bottom > Cut + 0.01f) {
            Cut = It.Bounds.Top;
            Moved = true;
          }
      }
      if (Cut <= 0.01f) Cut = Bottom() - FY;  // one line taller than the page: it is cut
      TBandInstance Head, Rest;
      for (auto& It : I.Items) {
        if (It.Kind == rikRect && It.Bounds.Top < Cut && It.Bounds.Bottom > Cut) {
          TPreparedItem A = It, C = It;
          A.Bounds.Bottom = Cut;
          C.Bounds.Top = 0;
          C.Bounds.Bottom -= Cut;
          Head.Items.push_back(std::move(A));
          Rest.Items.push_back(std::move(C));
        } else if (It.Bounds.Top < Cut - 0.01f || (It.Bounds.Top <= Cut && It.Bounds.Bottom <= Cut)) {
          Head.Items.push_back(std::move(It));
        } else {
          It.Bounds.Top -= Cut;
          It.Bounds.Bottom -= Cut;
          Rest.Items.push_back(std::move(It));
        }
      }
      Head.Height = Cut;
      Place(Head, FY);
      FY += Cut;
      if (FFooterUsesData) {
        ++FRow;
        FPendingFooter = LayoutBand(*FFooter);
        FHavePendingFooter = true;
      }
      EndPage();
      StartPage();
      Rest.Height = I.Height - Cut;
      I = std::move(Rest);
    }
  }
  Place(I, FY);
  FY += I.Height;
  if (FFooterUsesData) {
    ++FRow;
    FPendingFooter = LayoutBand(*FFooter);
    FHavePendingFooter = true;
  }
}

void TReportEngine::Run() {
  for (const auto& B : FR.Bands())
    for (const auto& O : B->Objects()) FObjIds.emplace(O.get(), int32_t(FObjIds.size()));
  for (const auto& B : FR.Bands()) {
    switch (B->Kind()) {
      case rbkReportTitle: FTitle = B.get(); break;
      case rbkPageHeader: FHeader = B.get(); break;
      case rbkColumnHeader: FColumnHeader = B.get(); break;
      case rbkMasterData: FMasters.push_back(B.get()); break;
      case rbkSummary: FSummary = B.get(); break;
      case rbkPageFooter: FFooter = B.get(); break;
    }
  }
  // Every expression is checked before anything prints: a fault names its object.
  for (const auto& B : FR.Bands())
    for (const auto& O : B->Objects())
      if (auto* M = dynamic_cast<TReportMemo*>(O.get())) {
        for (const auto& S : ParseReportText(M->Text, M->Name)) {
          if (S.Kind == rekCount) {
            TReportBand* C = FR.FindBand(S.Text);
            if (!C || C->Kind() != rbkMasterData) throw EReportError(M->Name + u": unknown name \"" + S.Text + u"\"");
          } else if (S.Kind == rekName) {
            bool Known;
            if (!S.DataSet.empty()) {
              TReportUserDataSet* D = FR.FindDataSet(S.DataSet);
              Known = D && D->HasField(S.Text);
            } else {
              Known = FR.HasVariable(S.Text) || std::any_of(FR.FDataSets.begin(), FR.FDataSets.end(),
                                                            [&](const auto& D) { return D->HasField(S.Text); });
            }
            if (!Known) {
              String Full = S.DataSet.empty() ? S.Text : S.DataSet + u".\"" + S.Text + u"\"";
              throw EReportError(M->Name + u": unknown name \"" + Full + u"\"");
            }
            if (B->Kind() == rbkPageFooter && !FR.HasVariable(S.Text)) FFooterUsesData = true;
          }
        }
      }
  FNow = FR.Clock ? FR.Clock() : Now();
  FR.FPrepared.Clear();
  if (FR.OnBeginDoc) FR.OnBeginDoc(FR);
  FFooterReserve = FFooter ? FFooter->Height : 0;
  for (TReportBand* M : FMasters) FCounts.emplace_back(M, 0);
  StartPage();
  for (TReportBand* M : FMasters) {
    TReportUserDataSet* D = M->DataSet;
    if (!D) continue;
    bool FirstRecord = true;
    D->First();
    while (!D->Eof()) {
      if (M->StartNewPage && !FirstRecord) {
        EndPage();
        StartPage();
      }
      for (auto& [Band, N] : FCounts)
        if (Band == M) ++N;
      PrintBand(M);
      FirstRecord = false;
      D->Next();
    }
  }
  if (FSummary) PrintBand(FSummary);
  EndPage();
  if (FR.OnEndDoc) FR.OnEndDoc(FR);
}

void TReport::PrepareReport() { PrepareReport(TPrinterService::Measurer()); }

void TReport::PrepareReport(TPageMeasurer& Measurer) {
  FPrepared.Clear();
  try {
    TReportEngine(*this, Measurer).Run();
  } catch (...) {
    FPrepared.Clear();
    throw;
  }
}
