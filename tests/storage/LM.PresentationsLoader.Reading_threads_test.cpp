// The reader holds the show controller's lock for the whole read: another thread that asks for
// it in the middle of the read is refused and waits; the theme read inside takes it again.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "KV.Collator.h"
#include "KV.SQLDB.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

// Fills the inherited list pointer with a real list built on this controller, so the loader and
// the second thread work on one list under one lock; the destructor frees it.
class TListController : public lmrtest::TTestShowController {
 public:
  TListController() { FPresentationList = new TkvPresentationList(this); }
  ~TListController() override { delete FPresentationList; }
};

// The database's collator, calling Hook at its first comparison.
class THookCollator : public TInterfacedObject, public IkvCollator {
 public:
  THookCollator(Ref<IkvCollator> Real, std::function<void()> Hook) : FReal(std::move(Real)), FHook(std::move(Hook)) {}
  String GetICULocaleID() override { return FReal->GetICULocaleID(); }
  String GetDisplayName() override { return FReal->GetDisplayName(); }
  String GetDisplayNameActual() override { return FReal->GetDisplayNameActual(); }
  int32_t Compare(const String& A, const String& B) override {
    Fire();
    return FReal->Compare(A, B);
  }
  int32_t CompareUTF16(int32_t C1, const char16_t* S1, int32_t C2, const char16_t* S2) override {
    Fire();
    return FReal->CompareUTF16(C1, S1, C2, S2);
  }
  int32_t CompareUTF8(int32_t C1, const char* S1, int32_t C2, const char* S2) override {
    Fire();
    return FReal->CompareUTF8(C1, S1, C2, S2);
  }
  // Comparisons made through this comparer go straight to the real collator and do not fire the
  // hook.
  IComparer<String> GetComparer() override { return FReal->GetComparer(); }

 private:
  void Fire() {
    // The flag is set before the hook runs, so later or nested comparisons pass straight through;
    // a second run would call set_value again on a fulfilled promise, which throws.
    if (!FFired.exchange(true) && FHook) FHook();
  }
  Ref<IkvCollator> FReal;
  std::function<void()> FHook;
  std::atomic<bool> FFired{false};
};

TEST(LoaderReadingThreads, ReadHoldsTheControllerLockAndRetakesItForThemes) {
  InitPresentationsFile();
  InitPresentationsLoader();
  const std::string Dir = lmrtest::MakeTempDir("readlock");
  auto DB = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Dir + "/main.db"), true);
  // Row ids follow the insert order: THEME is presentation 1 and P is 2; MASTER is slide 1, so S1
  // to S3 become slides 2 to 4 and the element below belongs to S1.
  DB->ExecSQL(u"INSERT INTO presentation (presentation_uid, presentation_type, group_level) VALUES ('THEME', 12, 1)");
  DB->ExecSQL(u"INSERT INTO slide (presentation_id, slide_uid, order_index) VALUES (1, 'MASTER', 1)");
  DB->ExecSQL(u"INSERT INTO presentation (presentation_uid, presentation_type) VALUES ('P', 8)");
  for (int I = 1; I <= 3; ++I)
    DB->ExecSQL(u"INSERT INTO slide (presentation_id, slide_uid, order_index, theme_id) VALUES (2, 'S" + IntToStr(I) +
                u"', " + IntToStr(I) + u", 1)");
  DB->ExecSQL(u"INSERT INTO element (slide_id, element_uid, element_type, order_index) VALUES (2, 'E', 6, 1)");
  // Element rows are read through a view whose filter compares with the database's collator.
  DB->ExecSQL(u"ALTER TABLE element RENAME TO element_data");
  // The element row makes the filter compare during the read; with no comparison the hook would
  // not fire and the other thread would wait forever. A view has no rowid of its own, so the
  // select supplies one.
  DB->ExecSQL(
      u"CREATE VIEW element AS SELECT rowid AS rowid, * FROM element_data WHERE element_uid >= '' COLLATE UTF8_U_CI");

  TListController C;
  std::promise<void> InRead;
  std::promise<bool> Refused;
  std::future<bool> RefusedF = Refused.get_future();
  std::promise<int32_t> AfterLock;
  std::future<int32_t> AfterLockF = AfterLock.get_future();
  std::thread Other([&] {
    InRead.get_future().wait();
    const bool Got = C.TryLock();
    if (Got) C.UnLock();
    // Must come before Lock: the reader sits in the hook until this value arrives, so blocking on
    // the lock first would deadlock both threads.
    Refused.set_value(!Got);
    C.Lock();  // waits for the end of the read
    TkvPresentation* P = C.PresentationList()->FindPresentationByUID(u"P", u"");
    AfterLock.set_value(P ? P->SlideList()->Count() : -1);
    C.UnLock();
  });
  // Installed after the rows are written, so no comparison during setup can use up the single
  // shot.
  DB->SetCollatorForTesting(Ref<IkvCollator>(new THookCollator(CreateICUComparer(u"", true), [&] {
    InRead.set_value();
    // Uses wait, not get, because get would empty the future that the test reads later.
    RefusedF.wait();
  })));
  TkvPresentation* P = TkvPresentationsLoader::DBToPresentation(GetFileMgr(), C.PresentationList(), DB.get(), String(),
                                                                nullptr, nullptr, String(), String(), 2, false, true);
  ASSERT_TRUE(P);
  EXPECT_TRUE(RefusedF.get()) << "the lock was free in the middle of the read";
  // Three means all of P's slides were in the list once the lock came free; -1 would mean P was
  // not found.
  EXPECT_EQ(AfterLockF.get(), 3) << "the other thread got the lock only after the read";
  Other.join();
  ASSERT_TRUE(P->SlideList()->Items(0)->Theme());
  EXPECT_EQ(P->SlideList()->Items(0)->Theme()->UID(), u"THEME");
  EXPECT_TRUE(P->SlideList()->Items(0)->FindElementByUID(u"E"));
}

}  // namespace
