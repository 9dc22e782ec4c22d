// Test support: small reports on the band engine, built as the program's report forms build
// theirs (a list with title, heads, rows, total and footer; a details report of long texts
// that start a page each), with records held in memory and counters of what the engine read.
#pragma once

#include <memory>
#include <vector>

#include "Report.Engine.h"
#include "System.DateUtils.h"

namespace lmrtest {

struct TTestRecord {
  String Title;
  String Author;
  String Words;  // details only
};

inline std::vector<TTestRecord> TestSongs(int N) {
  std::vector<TTestRecord> R;
  for (int I = 1; I <= N; ++I) {
    String T = IntToStr(I);
    while (T.size() < 3) T = u"0" + T;
    T = u"Song " + T;
    R.push_back({T, u"Author " + IntToStr(I), {}});
  }
  return R;
}

// The fixed clock of the tests: 30 Dec 2026 14:05.
inline TDateTime TestReportNow() { return EncodeDate(2026, 12, 30) + EncodeTime(14, 5, 0, 0); }

enum class TWalk { CheckEndAlone, Moves, SkippingMoves };

struct TTestListReport {
  std::unique_ptr<TReport> Report = std::make_unique<TReport>();
  std::vector<TTestRecord> Records;
  int Pos = 0;                  // 1-based current record, 0 before the first
  std::vector<int> ValueReads;  // value events per record (index Pos - 1)
  TReportMemo* Title = nullptr;
  TReportMemo* Total = nullptr;
  TReportBand* Master = nullptr;
  TReportUserDataSet* DataSet = nullptr;
};

// A song list: title "Song List" (or ATitle through a variable), heads "Title" and "Author",
// a row per record, "[COUNT(MasterData1)] Total Songs", footer "[Date]" and "Page [Page#]".
// SkippingMoves walks records 1, 3, 5, ... (a move that skips one).
inline std::unique_ptr<TTestListReport> MakeListReport(std::vector<TTestRecord> Records,
                                                       TWalk Walk = TWalk::CheckEndAlone) {
  auto T = std::make_unique<TTestListReport>();
  T->Records = std::move(Records);
  T->ValueReads.assign(T->Records.size(), 0);
  TReport& R = *T->Report;
  R.Clock = TestReportNow;
  TReportUserDataSet* D = R.AddDataSet(u"UserDataSet1");
  T->DataSet = D;
  D->Fields = {u"Title", u"Author"};
  TTestListReport* P = T.get();
  const int Step = Walk == TWalk::SkippingMoves ? 2 : 1;
  if (Walk == TWalk::CheckEndAlone) {
    D->OnCheckEOF = [P](bool& Eof) {
      ++P->Pos;
      Eof = P->Pos > int(P->Records.size());
      if (Eof) P->Pos = 0;
    };
  } else {
    D->OnFirst = [P] { P->Pos = 1; };
    D->OnNext = [P, Step] { P->Pos += Step; };
    D->OnCheckEOF = [P](bool& Eof) { Eof = P->Pos < 1 || P->Pos > int(P->Records.size()); };
  }
  D->OnGetValue = [P](const String& Name, Variant& V) {
    if (P->Pos < 1 || P->Pos > int(P->Records.size())) return;
    const TTestRecord& Rec = P->Records[size_t(P->Pos - 1)];
    ++P->ValueReads[size_t(P->Pos - 1)];
    if (SameText(Name, u"Title")) V = Rec.Title;
    if (SameText(Name, u"Author")) V = Rec.Author;
  };
  TReportBand* Title = R.AddBand(rbkReportTitle, u"ReportTitle1");
  Title->Height = 34;
  T->Title = Title->Add<TReportMemo>(u"MemoTitle", 0, 0, 740, 30);
  T->Title->Text = u"Song List";
  T->Title->Font.Size = 16;
  T->Title->Font.Style = {fsBold};
  T->Title->HAlign = haCenter;
  TReportBand* Head = R.AddBand(rbkColumnHeader, u"ColumnHeader1");
  Head->Height = 22;
  auto* H1 = Head->Add<TReportMemo>(u"MemoHeadTitle", 0, 0, 360, 20);
  H1->Text = u"Title";
  H1->Font.Style = {fsBold};
  auto* H2 = Head->Add<TReportMemo>(u"MemoHeadAuthor", 380, 0, 360, 20);
  H2->Text = u"Author";
  H2->Font.Style = {fsBold};
  auto* Line = Head->Add<TReportLine>(u"LineHead", 0, 21, 740, 0);
  (void)Line;
  TReportBand* M = R.AddBand(rbkMasterData, u"MasterData1");
  T->Master = M;
  M->Height = 20;
  M->DataSet = D;
  M->Add<TReportMemo>(u"MemoTitle1", 0, 0, 360, 18)->Text = u"[Title]";
  M->Add<TReportMemo>(u"MemoAuthor1", 380, 0, 360, 18)->Text = u"[Author]";
  TReportBand* S = R.AddBand(rbkSummary, u"ReportSummary1");
  S->Height = 24;
  T->Total = S->Add<TReportMemo>(u"MemoTotal", 0, 4, 360, 18);
  T->Total->Text = u"[COUNT(MasterData1)] Total Songs";
  TReportBand* F = R.AddBand(rbkPageFooter, u"PageFooter1");
  F->Height = 22;
  auto* FDate = F->Add<TReportMemo>(u"MemoDate", 0, 2, 200, 18);
  FDate->Text = u"[Date]";
  FDate->DisplayFormat = u"mm/dd/yyyy";
  auto* FPage = F->Add<TReportMemo>(u"MemoPage", 540, 2, 200, 18);
  FPage->Text = u"Page [Page#]";
  FPage->HAlign = haRight;
  return T;
}

// A details report: each record starts a page; the words memo stretches and may split; the
// footer shows the record's author.
inline std::unique_ptr<TTestListReport> MakeDetailsReport(std::vector<TTestRecord> Records) {
  auto T = std::make_unique<TTestListReport>();
  T->Records = std::move(Records);
  T->ValueReads.assign(T->Records.size(), 0);
  TReport& R = *T->Report;
  R.Clock = TestReportNow;
  TReportUserDataSet* D = R.AddDataSet(u"UserDataSet1");
  T->DataSet = D;
  D->Fields = {u"SongTitle", u"Song", u"Author"};
  TTestListReport* P = T.get();
  D->OnFirst = [P] { P->Pos = 1; };
  D->OnNext = [P] { ++P->Pos; };
  D->OnCheckEOF = [P](bool& Eof) { Eof = P->Pos < 1 || P->Pos > int(P->Records.size()); };
  D->OnGetValue = [P](const String& Name, Variant& V) {
    if (P->Pos < 1 || P->Pos > int(P->Records.size())) return;
    const TTestRecord& Rec = P->Records[size_t(P->Pos - 1)];
    if (SameText(Name, u"SongTitle")) V = Rec.Title;
    if (SameText(Name, u"Song")) V = Rec.Words;
    if (SameText(Name, u"Author")) V = Rec.Author;
  };
  TReportBand* Head = R.AddBand(rbkPageHeader, u"PageHeader1");
  Head->Height = 30;
  auto* HT = Head->Add<TReportMemo>(u"MemoHeader", 0, 0, 740, 26);
  HT->Text = u"Schedule Detail";
  HT->Font.Size = 14;
  HT->Font.Style = {fsBold};
  TReportBand* M = R.AddBand(rbkMasterData, u"MasterData1");
  T->Master = M;
  M->Height = 60;
  M->DataSet = D;
  M->StartNewPage = true;
  M->AllowSplit = true;
  auto* ST = M->Add<TReportMemo>(u"MemoSongTitle", 0, 0, 740, 20);
  ST->Text = u"[SongTitle]";
  ST->Font.Style = {fsBold};
  auto* W = M->Add<TReportMemo>(u"MemoSong", 0, 24, 740, 30);
  W->Text = u"[Song]";
  W->AllowHTMLTags = true;
  TReportBand* F = R.AddBand(rbkPageFooter, u"PageFooter1");
  F->Height = 22;
  F->Add<TReportMemo>(u"MemoAuthor", 0, 2, 400, 18)->Text = u"[Author]";
  auto* FPage = F->Add<TReportMemo>(u"MemoPage", 540, 2, 200, 18);
  FPage->Text = u"Page [Page#]";
  FPage->HAlign = haRight;
  return T;
}

// Words of N lines, "Line k of <title>", as HTML lines.
inline String TestWords(const String& Title, int N) {
  String R;
  for (int I = 1; I <= N; ++I) R += u"Line " + IntToStr(I) + u" of " + Title + u"<br>";
  return R;
}

// The texts of a prepared page, in order, joined by "|".
inline String PageTexts(const TPreparedPage& P) {
  String R;
  for (const auto& It : P.Items)
    if (It.Kind == rikText) {
      if (!R.empty()) R += u"|";
      R += It.Text;
    }
  return R;
}

}  // namespace lmrtest
