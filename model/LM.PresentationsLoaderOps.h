// The presentations loader's operations that the model calls. The loader lives above the model
// (in storage/), so each operation is a slot here that the loader fills when its body exists;
// tests fill the slots with their own. Calling a slot nobody filled raises EInvalidOperation
// naming it: no operation answers a silent nil for a body that is missing.
#pragma once

#include <cstdint>
#include <functional>

#include "System.h"

class TkvPresentation;
class TkvShowResource;
class TkvSQLiteDB;
class TlmFileMgr;

class TkvPresentationsLoaderOps {
 public:
  TkvPresentationsLoaderOps() = delete;

  // Inserts copies of Src's slides into Dest from Index on, leaving Index behind the last one;
  // with ReUseRowIDs the copies keep the source row ids.
  using TAddPresentationAtIndexMethod =
      std::function<void(TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index, bool ReUseRowIDs)>;
  // The show resource of a media library row (image, video, audio or feed), owned by the
  // caller; nil when there is no such row.
  using TMediaDBToResourceMethod = std::function<TkvShowResource*(TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID)>;
  // Brings Dst up to date from a newer copy of itself (Src), keeping its unchanged slides;
  // true when Dst changed.
  using TUpdatePresentationMethod = std::function<bool(TkvPresentation* Dst, TkvPresentation* Src)>;
  // A new resource of a kind the model has no class for (the content kinds above it), owned
  // by the caller; nil when the loader has none of that kind.
  using TCreateResourceMethod = std::function<TkvShowResource*(uint8_t ResourceType, const String& UID)>;

  // One process-wide slot each: the last registration wins, an empty method empties the slot.
  // Each answers the method it replaces.
  static TAddPresentationAtIndexMethod RegisterAddPresentationAtIndex(TAddPresentationAtIndexMethod Method);
  static TMediaDBToResourceMethod RegisterMediaDBToResource(TMediaDBToResourceMethod Method);
  static TUpdatePresentationMethod RegisterUpdatePresentation(TUpdatePresentationMethod Method);
  static TCreateResourceMethod RegisterCreateResource(TCreateResourceMethod Method);

  // The operations, run on the caller's thread with the method registered at the call. Each
  // raises EInvalidOperation "The presentations loader has no <slot> operation" while its
  // slot is empty.
  static void AddPresentationAtIndex(TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index, bool ReUseRowIDs);
  static TkvShowResource* MediaDBToResource(TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID);
  static bool UpdatePresentation(TkvPresentation* Dst, TkvPresentation* Src);

  // A new, empty resource of the kind with the uid, owned by the caller, to be filled from its
  // rows by Assign. Colour and gradient resources are made here; any other type is asked of
  // the registered method, and is nil while none is registered or it has no such kind.
  static TkvShowResource* CreateResource(uint8_t ResourceType, const String& UID);
};
