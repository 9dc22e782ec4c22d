#pragma once
// A message-box handler for the clip dialogs' tests: answers every box with OK and records its text.
#include <cstdint>
#include <vector>

#include "KV.MessageDlg.h"

namespace lmrtest {

class TRecordingDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  explicit TRecordingDialogs(std::vector<String>* Shown) : FShown(Shown) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back(Msg);
    return mrOk;
  }

 private:
  std::vector<String>* FShown;
};

}  // namespace lmrtest
