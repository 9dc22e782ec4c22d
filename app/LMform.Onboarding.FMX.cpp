#include "LMform.Onboarding.FMX.h"

#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "LmrStreams_app_startup.h"

namespace {

constexpr int32_t kClientWidth = 640;
constexpr int32_t kClientHeight = 480;

}  // namespace

TForm_Onboarding::~TForm_Onboarding() {
  // A copy: the handler may free what holds it.
  if (std::function<void()> F = std::move(OnDestroyed)) F();
}

void TForm_Onboarding::Loaded() {
  TForm_Base::Loaded();
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
}

void TForm_Onboarding::CreateHandle() {
  TForm_Base::CreateHandle();
  // Until now the bounds were the client area; the window adds its frame.
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
}

void TForm_Onboarding::DoShow() {
  TForm_Base::DoShow();
  // The window's frame is known once it first shows; later the page's size holds.
  if (FSized) return;
  FSized = true;
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
}

void TForm_Onboarding::CreateBrowser() {
  WebBrowser = CloudFront().CreateBrowser(this);
  if (!WebBrowser) return;
  TControl* C = WebBrowser->Control();
  C->SetName(u"WebBrowser");
  C->SetParent(this);
  C->SetAlign(TAlignLayout::Client);
}

void RegisterLMformOnboardingClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVformBaseClasses();
  RegisterClass<TForm_Onboarding>(u"TForm_Onboarding");
}
