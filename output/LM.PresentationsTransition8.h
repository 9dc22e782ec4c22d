// The shader transitions of the installation: the registry compiles every transition source
// ("hlsl/*.hlsl" in the transitions folder) into a compiled file beside the folder
// ("X.hlsl.dfx", KV.DXDFXFile), lists the compiled files by title, finds them by uid and
// makes transition handles. A handle runs one transition on a rendering context (GL): it
// loads the compiled effect, eases the progress over the duration and draws the blend of
// the outgoing and the incoming frame each frame.
//
// The transitions the program ships are built into it and written into the source folder
// at start where they are missing, so an edited or removed shipped source is the user's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.Context.h"
#include "KV.CriticalSection.h"
#include "KV.DXDFXFile.h"
#include "KV.PropertySet.h"
#include "LM.ShowControllerBase.h"
#include "System.Classes.h"

class TkvPresentationsTransitionItem : public TObject {
 public:
  void Assign(const TkvPresentationsTransitionItem& Src) {
    UID = Src.UID;
    Name = Src.Name;
    FileName = Src.FileName;
  }
  String UID;
  String Name;      // the title
  String FileName;  // full path of the compiled file
};

// Orders items by Name, ASCII letters folded.
class TkvPresentationsTransitionItemCompare {
 public:
  static int32_t Compare(const TkvPresentationsTransitionItem& Left, const TkvPresentationsTransitionItem& Right);
};

class TkvPresentationsTransitionList : public TObject {
 public:
  TkvPresentationsTransitionList();
  // Copies of the first and the next item in title order, none at the end. One
  // enumeration runs at a time.
  std::unique_ptr<TkvPresentationsTransitionItem> EnumFirstItem();
  std::unique_ptr<TkvPresentationsTransitionItem> EnumNextItem();
  // A copy of the first item (in title order) of exactly that uid, or none.
  std::unique_ptr<TkvPresentationsTransitionItem> CreateTranItemByUID(const String& UID);
  int32_t Count() const { return int32_t(FItems.size()); }

 private:
  friend class TkvPresentationsTransition;
  // FLock guards FItems and FEnumIndex.
  Ref<TkvCriticalSection> FLock;
  std::vector<std::unique_ptr<TkvPresentationsTransitionItem>> FItems;
  int32_t FEnumIndex = -1;
};

// One run of a transition, on the thread of the controller that runs it.
class TkvPresentationsTransitionHandleFX : public TkvPresentationsTransitionHandle {
 public:
  TkvPresentationsTransitionHandleFX(const String& UID, const String& FileName);
  ~TkvPresentationsTransitionHandleFX() override;

  // Loads the effect for the texture rectangle (the effect is Width x Height pixels);
  // Duration in milliseconds. Easing (an easing code, empty for none) counts only when
  // the transition lets the operator choose. ValuesPropertySet (effect variables to
  // values, may be nil) is not kept. 0, or E_UNEXPECTED when the effect cannot be loaded.
  int32_t Init(const Ref<IkvContext>& Context, int32_t xOffset, int32_t yOffset, int32_t Width, int32_t Height,
               uint32_t Duration, const Variant& Easing, bool MirrorEasing, TkvPropertySet* ValuesPropertySet);
  // The weights for now; the first call after Init starts the clock. Past the duration
  // (t > 1) Percent is 1, PercentRev 0 and Done() true.
  void GetPercents(float& Percent, float& PercentRev);
  // Draws the blend of SrcTexture (outgoing) and DstTexture (incoming) into the current
  // render target; nothing without a data object.
  void Step(float Percent, float PercentRev, const Ref<IkvTexture>& SrcTexture, const Ref<IkvTexture>& DstTexture);
  void FreeData();

  // The description read from the compiled file at first use; nil when it is missing or
  // unreadable.
  TkvPropertySet* PropertySet() override;
  bool EasingVisible();
  int32_t EasingDefault();

