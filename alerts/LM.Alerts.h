// Alert templates: a named, reusable message for one output's message layer (rich text with
// tokens, how it shows, what ends it), stored per profile in "Alerts.db" (table alert, its token
// links in alert_token_link). TkvAlert is one template's record and owns the class operations
// that read and write the table; every operation that returns a template or a data set hands
// it to the caller.
//
// Saving runs in one immediate transaction: a taken name writes nothing and answers false; an
// SQL error (a locked or damaged database) rolls back and reaches the caller. Loading a row id
// that does not exist gives a new template (the next free name, scrolling, left, three passes),
// never an error; a stored ordinal outside its kind reads as a new template's value and a NULL
// text as empty.
//
// Texts: the default name "Alert", then "Alert (2)", "Alert (3)", ...; the warning the windows
// show for a taken name, "This alert name already exists.  Please try a different name."
#pragma once

#include <cstdint>
#include <memory>

#include "KV.AdvEditAttributes.h"
#include "LM.AlertTypes.h"
#include "System.ResStrings.h"
#include "System.h"

class TkvDataSet;
class TkvSQLBase;
class TkvTokenData;

inline constexpr TResStringRec SAlertDefaultName{u"SAlertDefaultName", u"Alert"};
inline constexpr TResStringRec SAlertNameExists{u"SAlertNameExists",
                                                u"This alert name already exists.  Please try a different name."};

class TkvAlert : public TObject {
 public:
  // A new template of AlertType with the defaults of an unsaved one, named Name.
  TkvAlert(TkvAlertType AlertType, const String& Name);

  int64_t RowId() const { return FRowId; }
  void SetRowId(int64_t Value) { FRowId = Value; }
  TkvAlertType AlertType() const { return FAlertType; }
  void SetAlertType(TkvAlertType Value) { FAlertType = Value; }
  const String& Name() const { return FName; }
  void SetName(const String& Value) { FName = Value; }
  const String& RTF() const { return FRTF; }
  void SetRTF(const String& Value) {
    if (Value != FRTF) FRTF = Value;
  }
  TkvAlertDisplayType DisplayType() const { return FDisplayType; }
  void SetDisplayType(TkvAlertDisplayType Value) { FDisplayType = Value; }
  TaeParagraphAlignment TextAlignment() const { return FTextAlignment; }
  void SetTextAlignment(TaeParagraphAlignment Value) { FTextAlignment = Value; }
  TkvAlertEndType ExpirationType() const { return FExpirationType; }
  void SetExpirationType(TkvAlertEndType Value) { FExpirationType = Value; }
  const String& EndToken() const { return FEndToken; }
  void SetEndToken(const String& Value) { FEndToken = Value; }
  int32_t RepeatCount() const { return FRepeatCount; }
  void SetRepeatCount(int32_t Value) { FRepeatCount = Value; }

  // The first free default name of the alert type.
  static String GetNextAlertName(TkvSQLBase& DB, TkvAlertType AlertType);
  // No other template of the alert's type has its name (letter case ignored in the locale).
  static bool IsValidAlertName(TkvSQLBase& DB, const TkvAlert& Alert);
  // Inserts or updates the template; with TokenData its token links are rewritten to the stored
  // tokens its text uses. False, and nothing written, when the name is taken.
  static bool UpdateAlertTemplateInDB(TkvSQLBase& DB, TkvAlert& Alert, TkvTokenData* TokenData);
  // Deletes one template; its links go with it.
  static void DeleteAlertTemplateFromDB(TkvSQLBase& DB, int64_t RowId);
  // Fields rowid and name of the alert type's templates, ordered by type and name.
  static std::unique_ptr<TkvDataSet> GetAlertTemplatesFromDB(TkvSQLBase& DB, TkvAlertType AlertType);
  // The stored template, or a new one of AlertType when the row does not exist; never null.
  static std::unique_ptr<TkvAlert> AlertTemplateFromDB(TkvSQLBase& DB, int64_t RowId, TkvAlertType AlertType);

 private:
  int64_t FRowId = 0;
  TkvAlertType FAlertType;
  String FName;
  String FRTF;
  TkvAlertDisplayType FDisplayType = dtScrolling;
  TaeParagraphAlignment FTextAlignment = aepaLeft;
  TkvAlertEndType FExpirationType = etDuration;
  String FEndToken;
  int32_t FRepeatCount = 3;
};
