#include "KV.JSONUtils.h"

#include <nlohmann/json.hpp>

struct TkvJSONObject::TImpl {
  nlohmann::json Value;
};

TkvJSONObject::TkvJSONObject(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}

TkvJSONObject::~TkvJSONObject() = default;

std::unique_ptr<TkvJSONObject> TkvJSONObject::Parse(const String& Text) {
  auto Impl = std::make_unique<TImpl>();
  Impl->Value = nlohmann::json::parse(UTF16ToUTF8(Text), nullptr, /*allow_exceptions=*/false);
  if (!Impl->Value.is_object()) return nullptr;
  return std::make_unique<TkvJSONObject>(std::move(Impl));
}

namespace {

const nlohmann::json* Member(const TkvJSONObject& JSON, const String& Name) {
  const nlohmann::json& V = JSON.Impl().Value;
  auto It = V.find(UTF16ToUTF8(Name));
  return It == V.end() ? nullptr : &*It;
}

}  // namespace

String JSONReadString(const TkvJSONObject& JSON, const String& Name) {
  const nlohmann::json* V = Member(JSON, Name);
  if (!V) return String();
  if (V->is_string()) return UTF8ToUTF16(V->get_ref<const std::string&>());
  if (V->is_object()) return UTF8ToUTF16(V->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return String();
}

bool JSONReadBoolean(const TkvJSONObject& JSON, const String& Name) {
  const nlohmann::json* V = Member(JSON, Name);
  if (!V) return false;
  if (V->is_boolean()) return V->get<bool>();
  if (V->is_number_unsigned()) return (V->get<uint64_t>() & 0xFF) != 0;
  if (V->is_number_integer()) return (uint64_t(V->get<int64_t>()) & 0xFF) != 0;
  if (V->is_number_float()) {
    // The integer value of a fraction is its truncation; one beyond 64 bits has no low byte.
    double D = V->get<double>();
    if (!(D > -9.2e18 && D < 9.2e18)) return false;
    return (uint64_t(int64_t(D)) & 0xFF) != 0;
  }
  return false;
}
