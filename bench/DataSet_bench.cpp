// Filling, reading and sorting in-memory record sets (TkvDataSet): the shape of a query
// result the library lists load.
#include <benchmark/benchmark.h>

#include <random>

#include "KV.DataSet.h"
#include "System.SysUtils.h"

namespace {

void FillSongs(TkvDataSet& DS, int32_t Rows) {
  std::mt19937 Rng(7);
  TkvField* Id = DS.AddField(u"rowid", dtInt64);
  TkvField* Title = DS.AddField(u"title", dtStr);
  TkvField* Number = DS.AddField(u"number", dtInt);
  TkvField* Changed = DS.AddField(u"changed", dtDateTime);
  for (int32_t i = 0; i < Rows; ++i) {
    DS.AddRecord();
    Id->SetAsInt64(i + 1);
    Title->SetAsString(u"Song " + IntToStr(static_cast<int32_t>(Rng() % 5000)));
    Number->SetAsInteger(static_cast<int32_t>(Rng() % 1000));
    Changed->SetAsSQLTime(133540000000000000 + static_cast<int64_t>(Rng()));
  }
}

void BM_DataSetFill(benchmark::State& State) {
  for (auto _ : State) {
    TkvDataSet DS;
    FillSongs(DS, static_cast<int32_t>(State.range(0)));
    benchmark::DoNotOptimize(DS.RecordCount());
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_DataSetFill)->Arg(10000);

void BM_DataSetReadAll(benchmark::State& State) {
  TkvDataSet DS;
  FillSongs(DS, static_cast<int32_t>(State.range(0)));
  TkvField* Number = DS.FieldByName(u"number");
  TkvField* Id = DS.FieldByName(u"rowid");
  for (auto _ : State) {
    int64_t Sum = 0;
    for (bool ok = DS.First(); ok; ok = DS.Next()) Sum += Number->AsInteger() + Id->AsInt64();
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_DataSetReadAll)->Arg(10000);

void BM_DataSetSort(benchmark::State& State, const char16_t* Field, bool HandleNumbers) {
  for (auto _ : State) {
    State.PauseTiming();
    TkvDataSet DS;
    FillSongs(DS, static_cast<int32_t>(State.range(0)));
    State.ResumeTiming();
    DS.Sort(Field, true, HandleNumbers);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK_CAPTURE(BM_DataSetSort, Number, u"number", false)->Arg(10000);
BENCHMARK_CAPTURE(BM_DataSetSort, TitleNatural, u"title", true)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
