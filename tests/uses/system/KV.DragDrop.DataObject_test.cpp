#include "KV.DragDrop.DataObject.h"

#include <gtest/gtest.h>

#include "KV.Streams.h"
#include "System.Classes.h"

namespace {

class TFakeDataObject : public TInterfacedObject, public IkvDataObject {
 public:
  explicit TFakeDataObject(void* Sys) : FSys(Sys) {}
  String GetAsString(uint16_t) override { return u"text"; }
  void SetAsString(uint16_t, const String&) override {}
  std::unique_ptr<TkvMemoryStream> GetAsStream(uint16_t) override { return nullptr; }
  void SetAsStream(uint16_t, TkvMemoryStream&) override {}
  std::unique_ptr<TStringList> GetAsStringList(uint16_t) override { return nullptr; }
  void SetAsStringList(uint16_t, TStringList&) override {}
  void* GetDataObject() override { return FSys; }
  bool IsValidType(uint16_t) override { return false; }
  bool IsValidType(const std::vector<uint16_t>&) override { return false; }
  bool IsMyData(int64_t) override { return false; }

 private:
  void* FSys;
};

Ref<IkvDataObject> CreateFake(void* Sys) { return MakeRef<TFakeDataObject>(Sys); }

TEST(DataObject, CreateNeedsARegisteredPlatformWrapper) {
  TkvDataObject::RegisterDefaultCreateMethod(nullptr);
  try {
    TkvDataObject::Create(nullptr);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(),
              u"No default DataObject loaded. Include KV.DragDrop.DataObject.WIN or KV.DragDrop.DataObject.MAC in "
              u"your uses clause.");
  }
  int Sys = 0;
  TkvDataObject::RegisterDefaultCreateMethod(&CreateFake);
  Ref<IkvDataObject> D = TkvDataObject::Create(&Sys);
  EXPECT_EQ(D->GetDataObject(), &Sys);
  TkvDataObject::RegisterDefaultCreateMethod(nullptr);
}

}  // namespace
