/*
 * Keeps one replaceable factory through which browser controls are made.
 */
#include "KVctrl.WebBrowserIntf.FMX.h"

#include <utility>

namespace {

TkvWebBrowserCreateMethod& CreateMethod() {
  // Built on first use, so registering during static initialisation works.
  static TkvWebBrowserCreateMethod Method;
  return Method;
}

}  // namespace

void RegisterWebBrowserCreateMethod(TkvWebBrowserCreateMethod Method) { CreateMethod() = std::move(Method); }

TkvWebBrowser* CreateWebBrowser(TComponent* AOwner) {
  const TkvWebBrowserCreateMethod& M = CreateMethod();
  return M ? M(AOwner) : nullptr;
}
