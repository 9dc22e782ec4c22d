/*
 * Stores a transition's context and size, returning 0; the destructor releases the context.
 */
#include "KV.DXBase.h"

TkvDXBaseTransition::~TkvDXBaseTransition() { FContext = nullptr; }

int32_t TkvDXBaseTransition::DoInit(const Ref<IkvContext>& Context, int32_t Width, int32_t Height) {
  FContext = Context;
  FWidth = Width;
  FHeight = Height;
  return 0;
}
