// The report layer on a list of 10,000 rows in two columns (about 200 pages): prepared and
// written as a PDF through the printing service, beside the same texts drawn with QPainter
// straight on a QPdfWriter (the baseline; the layer should stay within 1.5 x of it), and its
// CSV export beside the same lines written through a std::ofstream (within 2 x). The
// counters give milliseconds per page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <unistd.h>
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <fstream>

#include "../tests/common/TestReports.h"
#include "FMX.Printer.Qt.h"
#include "Report.Export.Csv.h"
#include "Report.Export.Pdf.h"

namespace {

constexpr int kRows = 10000;

std::string TempName(const char* Ext) { return "/tmp/lmr-report-bench-" + std::to_string(getpid()) + Ext; }

// Pages, and milliseconds per page of one iteration (Started: when the loop began).
void PerPage(benchmark::State& State, int Pages, std::chrono::steady_clock::time_point Started) {
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count() /
                    double(std::max<int64_t>(1, State.iterations()));
  State.counters["pages"] = Pages;
  State.counters["ms_per_page"] = Pages > 0 ? Ms / Pages : 0;
}

lmrtest::TTestListReport& List() {
  static auto T = lmrtest::MakeListReport(lmrtest::TestSongs(kRows));
  return *T;
}

void BM_PrepareAndWritePdf(benchmark::State& State) {
  auto& T = List();
  const std::string Out = TempName(".pdf");
  int Pages = 0;
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) {
    T.Report->PrepareReport();
    TReportPdfExport E;
    E.FileName = UTF8ToUTF16(Out);
    E.OverwritePrompt = false;
    E.Export(T.Report->Prepared());
    Pages = T.Report->Prepared().Count();
  }
  PerPage(State, Pages, Started);
  unlink(Out.c_str());
}
BENCHMARK(BM_PrepareAndWritePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// Preparing alone (measuring and breaking through the PDF device's measurer).
void BM_PrepareOnly(benchmark::State& State) {
  auto& T = List();
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) T.Report->PrepareReport();
  PerPage(State, T.Report->Prepared().Count(), Started);
}
BENCHMARK(BM_PrepareOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same texts at the same places, drawn by QPainter alone.
void BM_QPainterPdfBaseline(benchmark::State& State) {
  auto& T = List();
  T.Report->PrepareReport();
  const TPreparedReport& R = T.Report->Prepared();
  const std::string Out = TempName("-raw.pdf");
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) {
    QPdfWriter W(QString::fromStdString(Out));
    W.setResolution(96);
    W.setPageSize(QPageSize(QPageSize::Letter));
    W.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter P(&W);
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPointSizeF(10);
    F.setHintingPreference(QFont::PreferNoHinting);
    P.setFont(F);
    const qreal Ascent = QFontMetricsF(F, &W).ascent();
    for (int I = 0; I < R.Count(); ++I) {
      if (I > 0) W.newPage();
      for (const auto& It : R.Pages()[size_t(I)].Items)
        if (It.Kind == rikText)
          P.drawText(QPointF(It.Bounds.Left, It.Bounds.Top + Ascent), QString::fromStdU16String(It.Text));
    }
  }
  PerPage(State, R.Count(), Started);
  unlink(Out.c_str());
}
BENCHMARK(BM_QPainterPdfBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvExport(benchmark::State& State) {
  auto& T = List();
  T.Report->PrepareReport();
  const std::string Out = TempName(".csv");
  for (auto _ : State) {
    TReportCsvExport E;
    E.FileName = UTF8ToUTF16(Out);
    E.OverwritePrompt = false;
    E.Export(T.Report->Prepared());
  }
  unlink(Out.c_str());
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same lines through a std::ofstream.
void BM_CsvOfstreamBaseline(benchmark::State& State) {
  auto& T = List();
  const std::string Out = TempName("-raw.csv");
  for (auto _ : State) {
    std::ofstream S(Out, std::ios::binary);
    for (const auto& Rec : T.Records) S << UTF16ToUTF8(Rec.Title) << ',' << UTF16ToUTF8(Rec.Author) << "\r\n";
  }
  unlink(Out.c_str());
}
BENCHMARK(BM_CsvOfstreamBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication App(argc, argv);
  TPrinterServiceQt Printing;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
