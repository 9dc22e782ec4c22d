/*
 * Plays prepared pages back and moves them to and from bytes. Print runs a page range through a
 * device and calls DrawPage for each page, which turns the items into canvas calls in list order.
 * SaveToBytes and LoadFromBytes mirror each other through TPageWriter and TPageReader; the stream
 * holds no field names, so a change to one side needs the same change in the other. The stream
 * methods wrap these two.
 */
#include "Report.Prepared.h"

#include <cmath>
#include <cstring>

#include "System.Classes.h"

namespace {

constexpr char kMagic[4] = {'L', 'M', 'R', 'P'};
constexpr uint8_t kVersion = 1;
// Bounds the counts a stream may claim, so that a damaged count cannot ask for gigabytes.
constexpr uint32_t kMaxPages = 1000000;
constexpr uint32_t kMaxItems = 10000000;

class TPageWriter {
 public:
  std::string Out;
  void U8(uint8_t V) { Out.push_back(char(V)); }
  void U32(uint32_t V) {
    // Low byte first by shifting, whatever the machine's own order: 258 is written as 02 01 00 00.
    for (int I = 0; I < 4; ++I) Out.push_back(char((V >> (8 * I)) & 0xFF));
  }
  void I32(int32_t V) { U32(uint32_t(V)); }
  void F32(float V) {
    uint32_t U;
    std::memcpy(&U, &V, 4);
    U32(U);
  }
  void Bytes(std::string_view B) {
    U32(uint32_t(B.size()));
    Out.append(B);
  }
  void Str(const String& S) { Bytes(UTF16ToUTF8(S)); }
};

class TPageReader {
 public:
  explicit TPageReader(std::string_view In) : FIn(In) {}
  [[noreturn]] static void Bad() { throw EReportStream(u"Invalid prepared report stream"); }
  void Need(size_t N) const {
    // FPos never passes the end, because each read checks here first, so the difference cannot
    // wrap.
    if (FIn.size() - FPos < N) Bad();
  }
  uint8_t U8() {
    Need(1);
    return uint8_t(FIn[FPos++]);
  }
  uint32_t U32() {
    Need(4);
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= uint32_t(uint8_t(FIn[FPos + size_t(I)])) << (8 * I);
    FPos += 4;
    return V;
  }
  int32_t I32() { return int32_t(U32()); }
  float F32() {
    uint32_t U = U32();
    float V;
    std::memcpy(&V, &U, 4);
    if (!std::isfinite(V)) Bad();
    return V;
  }
  // The result points into the input and lives no longer than it does; the callers convert or copy
  // it at once.
  std::string_view Bytes() {
    uint32_t N = U32();
    Need(N);
    std::string_view R = FIn.substr(FPos, N);
    FPos += N;
    return R;
  }
  String Str() { return UTF8ToUTF16(Bytes()); }
  bool AtEnd() const { return FPos == FIn.size(); }

 private:
  std::string_view FIn;
  size_t FPos = 0;
};

void WriteFont(TPageWriter& W, const TPrintFont& F) {
  W.Str(F.Family);
  W.F32(F.Size);
  W.U8(F.Style.ToBits());
  W.U32(F.Color);
}

TPrintFont ReadFont(TPageReader& R) {
  TPrintFont F;
  F.Family = R.Str();
  F.Size = R.F32();
  if (!(F.Size > 0) || F.Size > 10000) TPageReader::Bad();
  uint8_t Bits = R.U8();
  if (Bits & ~0x0F) TPageReader::Bad();
  F.Style = TFontStyles::FromBits(Bits);
  F.Color = R.U32();
  return F;
}

}  // namespace

void TPreparedReport::DrawPage(int32_t Index, TPageCanvas& Canvas) const {
  // An index without a page makes at() throw std::out_of_range.
  const TPreparedPage& P = FPages.at(size_t(Index));
  for (const TPreparedItem& It : P.Items) {
    switch (It.Kind) {
      case rikText:
        if (!It.Text.empty()) Canvas.DrawText(It.Bounds.TopLeft(), It.Text, It.Font);
        break;
      case rikLine:
        Canvas.DrawLine(It.Bounds.TopLeft(), TPointF{It.Bounds.Right, It.Bounds.Bottom}, It.Stroke, It.StrokeWidth);
        break;
      case rikRect: Canvas.DrawRect(It.Bounds, It.Fill, It.Stroke, It.StrokeWidth); break;
      case rikPicture:
        if (!Canvas.DrawPicture(It.Bounds, It.PNG))
          Canvas.DrawRect(It.Bounds, TAlphaColors::Null, TAlphaColors::Black, 1);
        break;
    }
  }
}

