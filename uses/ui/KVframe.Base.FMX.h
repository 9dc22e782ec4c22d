// TFrame_Base: the base of the frames embedded in the program's windows, with the base
// form's rhythm: SetInitialState at the frame's first paint, StartLoading when the message
// that paint posts (36915) arrives, each once in the frame's life. A frame freed before the
// message arrives never starts loading.
//
// Main thread only.
#pragma once

#include "FMX.Forms.h"
#include "System.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;

class TFrame_Base : public TFrame {
 public:
  static constexpr int64_t MsgInitialShown = 36915;

  explicit TFrame_Base(TComponent* AOwner);
  ~TFrame_Base() override;

  void PrepareForPaint() override;

 protected:
  virtual void SetInitialState() {}
  virtual void StartLoading() {}

 private:
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);

  bool FInitialState = false;
  Ref<IkvMsgHandle> FMsgHandle;
};

// Registers TFrame_Base with the class registry and its stream, once.
void RegisterKVframeBaseClasses();
