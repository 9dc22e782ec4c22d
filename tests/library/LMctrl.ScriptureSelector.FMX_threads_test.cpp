// The scripture list's refresh thread searches and sorts (reading verse texts for the phrase
// check and word keys through the list's connections) while the main thread reads rows, texts
// and word-width lists of the data shown through the same connections, and hands the passes'
// data over as they arrive.
#include "LMctrl.ScriptureSelector.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "BibleTestSupport.h"
#include "KV.DataSet.h"
#include "KV.WordWrapUtils.Linux.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

class ScriptureListThreads : public lmrtest::BibleFolderTest {};

TEST_F(ScriptureListThreads, SearchesOnTheRefreshThreadWhileTheMainThreadReadsRows) {
  InitWordWrapUtilsLinux();
  const lmrtest::TBibleFixtureContent Content = Write(u"one.lmb", lmrtest::ThreeBookBible());
  Init();
  const String DataPath = UTF8ToUTF16(lmrtest::MakeTempDir("scripturethreads")) + u"/";
  auto L = std::make_unique<TkvScriptureSelector>(nullptr);
  L->SetLibraryID(1);
  L->SetDataPath(DataPath);
  L->RefreshDataInline(nullptr);
  const String Searches[] = {u"\"only begotten son\"", u"world", u"verse chapter", u"", u"\"son of god\"", u"acts"};
  TkvDataSet Row;
  int32_t Reads = 0;
  for (int Round = 0; Round < 60; ++Round) {
    L->SetSearchText(Searches[Round % 6], 255);
    if (Round % 5 == 0) L->DataSource()->SetSort(u"reference", Round % 2 ? soDescending : soAscending);
    // The main thread reads what is shown while the pass runs.
    for (int32_t I = 1; I <= L->GetCount(); I += 3) {
      L->DataSource()->FillRowData(I, nullptr, &Row);
      L->DataSource()->GetWordWrapData(I - 1);
      ++Reads;
    }
    while (CheckSynchronize(0)) {
    }
  }
  EXPECT_GT(Reads, 0);
  std::vector<uint64_t> Want;
  for (size_t I = 0; I < Content.IDs.size(); ++I)
    if (Content.Texts[I].find(u"Acts") != String::npos) Want.push_back(Content.IDs[I]);
  auto Shown = [&] {
    const TkvInt64List& V = *L->DataSource()->Data()->VisibleIDs;
    std::vector<uint64_t> Got(V.Items(), V.Items() + V.Count());
    std::sort(Got.begin(), Got.end());
    return Got;
  };
  // The last search wins once the thread is done: the pass still running when it was asked is
  // dropped as stale and the thread runs the last one. (Waiting for the thread's pause here
  // would cancel the wake-up that last request gave the running pass, so the wait only serves
  // the main-thread queue.)
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Shown() != Want && std::chrono::steady_clock::now() < Until) {
    while (CheckSynchronize(0)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Shown(), Want);
  L.reset();
}

}  // namespace
