#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.ShapeList.h"
#include "ShapeListTestSupport.h"
#include "System.Classes.h"

using namespace shapelisttest;

// Two readers go through the categories, their shapes and the shapes' XML under the
// gallery's lock while the main thread fills a list from the categories again and again:
// every reader sees whole, consistent rows.
TEST(KvShapeListThreads, ReadersUnderLockWhileCategoriesAreListed) {
  TGalleryFolder G;
  G.WriteStandardLists();
  auto L = G.Open();
  const std::string Expected = "Basic=1:1 2 3 5,Arrows=2:4,Basic=1:1 2 3 5,Flowchart=3:6";

  std::atomic<bool> Stop{false};
  std::atomic<int> Rounds[2] = {0, 0};
  std::vector<std::string> Failures[2];
  auto Reader = [&](int Me) {
    while (!Stop.load()) {
      std::string Seen;
      String FirstXML;
      L->Lock();
      for (int32_t i = 0; i < L->CategoryCount(); ++i) {
        const int64_t ID = L->GetCategoryID(i);
        TkvInt64List Shapes;
        L->LoadCategoryArray(ID, Shapes);
        Seen += (i ? "," : "") + UTF16ToUTF8(L->GetCategoryName(i)) + "=" + std::to_string(ID) + ":";
        for (int32_t s = 0; s < Shapes.Count(); ++s)
          Seen += (s ? " " : "") + std::to_string(static_cast<int64_t>(Shapes.Items()[s]));
      }
      FirstXML = L->DB()->ExecSQLResultString(u"SELECT xml FROM shape_item WHERE rowid=1 LIMIT 1");
      L->UnLock();
      std::this_thread::yield();  // the lock is not fair: give the lister its turn
      if (Seen != Expected) Failures[Me].push_back(Seen);
      if (FirstXML != u"<spPr><prstGeom prst=\"rect\"/></spPr>") Failures[Me].push_back(UTF16ToUTF8(FirstXML));
      ++Rounds[Me];
    }
  };
  std::thread A(Reader, 0), B(Reader, 1);
  int Listed = 0, Wrong = 0;
  TStringList Names;
  while (Listed < 100 || Rounds[0].load() < 20 || Rounds[1].load() < 20) {
    L->SetCategories(Names);
    if (Names.CommaText() != u"Basic,Arrows,Basic,Flowchart") ++Wrong;
    ++Listed;
  }
  Stop = true;
  A.join();
  B.join();
  EXPECT_EQ(Wrong, 0);
  for (const auto& F : Failures) EXPECT_TRUE(F.empty()) << F.front();
}