void TPreparedReport::Print(TPageDevice& Device, int32_t FromPage, int32_t ToPage,
                            const std::function<void(int32_t, int32_t)>& OnPage) const {
  const int32_t First = FromPage > 0 ? FromPage : 1;
  // With 5 pages, 0 and 0 print pages 1 to 5, and 4 to 9 prints 4 and 5. A first page past the
  // last one gives a document without pages that is still begun and ended.
  const int32_t Last = ToPage > 0 ? std::min(ToPage, Count()) : Count();
  Device.BeginDoc();
  try {
    for (int32_t I = First; I <= Last; ++I) {
      const TPreparedPage& P = FPages[size_t(I - 1)];
      Device.NewPage(P.Width, P.Height);
      DrawPage(I - 1, Device.Canvas());
      // The second argument is the last page of the range: printing 3 to 5 passes 3, 4 and 5, each
      // with 5. An exception from the callback aborts the document like one from drawing.
      if (OnPage) OnPage(I, Last);
    }
    Device.EndDoc();
  } catch (...) {
    Device.AbortDoc();
    throw;
  }
}

std::string TPreparedReport::SaveToBytes() const {
  TPageWriter W;
  W.Out.append(kMagic, 4);
  W.U8(kVersion);
  W.U32(uint32_t(FPages.size()));
  for (const TPreparedPage& P : FPages) {
    W.F32(P.Width);
    W.F32(P.Height);
    W.U32(uint32_t(P.Items.size()));
    for (const TPreparedItem& It : P.Items) {
      // Kind and bounds come first for every item; the fields after them depend on the kind, so
      // the reader must have it before it can go on.
      W.U8(It.Kind);
      W.F32(It.Bounds.Left);
      W.F32(It.Bounds.Top);
      W.F32(It.Bounds.Right);
      W.F32(It.Bounds.Bottom);
      switch (It.Kind) {
        case rikText:
          W.Str(It.Text);
          WriteFont(W, It.Font);
          W.I32(It.Row);
          W.I32(It.Obj);
          W.I32(It.Line);
          W.U8(It.ParaStart ? 1 : 0);
          break;
        case rikLine:
        case rikRect:
          W.U32(It.Fill);
          W.U32(It.Stroke);
          W.F32(It.StrokeWidth);
          break;
        case rikPicture:
          W.Bytes(It.PNG);
          W.I32(It.Row);
          W.I32(It.Obj);
          break;
      }
    }
  }
  // A plain return would copy a member, so the move saves copying the whole stream.
  return std::move(W.Out);
}

void TPreparedReport::LoadFromBytes(std::string_view Bytes) {
  // The old pages go first and the new ones are built aside, so a throw midway leaves no
  // half-loaded report.
  FPages.clear();
  TPageReader R(Bytes);
  std::vector<TPreparedPage> Pages;
  R.Need(4);
  if (Bytes.substr(0, 4) != std::string_view(kMagic, 4)) TPageReader::Bad();
  (void)R.U32();  // the magic, checked above
  if (R.U8() != kVersion) TPageReader::Bad();
  uint32_t NP = R.U32();
  if (NP > kMaxPages) TPageReader::Bad();
  for (uint32_t I = 0; I < NP; ++I) {
    TPreparedPage P;
    P.Width = R.F32();
    P.Height = R.F32();
    if (!(P.Width > 0) || !(P.Height > 0) || P.Width > 100000 || P.Height > 100000) TPageReader::Bad();
    uint32_t NI = R.U32();
    // Nothing is reserved from the count; items are added as they are read, so a false count runs
    // out of bytes instead of claiming memory up front.
    if (NI > kMaxItems) TPageReader::Bad();
    for (uint32_t J = 0; J < NI; ++J) {
      TPreparedItem It;
      uint8_t K = R.U8();
      // Checked before the cast. rikPicture is the last kind, so a kind added behind it must move
      // this bound.
      if (K > rikPicture) TPageReader::Bad();
      It.Kind = TReportItemKind(K);
      It.Bounds.Left = R.F32();
      It.Bounds.Top = R.F32();
      It.Bounds.Right = R.F32();
      It.Bounds.Bottom = R.F32();
      switch (It.Kind) {
        case rikText:
          It.Text = R.Str();
          It.Font = ReadFont(R);
          It.Row = R.I32();
          It.Obj = R.I32();
          It.Line = R.I32();
          It.ParaStart = R.U8() != 0;
          break;
        case rikLine:
        case rikRect:
          It.Fill = R.U32();
          It.Stroke = R.U32();
          It.StrokeWidth = R.F32();
          break;
        case rikPicture:
          It.PNG = std::string(R.Bytes());
          It.Row = R.I32();
          It.Obj = R.I32();
          break;
      }
      P.Items.push_back(std::move(It));
    }
    Pages.push_back(std::move(P));
  }
  if (!R.AtEnd()) TPageReader::Bad();
  FPages = std::move(Pages);
}

void TPreparedReport::SaveToStream(TStream& Stream) const {
  std::string B = SaveToBytes();
  Stream.WriteBuffer(B.data(), int64_t(B.size()));
}

void TPreparedReport::LoadFromStream(TStream& Stream) {
  std::string B;
  char Buf[65536];
  for (;;) {
    // Read may return less than asked, so the loop goes on until nothing comes. Everything up to
    // the stream's end is taken and leftover bytes count as malformed, so a report must be the
    // last thing in its stream.
    int64_t N = Stream.Read(Buf, sizeof Buf);
    if (N <= 0) break;
    B.append(Buf, size_t(N));
  }
  LoadFromBytes(B);
}
