// The device-independent half of a rendering context. This module holds the start-up
// parameters object every context keeps for itself (TkvContextInitParams); the context
// base that implements IkvContext for every back end follows with the back end.
#pragma once

#include "KV.Context.h"

// Fields are read and written without locking: the owner changes them on the main thread
// before InitContext or a reset reads them.
class TkvContextInitParams : public TInterfacedObject, public IkvContextInitParams {
 public:
  TkvContextMarshMode GetMarshMode() override { return FMarshMode; }
  void SetMarshMode(TkvContextMarshMode Value) override { FMarshMode = Value; }
  bool GetWantFlipMode() override { return FWantFlipMode; }
  void SetWantFlipMode(bool Value) override { FWantFlipMode = Value; }
  bool GetWantRetraceCheck() override { return FWantRetraceCheck; }
  void SetWantRetraceCheck(bool Value) override { FWantRetraceCheck = Value; }
  Ref<IkvContextHandle> GetOutputHandle() override { return FOutputHandle; }
  void SetOutputHandle(const Ref<IkvContextHandle>& Value) override {
    if (FOutputHandle != Value) FOutputHandle = Value;
  }
  // The four values of Src through its getters (none clears the output handle).
  void Assign(const Ref<IkvContextInitParams>& Src) override;

 private:
  TkvContextMarshMode FMarshMode = dxmmAuto;
  bool FWantFlipMode = false;
  bool FWantRetraceCheck = false;
  Ref<IkvContextHandle> FOutputHandle;
};
