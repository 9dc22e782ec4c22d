// The texture pool of a rendering context: renderers ask for a size every frame and get
// back the texture they used before as soon as they let it go, so that a steady renderer
// makes no textures after its first frame. A context owns two pools, one for render
// targets and one for other textures.
//
// Rules:
//  - an entry (TkvContextTBParent) holds the pixel format asked for and the texture; the
//    pool's list and every client list that obtained it hold it;
//  - a texture is free when nobody but its entry holds it, on the object and on the
//    device (GetRefCount and GetRefCountOS both at most 1);
//  - GetTexture searches from the last entry to the first for a free texture of the size,
//    resource types and asked-for format; the search and the taking of the reference run
//    under the list's lock, so two threads never get one free texture; a missing texture
//    is made outside it. The entry joins ClientList (never none) under its lock, then the
//    pool cleans up;
//  - clean-up deletes every entry that no client list holds and whose texture is free.
// The context pointer carries no reference: the context owns the pool.
#pragma once

#include "KV.Context.h"
#include "System.InterfaceList.h"

class TkvContextTBParent : public TInterfacedObject, public IkvContextTBParent {
 public:
  TPixelFormat PF = TPixelFormat::None;
  Ref<IkvTexture> Texture;
};

class TkvContextTextureBuffer : public TObject {
 public:
  explicit TkvContextTextureBuffer(IkvContext* Context) : FContext(Context) {}
  ~TkvContextTextureBuffer() override;

  void Clear() { FList.Clear(); }
  void CleanUpRenderTargetBuffer();
  // None when the texture could not be made (the pool and ClientList then stay as they
  // were).
  Ref<IkvTexture> GetTexture(uint32_t TextureWidth, uint32_t TextureHeight, TPixelFormat PF,
                             TkvResourceTypes ResourceTypes, TkvContextClientList* ClientList);
  int32_t Count() { return FList.Count(); }

 private:
  IkvContext* FContext;
  TInterfaceList FList;
};
