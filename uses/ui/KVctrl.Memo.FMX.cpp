/*
 * Gives the class library's memo the kit's style and its own presentation name, and registers it.
 */
#include "KVctrl.Memo.FMX.h"

#include "FMX.Controls.Presentation.h"
#include "System.TypInfo.h"

TkvMemo::TkvMemo(TComponent* AOwner) : TMemo(AOwner) { SetStyleLookup(GetDefaultStyleLookupName()); }

String TkvMemo::DefinePresentationName() const {
  return u"Memo-" + TPresentationProxyFactory::PresentationSuffix(ControlType());
}

void RegisterKVMemoClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxMemoClasses();
  // IsEdit gets no setter, so it can be read by name but not written.
  Publish<TkvMemo, TMemo>()
      .Ordinal(u"IsEdit", &TkvMemo::IsEdit, nullptr)
      .Str(u"StyleLookup", &TkvMemo::StyleLookup, &TkvMemo::SetStyleLookup, u"kv.edit.style");
  RegisterClass<TkvMemo>(u"TkvMemo");
}
