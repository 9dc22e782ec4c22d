// The messages the forms send through the default message manager when one becomes the
// active form and when it stops being it; the value is the form.
#pragma once

#include "System.Messaging.h"

class TCommonCustomForm;

class TFormActivateMessage : public TMessage<TCommonCustomForm*> {
 public:
  using TMessage::TMessage;
};

class TFormDeactivateMessage : public TMessage<TCommonCustomForm*> {
 public:
  using TMessage::TMessage;
};
