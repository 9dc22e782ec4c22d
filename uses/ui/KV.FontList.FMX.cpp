/*
 * Hands out the installed font list or, without one, a default that caches the families TTextFaces
 * reports. Both sit in one static state created at first use. Reset drops the cache and raises the
 * version, and the next GetValidFonts fills the cache again.
 */
#include "KV.FontList.FMX.h"

#include <memory>
#include <vector>

#include "Text.Faces.h"

namespace {

class TkvFontConfigList : public TInterfacedObject, public IkvFontList {
 public:
  int32_t GetVersion() override { return FVersion; }
  void GetValidFonts(TStrings& Dest) override {
    if (!FFamilies) FFamilies = std::make_unique<std::vector<String>>(TTextFaces::ValidFamilies());
    Dest.BeginUpdate();
    try {
      Dest.Clear();
      for (const String& F : *FFamilies) Dest.Add(F);
    } catch (...) {
      // The update has to be closed on this path too, or Dest would stay in its updating state.
      Dest.EndUpdate();
      throw;
    }
    Dest.EndUpdate();
  }
  void Reset() {
    FFamilies.reset();
    ++FVersion;
  }

 private:
  std::unique_ptr<std::vector<String>> FFamilies;
  int32_t FVersion = 1;
};

struct TFontListState {
  Ref<TkvFontConfigList> Default{new TkvFontConfigList};
  Ref<IkvFontList> Installed;
};

TFontListState& State() {
  static TFontListState S;
  return S;
}

}  // namespace

Ref<IkvFontList> KitFontList() {
  TFontListState& S = State();
  if (S.Installed) return S.Installed;
  return Ref<IkvFontList>(S.Default.get());
}

void SetKitFontList(const Ref<IkvFontList>& Value) { State().Installed = Value; }

void ResetKitFontList() { State().Default->Reset(); }
