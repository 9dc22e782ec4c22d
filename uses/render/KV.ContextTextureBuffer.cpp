/*
 * Lends textures out of a list and decides by reference counts alone whether one can be lent again
 * or dropped. GetTexture finds or makes an entry, records it in the caller's client list and ends
 * with CleanUpRenderTargetBuffer, so the list shrinks as a side effect of asking. A borrower gives
 * a texture back by dropping its reference, but the entry stays while a client list names it.
 */
#include "KV.ContextTextureBuffer.h"

#include <algorithm>
#include <cassert>

namespace {

bool IsFree(IkvTexture* Texture) { return Texture->GetRefCount() <= 1 && Texture->GetRefCountOS() <= 1; }

}  // namespace

TkvContextTextureBuffer::~TkvContextTextureBuffer() { FList.Clear(); }

Ref<IkvTexture> TkvContextTextureBuffer::GetTexture(uint32_t TextureWidth, uint32_t TextureHeight, TPixelFormat PF,
                                                    TkvResourceTypes ResourceTypes, TkvContextClientList* ClientList) {
  assert(ClientList && "every caller of the pool passes a client list of its own");
  Ref<TkvContextTBParent> Entry;
  Ref<IkvTexture> Texture;
  FList.Lock();
  try {
    for (int32_t I = FList.Count() - 1; I >= 0; --I) {
      auto* E = dynamic_cast<TkvContextTBParent*>(FList.Get(I).get());
      IkvTexture* T = E->Texture.get();
      if (T && IsFree(T) && T->GetWidth() == TextureWidth && T->GetHeight() == TextureHeight &&
          T->GetResourceTypes() == ResourceTypes && E->PF == PF) {
        Entry = E;
        Texture = E->Texture;
        break;
      }
    }
  } catch (...) {
    FList.Unlock();
    throw;
  }
  FList.Unlock();
  if (!Entry) {
    Texture = FContext->CreateTexture2(TextureWidth, TextureHeight, PF, ResourceTypes, nullptr);
    if (!Texture) return nullptr;
    Entry = Ref<TkvContextTBParent>(new TkvContextTBParent);
    Entry->PF = PF;
    Entry->Texture = Texture;
    FList.Add(Ref<IInterface>(static_cast<IkvContextTBParent*>(Entry.get())));
  }
  if (ClientList) {
    std::lock_guard<std::mutex> G(ClientList->Lock);
    // The pool's list stores this same interface pointer, so comparing pointers finds an entry
    // obtained earlier and it is not listed twice.
    IInterface* Key = static_cast<IkvContextTBParent*>(Entry.get());
    if (std::none_of(ClientList->Items.begin(), ClientList->Items.end(),
                     [Key](const Ref<IInterface>& R) { return R.get() == Key; }))
      ClientList->Items.emplace_back(Key);
  }
  Entry = nullptr;  // the scan below must not count this reference
  // The texture just served survives this: the local Texture brings its count to at least 2, so
  // IsFree fails.
  CleanUpRenderTargetBuffer();
  return Texture;
}

void TkvContextTextureBuffer::CleanUpRenderTargetBuffer() {
  std::vector<Ref<IInterface>> Dropped;  // released after the lock is left
  FList.Lock();
  try {
    for (int32_t I = FList.Count() - 1; I >= 0; --I) {
      Ref<IInterface> Item = FList.Get(I);
      auto* E = dynamic_cast<TkvContextTBParent*>(Item.get());
      // The list and Item are the only holders: no client list has the entry.
      if (E->RefCount() <= 2 && (!E->Texture || IsFree(E->Texture.get()))) {
        FList.Delete(I);
        Dropped.push_back(std::move(Item));
      }
    }
  } catch (...) {
    FList.Unlock();
    throw;
  }
  FList.Unlock();
}
