#include "LMform.ConvertDBLocaleDlg.FMX.h"

#include <mutex>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kModalOK = 1;
constexpr int32_t kModalCancel = 2;

struct TShowState {
  // Lock guards Method.
  std::mutex Lock;
  TlmConvertDBLocaleDlgShowMethod Method;
};

TShowState& ShowState() {
  static TShowState S;
  return S;
}

}  // namespace

void TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod(TlmConvertDBLocaleDlgShowMethod ShowMethod) {
  TShowState& S = ShowState();
  std::lock_guard<std::mutex> G(S.Lock);
  S.Method = std::move(ShowMethod);
}

int32_t TForm_ConvertDBLocaleDlg::PromptForLocale(const String& ProfileName, const String& OrgLocaleName,
                                                  const String& OrgLocaleDisplayName, String& NewLocaleName) {
  TlmConvertDBLocaleDlgInfo Info;
  Info.Title = u"Database Sort Order Unsupported";
  Info.SubTitle = u"Database conversion required";
  Info.DatabaseInfo = ProfileName + u" is using a sort order language not supported on this computer.";
  Info.LocaleInfo = Format(u"%s [%s]", {OrgLocaleDisplayName, OrgLocaleName});
  Info.Prompt =
      u"Select a new sort order language to convert the database so that it can be opened on this computer and "
      u"click OK. Click Cancel to abort.";
  Info.LocaleName = NewLocaleName;

  TlmConvertDBLocaleDlgShowMethod Method;
  {
    TShowState& S = ShowState();
    std::lock_guard<std::mutex> G(S.Lock);
    Method = S.Method;
  }
  if (!Method) {
    TroubleshootingLog().AddListFromString(Info.Title + u"\r\n" + Info.DatabaseInfo + u"\r\n" + Info.LocaleInfo +
                                           u"\r\n(no window: cancelled)");
    return kModalCancel;
  }
  const int32_t Result = Method(Info);
  if (Result == kModalOK) NewLocaleName = Info.LocaleName;
  return Result;
}
