/*
 * Keeps one process-wide list of form pointers, which ShowHide edits and CheckState reads. Editing
 * the list leaves the cursor as it is until CheckState runs for a form.
 */
#include "KV.ShowHideCursor.FMX.h"

#include <algorithm>
#include <vector>

#include "FMX.Platform.h"
#include "System.UITypes.h"

namespace {

// The list doesn't own the forms and only compares their pointers. An entry stays until ShowHide
// is called for it with WantShow true.
std::vector<TCommonCustomForm*>& HiddenForms() {
  static std::vector<TCommonCustomForm*> Forms;
  return Forms;
}

}  // namespace

void TkvShowHideCursor::ShowHide(TCommonCustomForm* Form, bool WantShow) {
  std::vector<TCommonCustomForm*>& L = HiddenForms();
  auto It = std::find(L.begin(), L.end(), Form);
  if (WantShow) {
    if (It != L.end()) L.erase(It);
  } else if (It == L.end()) {
    L.push_back(Form);
  }
}

bool TkvShowHideCursor::IsHidden(TCommonCustomForm* Form) {
  const std::vector<TCommonCustomForm*>& L = HiddenForms();
  return std::find(L.begin(), L.end(), Form) != L.end();
}

void TkvShowHideCursor::CheckState(TCommonCustomForm* Form) {
  const Ref<IFMXCursorService> Service = TPlatformServices::Current().GetPlatformService<IFMXCursorService>();
  if (!Service) return;
  if (IsHidden(Form))
    Service->SetCursor(crNone);
  else if (Service->GetCursor() == crNone)
    Service->SetCursor(crDefault);
}
