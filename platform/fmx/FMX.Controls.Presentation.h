// Presentations: a presented control (an edit, a spin box) keeps its state in a data model
// and leaves its look and most of its behaviour to a presentation, a styled control made
// for it by name and put in as its child. The model talks to the presentation only
// through numbered messages (SendMessage), which reach it through the presentation proxy;
// a model without a presentation sends nothing.
//
// Names: a control's presentation name is DefinePresentationName, by default its class
// name without the "T", "-" and the kind's suffix ("Style" for Styled): TEdit styled is
// "Edit-Style". TPresentationProxyFactory maps names to proxy classes; CreateProxy of a
// name nobody registered raises EPresentationProxy
// "No presentation is registered as \"<name>\"". A Platform control whose "-Native" name
// is not registered takes its Styled presentation (this platform has no native controls).
//
// Loading: LoadPresentation (called by the first PrepareForPaint or PrepareForInput, or by
// the owner) makes the proxy, which makes the presentation (its receiver); the model is
// connected and the presentation gets PM_INIT before any other message.
// UnloadPresentation disconnects the model and frees the proxy and the presentation. At
// paint time a name that is not registered loads nothing and is not tried again until
// UnloadPresentation or a new ControlType; LoadPresentation called directly raises.
//
// Styles: the presentation is the styled part. Its style lookup is the presented control's
// StyleLookup, then its default name, then the class names of the presented control's
// class chain (TEdit: "editstyle"); the control's ApplyStyleLookup restyles the
// presentation.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "FMX.Controls.h"

LMR_DECLARE_EXCEPTION(EPresentationProxy, Exception);

using TMessageID = uint16_t;

// The numbered messages of the presentation layer; presentations of particular controls
// number theirs from PM_USER.
inline constexpr TMessageID PM_BASE = 0x0200;
inline constexpr TMessageID PM_INIT = PM_BASE + 1;
inline constexpr TMessageID PM_APPLY_STYLE_LOOKUP = PM_BASE + 2;
inline constexpr TMessageID PM_NEED_STYLE_LOOKUP = PM_BASE + 3;
inline constexpr TMessageID PM_SET_VISIBLE = PM_BASE + 4;
inline constexpr TMessageID PM_REALIGN = PM_BASE + 5;
inline constexpr TMessageID PM_USER = PM_BASE + 0x100;

struct TDispatchMessage {
  TDispatchMessage() = default;
  explicit TDispatchMessage(TMessageID AMsg) : Msg(AMsg) {}
  virtual ~TDispatchMessage() = default;
  TMessageID Msg = 0;
};

template <typename T>
struct TDispatchMessageWithValue : TDispatchMessage {
  TDispatchMessageWithValue(TMessageID AMsg, T AValue) : TDispatchMessage(AMsg), Value(std::move(AValue)) {}
  T Value;
};

// What takes numbered messages (proxies, presentations).
class TDispatchReceiver {
 public:
  virtual ~TDispatchReceiver() = default;
  virtual void Dispatch(TDispatchMessage& Message) = 0;
};

// Sends numbered messages to its receiver, when it has one.
class TMessageSender : public TPersistent {
 public:
  TDispatchReceiver* Receiver() const { return FReceiver; }
  void SetReceiver(TDispatchReceiver* Value) { FReceiver = Value; }
  bool CanSendMessage() const { return FReceiver != nullptr; }
  void SendMessage(TMessageID AMessageID) {
    TDispatchMessage M(AMessageID);
    if (FReceiver) FReceiver->Dispatch(M);
  }
  template <typename T>
  void SendMessage(TMessageID AMessageID, const T& Value) {
    TDispatchMessageWithValue<T> M(AMessageID, Value);
    if (FReceiver) FReceiver->Dispatch(M);
  }
  // The value after the receiver had the message (Value itself without a receiver).
  template <typename T>
  T SendMessageWithResult(TMessageID AMessageID, const T& Value) {
    TDispatchMessageWithValue<T> M(AMessageID, Value);
    if (FReceiver) FReceiver->Dispatch(M);
    return M.Value;
  }

 private:
  TDispatchReceiver* FReceiver = nullptr;  // not owned
};

