// A new schedule for the editing and moving tests: items written through the loader, the
// list refreshed and expanded, drags driven through the list's own drag events, and the
// order indexes read back from "main.db".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "ScheduleProfileSupport.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace schedtest {

using Source = TkvDataSourceSchedule;

inline int64_t SlideRow(int64_t DBRowID) { return Source::DBRowIDToRowID(DBRowID, 1); }

inline std::vector<int64_t> IDsOf(const TkvInt64List& L) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

inline std::unique_ptr<TkvInt64List> ListOf(const std::vector<int64_t>& V) {
  auto L = std::make_unique<TkvInt64List>();
  for (int64_t X : V) L->Add(X);
  return L;
}

// Records the message dialogs shown and answers OK.
class TRecordedDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  explicit TRecordedDialogs(std::vector<String>* Shown) : FShown(Shown) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back(Msg);
    return mrOk;
  }

 private:
  std::vector<String>* FShown;
};

// How a drag may land: between items, among an item's slides, onto a row.
enum TDropMode { dmNew, dmNode, dmOver };

class ScheduleEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenScheduleProfile(FM, {0, 2, 3, 7, 11}, true));
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TRecordedDialogs(&Shown)); });
    S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 900);
    ASSERT_TRUE(S->CreateNewSchedule());
    ASSERT_TRUE(S->DataSourceSchedule()->Active());
  }
  void TearDown() override {
    S.reset();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
  }

  TkvSQLDB& DB() { return *S->DataSourceSchedule()->DB(); }
  Source& DS() { return *S->DataSourceSchedule(); }

  // An item of Type with Slides slides written at OrderIndex; its rowid.
  int64_t AddItem(TkvPresentationType Type, const String& Title, int32_t Slides, int32_t OrderIndex) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(Format(u"ITEM-%d", {++FUID}));
    P->SetRevUID(u"REV");
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"S%d-%d", {FUID, I}));
    return TkvPresentationsLoader::PresentationToDB(FM, DB(), P.get(), 0, OrderIndex, false, true);
  }
  std::vector<int64_t> Ints(const String& SQL) {
    TkvInt64List L;
    DB().ExecSQLWithIntArray(SQL, L, false, slaCopy);
    return IDsOf(L);
  }
  std::vector<int64_t> SlidesOf(int64_t Item) {
    return Ints(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d ORDER BY order_index", {Item}));
  }
  std::vector<int64_t> SlideOrders(int64_t Item) {
    return Ints(SQLFormat(u"SELECT order_index FROM slide WHERE presentation_id=%d ORDER BY order_index", {Item}));
  }
  std::vector<int64_t> Items() {
    return Ints(u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY order_index");
  }
  std::vector<int64_t> ItemOrders() {
    return Ints(u"SELECT order_index FROM presentation WHERE group_level=0 ORDER BY order_index");
  }
  std::vector<String> Titles() {
    std::vector<String> R;
    std::unique_ptr<TkvDataSet> T =
        DB().ExecSQLResultTable(u"SELECT title FROM presentation WHERE group_level=0 ORDER BY order_index");
    for (bool More = T->First(); More; More = T->Next()) R.push_back(T->GetField(0)->AsString());
    return R;
  }
  String RevUID(int64_t Item) {
    return DB().ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {Item}));
  }
  void Refresh() {
    S->RefreshDataInline(nullptr);
    S->ExpandAllItems();
    S->UpdateLayoutFull();
  }
  int32_t IndexOf(int64_t RowID) { return DS().GetIndex(RowID); }
  void SelectOnly(const std::vector<int64_t>& RowIDs) {
    for (int32_t I = 1; I <= S->GetCount(); ++I) S->SetSelected(I, false);
    for (int64_t R : RowIDs) S->SetSelected(IndexOf(R), true);
    if (!RowIDs.empty()) S->SetSelectedIndexLow(IndexOf(RowIDs.front()));
  }
  // A drag from inside the program over row Row (past the last row when Row exceeds the
  // count) at the fraction Y of its height and X px from the left, with only Mode accepted;
  // the list's drop flags and drag index are set as a drop there would find them.
  void DragAt(int32_t Row, float Y, TDropMode Mode, float X = 100) {
    S->OnDragOverEx = [Mode](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool& Over, bool& Node) {
      New = Mode == dmNew;
      Over = Mode == dmOver;
      Node = Mode == dmNode;
    };
    TDragObject Data;
    Data.Source = S.get();
    const int32_t Count = S->GetCount();
    const TRectF R = S->GetItemRect(std::min(Row, Count));
    const TPointF At(X, Row > Count ? R.Bottom + 5 : R.Top + R.Height() * Y);
    TDragOperation Op = TDragOperation::None;
    S->DragEnter(Data, At);
    S->DragOver(Data, At, Op);
  }

  TFakePlatform Platform;
  std::vector<String> Shown;
  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvScheduleSelector> S;
  int32_t FUID = 0;
};

}  // namespace schedtest
