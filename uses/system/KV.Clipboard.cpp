#include "KV.Clipboard.h"

#include <atomic>

namespace {
std::atomic<TkvClipboardCreateMethod>& Creator() {
  static std::atomic<TkvClipboardCreateMethod> C{nullptr};
  return C;
}
}  // namespace

Ref<IkvClipboard> TkvClipboard::Create() {
  const TkvClipboardCreateMethod M = Creator().load(std::memory_order_acquire);
  if (!M)
    throw Exception(
        u"No default Clipboard object loaded. Include KV.Clipboard.WIN or KV.Clipboard.MAC in your uses clause.");
  return M();
}

void TkvClipboard::RegisterDefaultCreateMethod(TkvClipboardCreateMethod CreateMethod) noexcept {
  Creator().store(CreateMethod, std::memory_order_release);
}
