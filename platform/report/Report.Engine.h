// The band engine: a report is one page design of bands holding objects, user data sets
// whose events a form answers, and variables; preparing it lays every band out through a
// page measurer (the target device's, so that preview, print and PDF break alike) into
// prepared pages (Report.Prepared.h).
//
// Bands and their order on a page: the report title (first page only, at the top), the page
// header, the column header (every page), the master data band once per record of its data
// set, the summary (once, after the last record) and the page footer (every page, at the
// bottom; its fields are evaluated while the page's last record is still current). A master
// data band with StartNewPage starts every record after the first on a new page; a band that
// does not fit in what is left of a page goes to the next page, and one taller than a whole
// page is split between lines of text (AllowSplit) and continues under the next page's
// headers.
//
// User data sets: First, then while not Eof the band prints and Next moves on. Each step
// calls its event (OnFirst, OnNext, OnPrior, OnCheckEOF); a data set walked by its check-end
// event alone answers OnCheckEOF only. Field values come from OnGetValue by field name;
// Fields lists the names a memo may use.
//
// Memos: Text with "[…]" expressions (Report.Expressions.h), a font, horizontal alignment,
// word wrap, a display format for date values ("mm/dd/yyyy"), HTML tags when AllowHTMLTags
// (Report.Html.h), an optional frame and fill; Stretch grows the memo (and its band) to its
// text. Pictures: PNG bytes set before each print by OnBeforePrint, drawn stretched into the
// object (keeping their aspect, centred) or at their own size.
//
// Events: OnBeginDoc and OnEndDoc around preparing; OnAfterPrint when the prepared report
// was printed (the preview calls it); each band's and object's OnBeforePrint before it is
// laid out.
// Errors (EReportError, raised by PrepareReport): "<object>: unknown name \"<name>\"",
// "<object>: unbalanced bracket", "<object>: empty expression".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "FMX.Printer.h"
#include "Report.Expressions.h"
#include "Report.Prepared.h"
#include "System.Variants.h"

class TReport;
class TReportBand;
class TBitmap;

enum TReportHAlign : uint8_t { haLeft, haCenter, haRight };

class TReportObject {
 public:
  virtual ~TReportObject() = default;
  String Name;
  float Left = 0;
  float Top = 0;
  float Width = 100;
  float Height = 20;
  std::function<void(TReportObject&)> OnBeforePrint;
  TReportBand* Band() const noexcept { return FBand; }

 private:
  friend class TReportBand;
  TReportBand* FBand = nullptr;
};

struct TReportFrame {
  bool Visible = false;
  TAlphaColor Color = TAlphaColors::Black;
  float Width = 1;
};

class TReportMemo : public TReportObject {
 public:
  String Text;
  TPrintFont Font;
  TReportHAlign HAlign = haLeft;
  bool WordWrap = true;
  bool AllowHTMLTags = false;
  bool Stretch = true;
  String DisplayFormat;  // for date values; empty: the program's short date format
  TReportFrame Frame;
  TAlphaColor Fill = TAlphaColors::Null;
  float GapX = 2;
  float GapY = 1;
};

class TReportPicture : public TReportObject {
 public:
  std::string PNG;
  // Encodes Bitmap's pixels as the picture (an empty bitmap empties it).
  void SetBitmap(TBitmap& Bitmap);
  bool Stretch = true;
  bool KeepAspectRatio = true;
  bool Center = true;
  TReportFrame Frame;
};

// A line from (Left, Top) to (Left + Width, Top + Height).
class TReportLine : public TReportObject {
 public:
  TAlphaColor Color = TAlphaColors::Black;
  float LineWidth = 1;
};

class TReportShape : public TReportObject {
 public:
  TAlphaColor Fill = TAlphaColors::Null;
  TAlphaColor Stroke = TAlphaColors::Black;
  float LineWidth = 1;
};

