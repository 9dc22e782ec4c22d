/*
 * Keeps three process-wide create methods in one struct and lets the static Create functions call
 * through it. A back end must register first. Each Create then looks up the slot of its own kind,
 * throws Exception when that slot is empty, and otherwise hands the method's result to the caller
 * unchanged.
 */
#include "KV.Context.h"

#include <utility>

namespace {

// Registered once by the back end at start-up, before other threads run; read unlocked.
struct TkvCreateMethods {
  TkvContextCreateMethod Context;
  TkvContextHandleCreateMethod Handle;
  TkvContextHandleCreateParentMethod HandleParent;
};

// Built on the first call, so a registration made from another file's static initialiser finds the
// struct ready, whatever order the files are initialised in.
TkvCreateMethods& CreateMethods() {
  static TkvCreateMethods Methods;
  return Methods;
}

const char16_t* const kNoContextText =
    u"No default context loaded. Include KV.ContextDX9 or KV.ContextMAC in your uses clause.";
const char16_t* const kNoHandleText =
    u"No default context handle loaded. Include KV.ContextDX9 or KV.ContextMAC in your uses clause.";

}  // namespace

Ref<IkvContext> TkvContext::Create() {
  const auto& Method = CreateMethods().Context;
  // An unregistered method tests false here; calling it would raise std::bad_function_call instead
  // of this text.
  if (!Method) throw Exception(kNoContextText);
  return Method();
}

void TkvContext::RegisterDefaultCreateMethod(TkvContextCreateMethod CreateMethod) {
  CreateMethods().Context = std::move(CreateMethod);
}

Ref<IkvContextHandle> TkvContextHandle::Create(uint64_t Handle, bool aWantTransparency) {
  const auto& Method = CreateMethods().Handle;
  if (!Method) throw Exception(kNoHandleText);
  return Method(Handle, aWantTransparency);
}

Ref<IkvContextHandle> TkvContextHandle::Create(TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting,
                                               bool aWantTransparency) {
  const auto& Method = CreateMethods().HandleParent;
  if (!Method) throw Exception(kNoHandleText);
  return Method(Parent, aControl, aWantFMXNativePainting, aWantTransparency);
}

void TkvContextHandle::RegisterDefaultCreateMethod(TkvContextHandleCreateMethod CreateMethod) {
  CreateMethods().Handle = std::move(CreateMethod);
}

void TkvContextHandle::RegisterDefaultCreateMethodParent(TkvContextHandleCreateParentMethod CreateMethod) {
  CreateMethods().HandleParent = std::move(CreateMethod);
}
