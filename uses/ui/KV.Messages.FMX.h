// Broadcast messages of the user interface, sent through the default message manager
// (which frees them):
//   TkvMessageSizeBegin / TkvMessageSizeEnd  a window resize drag on Form starts / ends
//                                            (the base form sends them, itself as sender);
//   TkvSetRedrawMessage                      asks the controls below ParentControl that paint
//                                            their own native windows to stop (Lock) or
//                                            resume (UnLock) redrawing, or whether they are
//                                            stopped (IsLocked); a receiver that acted sets
//                                            the result to true;
//   TkvPopupAbsoluteRectChanged              the absolute rectangle of a popup area owned by
//                                            ParentControl changed.
#pragma once

#include "FMX.Types.h"
#include "System.Messaging.h"
#include "System.Types.h"

class TCommonCustomForm;

class TkvMessageSizeBase : public TMessageBase {
 public:
  explicit TkvMessageSizeBase(TCommonCustomForm* AForm) : FForm(AForm) {}
  TCommonCustomForm* Form() const noexcept { return FForm; }

 private:
  TCommonCustomForm* FForm;
};

class TkvMessageSizeBegin : public TkvMessageSizeBase {
 public:
  using TkvMessageSizeBase::TkvMessageSizeBase;
};

class TkvMessageSizeEnd : public TkvMessageSizeBase {
 public:
  using TkvMessageSizeBase::TkvMessageSizeBase;
};

enum class TkvSetRedrawFlag : uint8_t { Lock, UnLock, IsLocked };

// Carries the pointer to the result: aPResult when given, else the message's own field.
class TkvSetRedrawMessage : public TMessage<bool*> {
 public:
  TkvSetRedrawMessage(TFmxObject* AParentControl, TkvSetRedrawFlag ARedrawFlag, bool* aPResult = nullptr)
      : ParentControl(AParentControl), RedrawFlag(ARedrawFlag) {
    FValue = aPResult ? aPResult : &FTempResult;
  }
  bool* Result() const noexcept { return FValue; }

  bool FTempResult = false;
  TFmxObject* ParentControl;
  TkvSetRedrawFlag RedrawFlag;
};

class TkvPopupAbsoluteRectChanged : public TMessage<TRectF> {
 public:
  TkvPopupAbsoluteRectChanged(TFmxObject* AParentControl, const TRectF& APopupAbsoluteRect)
      : TMessage<TRectF>(APopupAbsoluteRect), ParentControl(AParentControl) {}
  const TRectF& PopupAbsoluteRect() const noexcept { return FValue; }

  TFmxObject* ParentControl;
};