// The state of a presented control. Owner is the control.
class TDataModel : public TMessageSender {
 public:
  explicit TDataModel(TComponent* AOwner) : FOwner(AOwner) {}
  TComponent* Owner() const { return FOwner; }

 private:
  TComponent* FOwner;
};

class TPresentedControl;
using TDataModelClass = std::function<std::unique_ptr<TDataModel>(TComponent* AOwner)>;
template <typename T>
TDataModelClass DataModelClass() {
  return [](TComponent* AOwner) { return std::make_unique<T>(AOwner); };
}

// Between a model and its presentation: messages to the proxy go to the receiver it made.
// Owns the receiver; a receiver freed by someone else (its parent) is forgotten.
class TPresentationProxy : public TObject, public TDispatchReceiver, public IFreeNotification {
 public:
  TPresentationProxy(TDataModel* AModel, TControl* APresentedControl)
      : FModel(AModel), FPresentedControl(APresentedControl) {}
  ~TPresentationProxy() override;
  TPresentationProxy(const TPresentationProxy&) = delete;
  TPresentationProxy& operator=(const TPresentationProxy&) = delete;

  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  TDataModel* Model() const { return FModel; }
  TControl* PresentedControl() const { return FPresentedControl; }
  TObject* Receiver() const { return FReceiver; }
  void Dispatch(TDispatchMessage& Message) override;
  void SendMessage(TMessageID AMessageID) {
    TDispatchMessage M(AMessageID);
    Dispatch(M);
  }
  template <typename T>
  void SendMessage(TMessageID AMessageID, const T& Value) {
    TDispatchMessageWithValue<T> M(AMessageID, Value);
    Dispatch(M);
  }

 protected:
  // Derived proxies call this from their constructor with what CreateReceiver made.
  void SetReceiver(TObject* AReceiver);
  virtual TObject* CreateReceiver() = 0;
  void FreeNotification(TObject* AObject) override;

 private:
  TDataModel* FModel;
  TControl* FPresentedControl;
  TObject* FReceiver = nullptr;
};

// The styled presentation of a control: a styled control that takes the model's messages.
// PM_INIT calls PMInit, PM_APPLY_STYLE_LOOKUP ApplyStyleLookup, PM_NEED_STYLE_LOOKUP
// NeedStyleLookup, PM_SET_VISIBLE (bool) SetVisible, PM_REALIGN Realign; other numbers go
// to the handler set for them (SetMessageHandler), else to DefaultHandler.
class TStyledPresentation : public TStyledControl, public TDispatchReceiver {
 public:
  explicit TStyledPresentation(TComponent* AOwner);

  TDataModel* Model() const { return FModel; }
  TControl* PresentedControl() const { return FPresentedControl; }
  // Set by the proxy that made the presentation.
  void SetModel(TDataModel* Value) { FModel = Value; }
  void SetPresentedControl(TControl* Value) { FPresentedControl = Value; }

  void Dispatch(TDispatchMessage& Message) override;
  using TMessageHandler = std::function<void(TDispatchMessage& Message)>;
  void SetMessageHandler(TMessageID AMessageID, TMessageHandler Handler);
  // A handler of messages carrying a T; a message of that number carrying something else
  // goes to DefaultHandler.
  template <typename T>
  void SetMessageHandler(TMessageID AMessageID, std::function<void(TDispatchMessageWithValue<T>&)> Handler) {
    SetMessageHandler(AMessageID, [this, H = std::move(Handler)](TDispatchMessage& M) {
      if (auto* V = dynamic_cast<TDispatchMessageWithValue<T>*>(&M))
        H(*V);
      else
        DefaultHandler(M);
    });
  }

  void ApplyStyleLookup() override;
  String GetDefaultStyleLookupName() const override;

 protected:
  virtual void PMInit() {}
  virtual void DefaultHandler(TDispatchMessage& /*Message*/) {}
  std::vector<String> ClassStyleLookupNames() const override;

 private:
  TDataModel* FModel = nullptr;
  TControl* FPresentedControl = nullptr;
  std::map<TMessageID, TMessageHandler> FHandlers;
};

