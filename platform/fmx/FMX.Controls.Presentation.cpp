/*
 * Ties a control's data model to the styled control that shows it. Loading looks up a proxy class
 * by presentation name, and the proxy builds its receiver; messages then run from the model
 * through the proxy to the receiver, where a switch and then a handler table pick the action. The
 * model is made on demand and stays when a presentation is unloaded, so a change of control type
 * keeps the state. Connecting the model comes last when loading, and disconnecting it comes first
 * when unloading.
 */
#include "FMX.Controls.Presentation.h"

#include <utility>

#include "System.SysUtils.h"
#include "System.TypInfo.h"

// ===========================================================================
// TPresentationProxy
// ===========================================================================

TPresentationProxy::~TPresentationProxy() {
  // The field is cleared and the notification withdrawn before the delete, so nothing that runs
  // while the receiver dies can reach it through this proxy.
  TObject* R = FReceiver;
  FReceiver = nullptr;
  if (auto* F = dynamic_cast<TFmxObject*>(R)) F->RemoveFreeNotify(this);
  delete R;
}

// The previous receiver is let go, not freed. The notification on the new one tells the proxy when
// another owner frees it.
void TPresentationProxy::SetReceiver(TObject* AReceiver) {
  if (auto* F = dynamic_cast<TFmxObject*>(FReceiver)) F->RemoveFreeNotify(this);
  FReceiver = AReceiver;
  if (auto* F = dynamic_cast<TFmxObject*>(FReceiver)) F->AddFreeNotify(this);
}

void TPresentationProxy::FreeNotification(TObject* AObject) {
  // Without this the destructor would delete a receiver that its parent had already freed.
  if (AObject && AObject == FReceiver) FReceiver = nullptr;
}

void TPresentationProxy::Dispatch(TDispatchMessage& Message) {
  // The receiver is held as a TObject, so its message interface is reached by a cast; a message
  // without a receiver is dropped.
  if (auto* R = dynamic_cast<TDispatchReceiver*>(FReceiver)) R->Dispatch(Message);
}

// ===========================================================================
// TStyledPresentation
// ===========================================================================

TStyledPresentation::TStyledPresentation(TComponent* AOwner) : TStyledControl(AOwner) {}

void TStyledPresentation::Dispatch(TDispatchMessage& Message) {
  // The numbers listed here return before the handler table is looked at, so a handler set for
  // PM_INIT, for example, is not called.
  switch (Message.Msg) {
    case PM_INIT: PMInit(); return;
    case PM_APPLY_STYLE_LOOKUP: ApplyStyleLookup(); return;
    case PM_NEED_STYLE_LOOKUP: NeedStyleLookup(); return;
    case PM_SET_VISIBLE:
      // PM_SET_VISIBLE sent without a bool fails this cast and goes on to the handler table like
      // an unlisted number.
      if (auto* V = dynamic_cast<TDispatchMessageWithValue<bool>*>(&Message)) {
        SetVisible(V->Value);
        return;
      }
      break;
    case PM_REALIGN: Realign(); return;
    default: break;
  }
  auto It = FHandlers.find(Message.Msg);
  if (It != FHandlers.end())
    It->second(Message);
  else
    DefaultHandler(Message);
}

void TStyledPresentation::SetMessageHandler(TMessageID AMessageID, TMessageHandler Handler) {
  // An empty function removes the entry instead of being stored, since calling an empty
  // std::function throws.
  if (Handler)
    FHandlers[AMessageID] = std::move(Handler);
  else
    FHandlers.erase(AMessageID);
}

void TStyledPresentation::ApplyStyleLookup() {
  // The lookup is copied at each restyle, so a StyleLookup changed on the presented control takes
  // effect here.
  if (auto* C = dynamic_cast<TStyledControl*>(FPresentedControl)) SetStyleLookup(C->StyleLookup());
  TStyledControl::ApplyStyleLookup();
}

String TStyledPresentation::GetDefaultStyleLookupName() const {
  if (auto* C = dynamic_cast<TStyledControl*>(FPresentedControl)) return C->GetDefaultStyleLookupName();
  return String();
}

std::vector<String> TStyledPresentation::ClassStyleLookupNames() const {
  return FPresentedControl ? ClassStyleNames(FPresentedControl) : std::vector<String>();
}

// ===========================================================================
// TPresentationProxyFactory
// ===========================================================================

TPresentationProxyFactory& TPresentationProxyFactory::Current() {
  // Allocated once and not deleted, so it can still be used by objects destroyed at program exit.
  static TPresentationProxyFactory* Factory = new TPresentationProxyFactory;
  return *Factory;
}

String TPresentationProxyFactory::PresentationSuffix(TControlType AControlType) {
  return AControlType == TControlType::Platform ? u"Native" : u"Style";
}

String TPresentationProxyFactory::PresentationName(TPersistentClass AControlClass, TControlType AControlType) {
  String Name = AControlClass ? AControlClass->ClassName() : String();
  // One leading letter goes: "TEdit" becomes "Edit", then "Edit-Style". A null class gives just
  // "-Style".
  if (!Name.empty() && (Name[0] == u'T' || Name[0] == u't')) Name.erase(0, 1);
  return Name + u"-" + PresentationSuffix(AControlType);
}

