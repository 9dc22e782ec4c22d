// Prepared pages: what a report's prepare pass leaves, independent of any device. A page is
// a size and a list of items placed in 1/96 inch from its top left:
//   rikText     one line's run of text in one font (Bounds: its line box; the text is drawn
//               from the box's top left);
//   rikLine     a line from Bounds' top left to its bottom right;
//   rikRect     a rectangle, filled and/or outlined;
//   rikPicture  a PNG picture scaled into Bounds; one that does not decode prints as an
//               empty frame.
// Text items also say where they came from, for the exports that rebuild rows and columns:
// Row (one band printed, numbered through the report), Obj (the object within the report),
// Line (the line within that object on this page) and ParaStart (the line starts a
// paragraph rather than continuing a wrapped one).
//
// The stream form: "LMRP" and a version byte, then the pages field by field (little-endian
// integers and floats, UTF-8 texts and PNG bytes with 32-bit lengths). Reading checks every
// length against what is left and raises EReportStream "Invalid prepared report stream"
// on anything malformed, leaving the report empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FMX.Printer.h"
#include "System.SysUtils.h"
#include "System.Types.h"

class TStream;

LMR_DECLARE_EXCEPTION(EReportStream, Exception);

enum TReportItemKind : uint8_t { rikText, rikLine, rikRect, rikPicture };

struct TPreparedItem {
  TReportItemKind Kind = rikText;
  TRectF Bounds;
  String Text;
  TPrintFont Font;
  TAlphaColor Fill = TAlphaColors::Null;
  TAlphaColor Stroke = TAlphaColors::Black;
  float StrokeWidth = 1;
  std::string PNG;
  int32_t Row = -1;
  int32_t Obj = -1;
  int32_t Line = 0;
  bool ParaStart = true;
};

struct TPreparedPage {
  float Width = cLetterWidth;
  float Height = cLetterHeight;
  std::vector<TPreparedItem> Items;
};

class TPreparedReport {
 public:
  std::vector<TPreparedPage>& Pages() noexcept { return FPages; }
  const std::vector<TPreparedPage>& Pages() const noexcept { return FPages; }
  int32_t Count() const noexcept { return int32_t(FPages.size()); }
  void Clear() { FPages.clear(); }

  // Draws page Index on Canvas (the device's page must be open).
  void DrawPage(int32_t Index, TPageCanvas& Canvas) const;
  // Every page on Device, from BeginDoc to EndDoc (AbortDoc when drawing raises).
  // Pages FromPage..ToPage (1-based, 0 for all); OnPage is called after each page.
  void Print(TPageDevice& Device, int32_t FromPage = 0, int32_t ToPage = 0,
             const std::function<void(int32_t Page, int32_t Count)>& OnPage = nullptr) const;

  std::string SaveToBytes() const;
  void LoadFromBytes(std::string_view Bytes);
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream);

 private:
  std::vector<TPreparedPage> FPages;
};
