/*
 * Looks a text up in one process-wide map of translations under a shared lock and falls back on
 * the record's English wording; setting and clearing texts take the same lock exclusively.
 */
#include "System.ResStrings.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

// Translations by identifier; a text without one shows its English wording.
struct TTranslations {
  std::shared_mutex Lock;  // guards Texts
  std::map<String, String> Texts;
};

TTranslations& Translations() {
  // Built on the first call, which the language makes thread-safe, so static initialisers
  // elsewhere can already load or set texts.
  static TTranslations Table;
  return Table;
}

}  // namespace

String LoadResString(const TResStringRec& Rec) {
  TTranslations& Table = Translations();
  {
    std::shared_lock Guard(Table.Lock);
    auto It = Table.Texts.find(Rec.Identifier);
    if (It != Table.Texts.end()) return It->second;
  }
  return Rec.English;
}

void SetResStringTranslation(const String& Identifier, const String& Text) {
  TTranslations& Table = Translations();
  std::unique_lock Guard(Table.Lock);
  if (Text.empty())
    Table.Texts.erase(Identifier);
  else
    Table.Texts[Identifier] = Text;
}

void ClearResStringTranslations() {
  TTranslations& Table = Translations();
  std::unique_lock Guard(Table.Lock);
  Table.Texts.clear();
}