void TPresentationProxyFactory::Register(const String& APresentationName, TPresentationProxyClass AProxyClass) {
  // "Edit-Style" and "edit-style" are one key, while the error text shows the name as it was
  // given.
  const String Key = LowerCase(APresentationName);
  if (FClasses.count(Key))
    throw EPresentationProxy(Format(u"A presentation is already registered as \"%s\"", {APresentationName}));
  FClasses.emplace(Key, std::move(AProxyClass));
}

void TPresentationProxyFactory::Unregister(const String& APresentationName) {
  FClasses.erase(LowerCase(APresentationName));
}

bool TPresentationProxyFactory::CanCreate(const String& APresentationName) const {
  return FClasses.count(LowerCase(APresentationName)) != 0;
}

std::unique_ptr<TPresentationProxy> TPresentationProxyFactory::CreateProxy(const String& APresentationName,
                                                                           TDataModel* AModel,
                                                                           TControl* APresentedControl) {
  auto It = FClasses.find(LowerCase(APresentationName));
  if (It == FClasses.end())
    throw EPresentationProxy(Format(u"No presentation is registered as \"%s\"", {APresentationName}));
  return It->second(AModel, APresentedControl);
}

// ===========================================================================
// TPresentedControl
// ===========================================================================

TPresentedControl::TPresentedControl(TComponent* AOwner) : TStyledControl(AOwner) {}

// Unloading here frees the presentation while the control is still whole, before the base
// destructor deletes the children that remain.
TPresentedControl::~TPresentedControl() { UnloadPresentation(); }

TDataModel* TPresentedControl::Model() {
  // Made late because DefineModelClass is virtual: called from the constructor, it would not reach
  // a derived class's override.
  if (!FModel) FModel = DefineModelClass()(this);
  return FModel.get();
}

void TPresentedControl::SetControlType(TControlType Value) {
  if (Value == FControlType) return;
  FControlType = Value;
  // Read before the unload clears it. A control that had nothing loaded is left to load at its
  // first paint.
  const bool Was = HasPresentationProxy();
  UnloadPresentation();
  if (Was) LoadPresentation();
}

String TPresentedControl::DefinePresentationName() const {
  return TPresentationProxyFactory::PresentationName(ClassTypeOf(this), FControlType);
}

void TPresentedControl::LoadPresentation() {
  if (FPresentationProxy) return;
  TPresentationProxyFactory& F = TPresentationProxyFactory::Current();
  String Name = DefinePresentationName();
  if (FControlType == TControlType::Platform && !F.CanCreate(Name)) {
    // No native controls here: the styled presentation stands in.
    const String Suffix = TPresentationProxyFactory::PresentationSuffix(TControlType::Platform);
    // "Edit-Native" loses its last 6 characters and gains "Style", giving "Edit-Style". An
    // overridden name without the suffix stays as it is.
    if (Name.size() >= Suffix.size() && Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
      Name = Name.substr(0, Name.size() - Suffix.size()) +
             TPresentationProxyFactory::PresentationSuffix(TControlType::Styled);
  }
  // Held in a local until it exists: when CreateProxy raises, the control is still plainly
  // unloaded.
  std::unique_ptr<TPresentationProxy> Proxy = F.CreateProxy(Name, Model(), this);
  FLoadFailed = false;
  FPresentationProxy = std::move(Proxy);
  FPresentationProxy->SendMessage(PM_INIT);
  // The model's messages reach the presentation from here on, after the initialisation.
  Model()->SetReceiver(FPresentationProxy.get());
}

void TPresentedControl::UnloadPresentation() {
  FLoadFailed = false;
  // Disconnected first, so that a model change made while the presentation is being destroyed
  // sends nothing to it.
  if (FModel) FModel->SetReceiver(nullptr);
  FPresentationProxy.reset();
}

void TPresentedControl::ApplyStyleLookup() {
  // The base method is not called, since the look belongs to the presentation; the control still
  // reports its own OnApplyStyleLookup below.
  if (FPresentationProxy) FPresentationProxy->SendMessage(PM_APPLY_STYLE_LOOKUP);
  DoApplyStyleLookup();
}

void TPresentedControl::PrepareForPaint() {
  if (!FPresentationProxy && !FLoadFailed) {
    try {
      LoadPresentation();
    } catch (const EPresentationProxy&) {
      // Other exceptions pass through to the caller, and the flag then stays clear, so the next
      // paint tries again.
      FLoadFailed = true;
    }
  }
  TStyledControl::PrepareForPaint();
}

void TPresentedControl::PrepareForInput() {
  // The control goes first, because preparing it may create the presentation that the next line
  // looks at.
  if (!FPresentationProxy || IsNeedStyleLookup()) PrepareForPaint();
  if (auto* P = dynamic_cast<TStyledControl*>(Presentation()); P && P->IsNeedStyleLookup()) P->PrepareForPaint();
}

void RegisterFmxPresentationClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The parent class has to be published before a class that names it as its parent.
  RegisterFmxControlsClasses();
  Publish<TPresentedControl, TStyledControl>().Enum(
      u"ControlType", RegisterEnumTypeInfo(u"TControlType", {u"Styled", u"Platform"}), &TPresentedControl::ControlType,
      &TPresentedControl::SetControlType, TControlType::Styled);
}