// The proxy of a presentation class T (a TStyledPresentation): makes T as the presented
// control's child (aligned Contents, locked, not stored).
template <typename T>
class TStyledPresentationProxy : public TPresentationProxy {
 public:
  TStyledPresentationProxy(TDataModel* AModel, TControl* APresentedControl)
      : TPresentationProxy(AModel, APresentedControl) {
    SetReceiver(TStyledPresentationProxy::CreateReceiver());
  }

 protected:
  TObject* CreateReceiver() override {
    auto* P = new T(nullptr);
    P->SetModel(Model());
    P->SetPresentedControl(PresentedControl());
    P->SetAlign(TAlignLayout::Contents);
    P->SetLocked(true);
    P->SetStored(false);
    if (PresentedControl()) PresentedControl()->AddObject(P);
    return P;
  }
};

enum class TControlType : uint8_t { Styled, Platform };

using TPresentationProxyClass = std::function<std::unique_ptr<TPresentationProxy>(TDataModel*, TControl*)>;
template <typename TProxy>
TPresentationProxyClass PresentationProxyClass() {
  return [](TDataModel* M, TControl* C) { return std::make_unique<TProxy>(M, C); };
}

class TPresentationProxyFactory {
 public:
  static TPresentationProxyFactory& Current();
  // "Style" for Styled, "Native" for Platform.
  static String PresentationSuffix(TControlType AControlType);
  // The name a class registered control of AControlClass takes: "Edit-Style".
  static String PresentationName(TPersistentClass AControlClass, TControlType AControlType);

  // Registering a name again raises EPresentationProxy
  // "A presentation is already registered as \"<name>\"".
  void Register(const String& APresentationName, TPresentationProxyClass AProxyClass);
  void Register(TPersistentClass AControlClass, TControlType AControlType, TPresentationProxyClass AProxyClass) {
    Register(PresentationName(AControlClass, AControlType), std::move(AProxyClass));
  }
  void Unregister(const String& APresentationName);
  void Unregister(TPersistentClass AControlClass, TControlType AControlType) {
    Unregister(PresentationName(AControlClass, AControlType));
  }
  bool CanCreate(const String& APresentationName) const;
  std::unique_ptr<TPresentationProxy> CreateProxy(const String& APresentationName, TDataModel* AModel,
                                                  TControl* APresentedControl);

 private:
  std::map<String, TPresentationProxyClass> FClasses;  // names compared without regard to case
};

// A control with a model and a presentation (see the top of this file).
class TPresentedControl : public TStyledControl {
 public:
  explicit TPresentedControl(TComponent* AOwner);
  ~TPresentedControl() override;

  // Made from DefineModelClass on first use.
  TDataModel* Model();
  TControlType ControlType() const { return FControlType; }
  void SetControlType(TControlType Value);
  virtual TDataModelClass DefineModelClass() const { return DataModelClass<TDataModel>(); }
  virtual String DefinePresentationName() const;

  void LoadPresentation();
  void UnloadPresentation();
  bool HasPresentationProxy() const { return FPresentationProxy != nullptr; }
  TPresentationProxy* PresentationProxy() const { return FPresentationProxy.get(); }
  // The presentation the proxy made (nullptr when none is loaded).
  TObject* Presentation() const { return FPresentationProxy ? FPresentationProxy->Receiver() : nullptr; }

  // The control itself holds no clone: its presentation is restyled.
  void ApplyStyleLookup() override;
  using TStyledControl::GetStyleObject;
  TFmxObject* GetStyleObject(bool /*Clone*/) override { return nullptr; }
  void PrepareForPaint() override;
  // What the first paint would do, for input that comes before it (keys to an edit focused
  // on a page not painted yet): loads the presentation (a name nobody registered loads
  // nothing, as at paint time) and applies the styles still pending on the control and on
  // the presentation.
  void PrepareForInput();

 private:
  std::unique_ptr<TDataModel> FModel;
  std::unique_ptr<TPresentationProxy> FPresentationProxy;
  TControlType FControlType = TControlType::Styled;
  bool FLoadFailed = false;
};

// Registers and publishes TPresentedControl ("ControlType"), once.
void RegisterFmxPresentationClasses();
