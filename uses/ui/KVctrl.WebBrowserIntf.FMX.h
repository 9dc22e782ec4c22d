// TkvWebBrowser: the embedded web page as a control, as the kit's forms see it. The
// browser itself belongs to the web subsystem, which registers its class at start with
// RegisterWebBrowserCreateMethod; until then (and in programs without a browser)
// CreateWebBrowser gives nothing and the forms do without their page.
//
//   SetURL                          navigates to the address (nothing without an engine);
//   EvaluateJavaScriptWithCallback  runs a script in the page, the callback receiving its
//                                   result as text;
//   OnDOMLoaded                     the page's document has loaded;
//   OnWebMessageReceived            a page script posted a message (its text).
//
// Main thread only.
#pragma once

#include <functional>

#include "FMX.Controls.h"

using TkvWebMessageReceivedEvent = std::function<void(TObject* Sender, const String& Message)>;
using TkvJavaScriptResultCallback = std::function<void(const String& Result)>;

class TkvWebBrowser : public TControl {
 public:
  using TControl::TControl;

  const String& URL() const { return FURL; }
  virtual void SetURL(const String& Value) { FURL = Value; }
  bool AllowJavaScriptAlert() const { return FAllowJavaScriptAlert; }
  virtual void SetAllowJavaScriptAlert(bool Value) { FAllowJavaScriptAlert = Value; }
  virtual void EvaluateJavaScriptWithCallback(const String& Script, TkvJavaScriptResultCallback Callback) = 0;

  TNotifyEvent OnDOMLoaded;
  TkvWebMessageReceivedEvent OnWebMessageReceived;

 private:
  String FURL;
  bool FAllowJavaScriptAlert = true;
};

using TkvWebBrowserCreateMethod = std::function<TkvWebBrowser*(TComponent* AOwner)>;
// The browser class's maker; null takes it back.
void RegisterWebBrowserCreateMethod(TkvWebBrowserCreateMethod Method);
// A new browser control owned by AOwner, or null when no browser is registered.
TkvWebBrowser* CreateWebBrowser(TComponent* AOwner);