class TReportUserDataSet {
 public:
  String Name;
  std::vector<String> Fields;
  std::function<void()> OnFirst;
  std::function<void()> OnNext;
  std::function<void()> OnPrior;
  std::function<void(bool& Eof)> OnCheckEOF;
  std::function<void(const String& VarName, Variant& Value)> OnGetValue;

  void First();
  void Next();
  void Prior();
  bool Eof();
  Variant Value(const String& FieldName);
  bool HasField(const String& FieldName) const;
  // Records since First (the record number of the current one, from 1).
  int32_t RecNo() const noexcept { return FRecNo; }

 private:
  int32_t FRecNo = 0;
};

enum TReportBandKind : uint8_t {
  rbkReportTitle,
  rbkPageHeader,
  rbkColumnHeader,
  rbkMasterData,
  rbkSummary,
  rbkPageFooter
};

class TReportBand {
 public:
  TReportBand(TReportBandKind Kind, const String& Name) : FKind(Kind), FName(Name) {}
  TReportBandKind Kind() const noexcept { return FKind; }
  const String& Name() const noexcept { return FName; }
  float Height = 20;
  TReportUserDataSet* DataSet = nullptr;  // master data only
  bool StartNewPage = false;
  bool AllowSplit = false;
  std::function<void(TReportBand&)> OnBeforePrint;

  template <typename T>
  T* Add(const String& Name, float Left, float Top, float Width, float Height) {
    auto O = std::make_unique<T>();
    O->Name = Name;
    O->Left = Left;
    O->Top = Top;
    O->Width = Width;
    O->Height = Height;
    O->FBand = this;
    T* R = O.get();
    FObjects.push_back(std::move(O));
    return R;
  }
  const std::vector<std::unique_ptr<TReportObject>>& Objects() const noexcept { return FObjects; }

 private:
  TReportBandKind FKind;
  String FName;
  std::vector<std::unique_ptr<TReportObject>> FObjects;
};

class TReport {
 public:
  TReport();
  ~TReport();
  TReport(const TReport&) = delete;
  TReport& operator=(const TReport&) = delete;

  // The page design (1/96 inch; margins inside the paper).
  float PaperWidth = cLetterWidth;
  float PaperHeight = cLetterHeight;
  TPrinterOrientation Orientation = poPortrait;
  float LeftMargin = 38;
  float TopMargin = 38;
  float RightMargin = 38;
  float BottomMargin = 38;
  // The page as printed: the paper turned for landscape.
  float PageWidth() const noexcept;
  float PageHeight() const noexcept;

  TReportBand* AddBand(TReportBandKind Kind, const String& Name);
  TReportBand* FindBand(const String& Name) const;
  const std::vector<std::unique_ptr<TReportBand>>& Bands() const noexcept { return FBands; }
  TReportUserDataSet* AddDataSet(const String& Name);
  TReportUserDataSet* FindDataSet(const String& Name) const;
  TReportObject* FindObject(const String& Name) const;

  void SetVariable(const String& Name, const Variant& Value);
  bool HasVariable(const String& Name) const;

  std::function<void(TReport&)> OnBeginDoc;
  std::function<void(TReport&)> OnEndDoc;
  std::function<void(TReport&)> OnAfterPrint;
  // The time of [Date] and [Time] (Now unless set).
  std::function<TDateTime()> Clock;

  // Prepares through Measurer (the printing service's when none is given).
  void PrepareReport();
  void PrepareReport(TPageMeasurer& Measurer);
  TPreparedReport& Prepared() noexcept { return FPrepared; }
  const TPreparedReport& Prepared() const noexcept { return FPrepared; }

 private:
  friend class TReportEngine;
  std::vector<std::unique_ptr<TReportBand>> FBands;
  std::vector<std::unique_ptr<TReportUserDataSet>> FDataSets;
  std::vector<std::pair<String, Variant>> FVariables;
  TPreparedReport FPrepared;
};
