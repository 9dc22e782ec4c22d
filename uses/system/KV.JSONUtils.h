// Lenient readers of named members of a JSON object, for the messages web pages and
// remote devices send. A member that is missing or of another type reads as the empty
// value; nothing here raises on bad input.
//
// TkvJSONObject: a parsed JSON object (the parser's own type stays inside the module).
// Parse gives nullptr for text that is no valid JSON or whose value is not an object.
// Member names match exactly (case-sensitive); of duplicate names the last counts.
#pragma once

#include <memory>

#include "System.h"

class TkvJSONObject {
 public:
  struct TImpl;
  explicit TkvJSONObject(std::unique_ptr<TImpl> AImpl);
  ~TkvJSONObject();
  TkvJSONObject(const TkvJSONObject&) = delete;
  TkvJSONObject& operator=(const TkvJSONObject&) = delete;

  static std::unique_ptr<TkvJSONObject> Parse(const String& Text);
  const TImpl& Impl() const { return *FImpl; }

 private:
  std::unique_ptr<TImpl> FImpl;
};

// A string member's text; an object member's JSON text; "" otherwise.
String JSONReadString(const TkvJSONObject& JSON, const String& Name);
// A Boolean member's value; for a number, whether the lowest byte of its integer value
// is not 0 (so 256 reads false); false otherwise.
bool JSONReadBoolean(const TkvJSONObject& JSON, const String& Name);
