#include "KV.ContextBase.h"

void TkvContextInitParams::Assign(const Ref<IkvContextInitParams>& Src) {
  if (!Src) return;
  SetMarshMode(Src->GetMarshMode());
  SetWantFlipMode(Src->GetWantFlipMode());
  SetWantRetraceCheck(Src->GetWantRetraceCheck());
  SetOutputHandle(Src->GetOutputHandle());
}