  const String& UID() const noexcept { return FUID; }
  const String& FileName() const noexcept { return FFileName; }
  int32_t TextureOffsetX() const noexcept { return FTextureOffsetX; }
  int32_t TextureOffsetY() const noexcept { return FTextureOffsetY; }
  int32_t TextureWidth() const noexcept { return FTextureWidth; }
  int32_t TextureHeight() const noexcept { return FTextureHeight; }
  int8_t Easing() const noexcept { return FEasing; }
  bool Done() const noexcept { return FDone; }
  TkvDXDFXFile* DataObject() const noexcept { return FDataObject.get(); }

  bool FDone = false;

 private:
  std::unique_ptr<TkvDXDFXFile> FDataObject;
  String FUID;
  String FFileName;
  int32_t FTextureOffsetX = 0;
  int32_t FTextureOffsetY = 0;
  int32_t FTextureWidth = 0;
  int32_t FTextureHeight = 0;
  std::unique_ptr<TkvPropertySet> FPropertySet;
  bool FPropertySetRead = false;
  bool FReset = false;
  uint32_t FStartTime = 0;
  uint32_t FDuration = 0;
  int8_t FEasing = 2;
  bool FMirrorEasing = false;
};

class TkvPresentationsTransition : public TObject {
 public:
  // TransitionsPath: the folder of the compiled files, with its "hlsl/" of sources. Writes
  // the shipped sources that are missing, compiles, lists, then watches both folders.
  explicit TkvPresentationsTransition(const String& TransitionsPath);
  ~TkvPresentationsTransition() override;

  // The compile pass: every source whose compiled file is missing, unreadable, of another
  // version, of another source time or without our effect container is compiled again.
  void RefreshFX();
  // The listing of the compiled files, in title order.
  void RefreshData();

  std::unique_ptr<TkvPresentationsTransitionItem> EnumFirstItem() { return FTranList->EnumFirstItem(); }
  std::unique_ptr<TkvPresentationsTransitionItem> EnumNextItem() { return FTranList->EnumNextItem(); }
  std::unique_ptr<TkvPresentationsTransitionItem> CreateTranItemByUID(const String& UID) {
    return FTranList->CreateTranItemByUID(UID);
  }
  // None for an unknown uid; nothing is loaded yet.
  std::unique_ptr<TkvPresentationsTransitionHandleFX> CreateTransitionHandle(const String& UID);

  const String& TranSrcPath() const noexcept { return FTranSrcPath; }
  const String& TranDFXPath() const noexcept { return FTranDFXPath; }

  // The description of a source; none when the file does not exist.
  static std::unique_ptr<TkvPropertySet> CreatePropertySetFromFXFile(const String& FileName, bool HeaderOnly);
  // For the first input of FieldName: the label at index Value of its "values", else Value;
  // empty text when no input has that name.
  static Variant GetTransitionValue(const String& FieldName, TkvPropertySet* PropertySet, const Variant& Value);
  // The input's "values" split at commas, blanks kept; empty without them.
  static std::unique_ptr<TStringList> PropertySetValuesToStringList(TkvPropertySet* PropertySet);

  // The sources the program ships: file name and text.
  struct TShippedSource {
    const char16_t* FileName;
    std::string_view Text;
  };
  static const std::vector<TShippedSource>& ShippedSources();

 private:
  void WriteShippedSources();
  void CompileSource(const String& Source, const String& Target, int64_t SourceTime);

  String FTranSrcPath;
  String FTranDFXPath;
  std::unique_ptr<TkvPresentationsTransitionList> FTranList;
  uint64_t FFXChangeHandle = 0;
  uint64_t FDataChangeHandle = 0;
};

// The process's registry, on the transitions folder of the file manager; made at first use
// (on the main thread).
TkvPresentationsTransition& GlobalPresentationsTransition();
// The registry when it has been made, else none; any thread (it does not make one).
TkvPresentationsTransition* MadePresentationsTransition() noexcept;
// Frees it (at the program's end, on the main thread); nothing when none was made.
void FreeGlobalPresentationsTransition();
