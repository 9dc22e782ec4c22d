#include "Report.Prepared.h"

#include <gtest/gtest.h>

#include <random>

#include "System.Classes.h"
#include "TestReports.h"

using namespace lmrtest;

namespace {

TPreparedReport Sample() {
  auto T = MakeListReport(TestSongs(60));
  auto* Pic = T->Master->Add<TReportPicture>(u"Pic", 740, 0, 16, 16);
  Pic->PNG = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x');
  auto* Frame = static_cast<TReportMemo*>(T->Master->Objects()[0].get());
  Frame->Frame.Visible = true;
  TMeasuringPageMeasurer M;
  T->Report->PrepareReport(M);
  return T->Report->Prepared();
}

}  // namespace

TEST(ReportPrepared, StreamRoundTrip) {
  TPreparedReport A = Sample();
  ASSERT_EQ(A.Count(), 2);
  TBytesStream S;
  A.SaveToStream(S);
  S.SetPosition(0);
  TPreparedReport B;
  B.LoadFromStream(S);
  ASSERT_EQ(B.Count(), A.Count());
  EXPECT_EQ(B.SaveToBytes(), A.SaveToBytes());
  for (int P = 0; P < A.Count(); ++P) {
    const auto& X = A.Pages()[size_t(P)];
    const auto& Y = B.Pages()[size_t(P)];
    EXPECT_EQ(PageTexts(X), PageTexts(Y));
    ASSERT_EQ(X.Items.size(), Y.Items.size());
    for (size_t I = 0; I < X.Items.size(); ++I) {
      EXPECT_EQ(X.Items[I].Kind, Y.Items[I].Kind);
      EXPECT_EQ(X.Items[I].Bounds, Y.Items[I].Bounds);
      EXPECT_EQ(X.Items[I].Font, Y.Items[I].Font);
      EXPECT_EQ(X.Items[I].PNG, Y.Items[I].PNG);
      EXPECT_EQ(X.Items[I].Row, Y.Items[I].Row);
      EXPECT_EQ(X.Items[I].Stroke, Y.Items[I].Stroke);
    }
  }
}

// Every truncation and random damage either loads or raises the stream error, leaving the
// report empty (the ASan pass runs this too).
TEST(ReportPrepared, DamagedStreamsAreRefused) {
  const std::string Good = Sample().SaveToBytes();
  TPreparedReport R;
  for (size_t N = 0; N < Good.size(); N += (N < 200 ? 1 : 97)) {
    R.LoadFromBytes(Good);
    EXPECT_THROW(R.LoadFromBytes(std::string_view(Good).substr(0, N)), EReportStream) << N;
    EXPECT_EQ(R.Count(), 0);
  }
  std::mt19937 Rng(1234);
  int Refused = 0;
  for (int Round = 0; Round < 2000; ++Round) {
    std::string B = Good;
    int Flips = 1 + int(Rng() % 4);
    for (int F = 0; F < Flips; ++F) B[Rng() % B.size()] = char(Rng());
    try {
      R.LoadFromBytes(B);
      (void)R.SaveToBytes();
    } catch (const EReportStream&) {
      ++Refused;
      EXPECT_EQ(R.Count(), 0);
    }
  }
  EXPECT_GT(Refused, 0);
}
