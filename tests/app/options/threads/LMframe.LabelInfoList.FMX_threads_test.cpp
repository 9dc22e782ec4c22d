// SaveList replacing the global label set again and again on the main thread while workers
// read it: every reader sees either the old labels or the new, never a mix, and the set's
// chorus shortcut always belongs to the labels it sees.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../LabelListsQtFixture.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBoxEdit.FMX.h"
#include "LMframe.LabelInfoList.FMX.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::LabelListsQt;

// Two label sets told apart by their light colours: A has three labels, B five; both have
// CHORUS, whose dark pair, kept from the first save, says nothing.
constexpr TAlphaColor MarkA = 0xFF0000AAu, MarkB = 0xFF0000BBu;

class LabelInfoListThreads : public LabelListsQt {
 protected:
  TFrame_LabelInfoList* MakeList(const char16_t* Prefix, int32_t Count, TAlphaColor Mark, const String& Chorus) {
    TFrame_LabelInfoList* L = TFrame_LabelInfoList::Create(Form.get());
    L->SetParent(Form.get());
    L->SetBounds(10, 10, 480, 300);
    for (int32_t I = 0; I < Count; ++I) {
      L->AddItem();
      TFrame_LabelInfoItem* Row = L->FrameList()->Items(I);
      Row->ComboBox_LabelName->SetText(I == 0 ? String(u"chorus") : String(Prefix) + IntToStr(I));
      Row->ColorCombo_BKColor->SetSelectedColor(Mark);
      Row->ColorCombo_TXColor->SetSelectedColor(Mark);
      Row->SetKeyString(I == 0 ? Chorus : String());
    }
    return L;
  }
};

TEST_F(LabelInfoListThreads, ReadersSeeTheOldOrTheNewLabelsWhileSaveListRuns) {
  ShowForm();
  TFrame_LabelInfoList* A = MakeList(u"A", 3, MarkA, u"C-65");
  TFrame_LabelInfoList* B = MakeList(u"B", 5, MarkB, u"C-66");
  A->SaveList();
  TlmLabelInfos& Set = GetLabelInfos();

  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Reads{0}, Mixed{0};
  std::vector<std::string> Faults;
  std::mutex FaultsLock;
  const auto Fault = [&](const std::string& S) {
    ++Mixed;
    std::lock_guard G(FaultsLock);
    if (Faults.size() < 5) Faults.push_back(S);
  };
  std::vector<std::thread> Workers;
  for (int W = 0; W < 3; ++W)
    Workers.emplace_back([&, W] {
      while (!Stop.load()) {
        if (W == 0) {
          std::shared_ptr<const TlmLabelInfos::TPairs> Pairs = Set.SortedPairs(lisfSorted);
          if (Pairs->empty()) {
            Fault("an empty set");
            continue;
          }
          const TAlphaColor Mark = Pairs->front().second.FBKColor[0];
          const size_t Expected = Mark == MarkA ? 3 : 5;
          if (Pairs->size() != Expected) Fault("count " + std::to_string(Pairs->size()));
          for (const auto& [Name, Info] : *Pairs)
            if (Info.FBKColor[0] != Mark || Info.FTXColor[0] != Mark) Fault("mixed colours at " + UTF16ToUTF8(Name));
        } else if (W == 1) {
          // The set's lock held across several reads: they agree with each other.
          Set.LockList();
          const int32_t N = Set.Count();
          TlmLabelInfo Chorus;
          const bool Found = Set.Find(u"CHORUS", Chorus);
          const TShortCut Key = Set.ChorusShortCut();
          Set.UnLockList();
          if (!Found) Fault("no chorus");
          const bool IsA = Chorus.FBKColor[0] == MarkA;
          if (N != (IsA ? 3 : 5)) Fault("count " + std::to_string(N) + " beside the chorus");
          if (Key != TShortCut(IsA ? 0x4000 + 65 : 0x4000 + 66)) Fault("the chorus key of the other set");
        } else {
          const std::unique_ptr<TlmLabelInfo> A1 = Set.CreateLabelInfo(u"A1");
          const std::unique_ptr<TlmLabelInfo> B4 = Set.CreateLabelInfo(u"B4");
          if (A1 && A1->FBKColor[0] != MarkA) Fault("A1 with B's colour");
          if (B4 && B4->FBKColor[0] != MarkB) Fault("B4 with A's colour");
          Set.ToArray(lisfLargestFirst);
        }
        ++Reads;
      }
    });
  for (int I = 0; I < 300; ++I) {
    (I % 2 ? A : B)->SaveList();
    if (I % 50 == 0) Pump();
  }
  Stop = true;
  for (std::thread& T : Workers) T.join();
  EXPECT_EQ(Mixed.load(), 0) << (Faults.empty() ? std::string() : Faults.front());
  EXPECT_GT(Reads.load(), 0);
  EXPECT_EQ(Set.Count(), 3) << "the last save was A's";
}

}  // namespace
