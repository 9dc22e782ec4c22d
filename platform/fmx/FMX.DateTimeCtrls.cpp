/*
 * Splits a date/time format into parts and lets the user edit the value one part at a time by
 * keys, mouse, clipboard or drop-down calendar. The formatter holds the broken-down fields, and
 * its parts read and write them through a back pointer. Changes end in Assign, whose OnChanged
 * makes the edit control refresh its text and raise its own OnChange. The control adds the
 * selected part, the digits typed so far and an empty flag that masks the text while the formatter
 * keeps its value. A new format rebuilds the parts, so part indexes and references do not outlive
 * it. The time and date edits supply default formats, and the date edit also runs the popup
 * calendar.
 */
#include "FMX.DateTimeCtrls.h"

#include <algorithm>
#include <cmath>

#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "FMX.StdCtrls.h"
#include "FMX.TextLayout.h"
#include "System.DateUtils.h"
#include "System.TypInfo.h"

namespace {

constexpr uint16_t vkF4 = 0x73;
constexpr uint16_t vkC = 0x43;
constexpr uint16_t vkV = 0x56;

// The selection's colours when the style names none.
constexpr TAlphaColor DefaultSelectionColor = 0xFF0078D7;
constexpr TAlphaColor DefaultSelectionTextColor = 0xFFFFFFFF;

// Folds A to Z alone, so letters outside ASCII have to match exactly wherever this is used.
char16_t Lower(char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; }

// At must not be past the end of S, as the unsigned subtraction would wrap round. An empty Prefix
// matches anywhere.
bool StartsWithNoCase(const String& S, size_t At, const String& Prefix) {
  if (S.size() - At < Prefix.size()) return false;
  for (size_t I = 0; I < Prefix.size(); ++I)
    if (Lower(S[At + I]) != Lower(Prefix[I])) return false;
  return true;
}

// ASCII digits only, which is what lets callers turn a digit into its value by subtracting u'0'.
bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

// Pads with zeros on the left and never cuts: 7 at width 2 gives 07, while 123 at width 2 stays
// 123.
String PadNumber(int32_t Value, int32_t Width) {
  String S = IntToStr(Value);
  if (int32_t(S.size()) < Width) S.insert(0, size_t(Width) - S.size(), u'0');
  return S;
}

// The format with the settings' whole formats put in place of c, ddddd, dddddd, t, tt.
String ExpandFormat(const String& F, const TFormatSettings& FS, int32_t Depth = 0) {
  // The settings' formats may themselves contain c, t or ddddd, even in a circle. Past the second
  // nested level the text is returned as it stands, which ends the recursion.
  if (Depth > 2) return F;
  String Out;
  size_t I = 0;
  while (I < F.size()) {
    const char16_t C = F[I];
    // Quoted text is copied with its quotes, so that Parse still takes it as literal and no letter
    // inside is expanded. A quote that is never closed runs to the end.
    if (C == u'\'' || C == u'"') {
      const size_t End = F.find(C, I + 1);
      const size_t Stop = End == String::npos ? F.size() : End + 1;
      Out += F.substr(I, Stop - I);
      I = Stop;
      continue;
    }
    // The length of a run decides its meaning, and upper and lower case count together: Dd is a
    // run of two.
    size_t Run = 1;
    while (I + Run < F.size() && Lower(F[I + Run]) == Lower(C)) ++Run;
    const char16_t L = Lower(C);
    // A lone c becomes the short date, a space and the long time; a longer run of c is left alone.
    if (L == u'c' && Run == 1) {
      Out += ExpandFormat(FS.ShortDateFormat, FS, Depth + 1) + u" " + ExpandFormat(FS.LongTimeFormat, FS, Depth + 1);
    } else if (L == u'd' && Run == 5) {
      Out += ExpandFormat(FS.ShortDateFormat, FS, Depth + 1);
    } else if (L == u'd' && Run == 6) {
      Out += ExpandFormat(FS.LongDateFormat, FS, Depth + 1);
    } else if (L == u't' && Run <= 2) {
      Out += ExpandFormat(Run == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, FS, Depth + 1);
    } else {
      Out += F.substr(I, Run);
    }
    I += Run;
  }
  return Out;
}

}  // namespace

// ===========================================================================
// TDTFormatPart
// ===========================================================================

int32_t TDTFormatPart::Value() const {
  // Literal text and weekday names have no field behind them.
  if (FKind == TDTFormatPartKind::Unknown) return 0;
  return TDateTimeFormatter::FieldValue(FOwner->FFields, FKind);
}

// Works on a copy of the fields, so that Assign can compare old with new and announce at most one
// change. The value is clamped first: 31 for the day in April is stored as 30.
void TDTFormatPart::SetValue(int32_t AValue) {
  if (FKind == TDTFormatPartKind::Unknown) return;
  TDateTimeFormatter::TFields F = FOwner->FFields;
  TDateTimeFormatter::SetField(F, FKind, std::clamp(AValue, Min(), Max()));
  FOwner->Assign(F);
}

// The lowest value a part takes, used for clamping, for wrapping while stepping and to hold back a
// typed leading zero. The 12-hour clock runs from 1 to 12, so it starts at 1 where the 24-hour one
// starts at 0.
int32_t TDTFormatPart::Min() const {
  switch (FKind) {
    case TDTFormatPartKind::Year:
    case TDTFormatPartKind::Month:
    case TDTFormatPartKind::Day:
    case TDTFormatPartKind::Hour12: return 1;
    default: return 0;
  }
}

int32_t TDTFormatPart::Max() const {
  switch (FKind) {
    case TDTFormatPartKind::Year: return 9999;
    case TDTFormatPartKind::Month: return 12;
    // The day's limit follows the year and month held at the moment: 29 for February 2024, 28 for
    // February 2023.
    case TDTFormatPartKind::Day: return DaysInAMonth(uint16_t(FOwner->FFields.Year), uint16_t(FOwner->FFields.Month));
    case TDTFormatPartKind::Hour24: return 23;
    case TDTFormatPartKind::Hour12: return 12;
    case TDTFormatPartKind::Minute:
    case TDTFormatPartKind::Sec: return 59;
    case TDTFormatPartKind::MSec: return 999;
    case TDTFormatPartKind::AMPM: return 1;
    case TDTFormatPartKind::Unknown: return 0;
  }
  return 0;
}

// How many digits typing and parsing accept for the part. 0 marks a part that takes no digits, so
// AM/PM is changed by stepping instead.
int32_t TDTFormatPart::MaxDigits() const {
  switch (FKind) {
    case TDTFormatPartKind::Year: return FShortYear ? 2 : 4;
    case TDTFormatPartKind::MSec: return 3;
    case TDTFormatPartKind::AMPM:
    case TDTFormatPartKind::Unknown: return 0;
    default: return 2;
  }
}

String TDTFormatPart::DisplayText() const {
  const TDateTimeFormatter::TFields& F = FOwner->FFields;
  const TFormatSettings& FS = FOwner->FSettings;
  const int32_t V = Value();
  switch (FKind) {
    case TDTFormatPartKind::Unknown:
      if (FWeekday) {
        // DayOfWeek counts from 1 for Sunday, the name arrays from 0.
        const int32_t Dow = DayOfWeek(TDateTimeFormatter::Encode(F)) - 1;
        // Parse cuts name tokens to four letters at most, so a length of 3 means the short name
        // and 4 the long one.
        return FFormat.size() == 3 ? FS.ShortDayNames[size_t(Dow)] : FS.LongDayNames[size_t(Dow)];
      }
      return FFormat;
    // The year 2005 shows as 05 for yy, 5 for y and 2005 for longer runs; the year 987 in four
    // digits is 0987.
    case TDTFormatPartKind::Year: return FShortYear ? PadNumber(V % 100, FPadded ? 2 : 1) : PadNumber(V, 4);
    case TDTFormatPartKind::Month:
      if (FName) return FFormat.size() == 3 ? FS.ShortMonthNames[size_t(V - 1)] : FS.LongMonthNames[size_t(V - 1)];
      return PadNumber(V, FPadded ? 2 : 1);
    case TDTFormatPartKind::MSec: return PadNumber(V, FPadded ? 3 : 1);
    case TDTFormatPartKind::AMPM: return AmPmText(V != 0);
    default: return PadNumber(V, FPadded ? 2 : 1);
  }
}

// TryParse takes its two candidate texts from here as well, so what is shown can be read back.
String TDTFormatPart::AmPmText(bool PM) const {
  // am/pm and a/p show the format's own letters, in its case; ampm the settings' texts.
  if (StartsWithNoCase(FFormat, 0, u"am/pm")) return PM ? FFormat.substr(3, 2) : FFormat.substr(0, 2);
  if (StartsWithNoCase(FFormat, 0, u"a/p")) return PM ? FFormat.substr(2, 1) : FFormat.substr(0, 1);
  return PM ? FOwner->FSettings.TimePMString : FOwner->FSettings.TimeAMString;
}

// ===========================================================================
// TDateTimeFormatter
// ===========================================================================

TDateTimeFormatter::TDateTimeFormatter(const String& AFormat, const TFormatSettings& AFormatSettings)
    : FFormat(AFormat), FSettings(AFormatSettings) {
  Parse();
}

// Builds the parts anew while the fields keep their values. References to parts and indexes taken
// before the call no longer hold.
void TDateTimeFormatter::SetFormat(const String& AFormat) {
  FFormat = AFormat;
  Parse();
}

// The separators and nested formats are copied into the parts while parsing, so new settings need
// a new parse.
void TDateTimeFormatter::SetFormatSettings(const TFormatSettings& Value) {
  FSettings = Value;
  Parse();
}

// Returning the untouched F hands back the default field values of TFields.
TDateTimeFormatter::TFields TDateTimeFormatter::Decode(TDateTime Value) {
  TFields F;
  uint16_t Y, M, D, H, N, S, Z;
  DecodeDateTime(Value, Y, M, D, H, N, S, Z);
  if (Y == 0) return F;  // before 0001-01-01: the default
  F.Year = Y;
  F.Month = M;
  F.Day = D;
  F.Hour = H;
  F.Minute = N;
  F.Sec = S;
  F.MSec = Z;
  return F;
}

// The outcome of the attempt is not looked at. The fields normally arrive in range: SetValue
// clamps, TryParse checks its numbers, and both lower the day to the month's length.
TDateTime TDateTimeFormatter::Encode(const TFields& F) {
  TDateTime V = 0;
  TryEncodeDateTime(uint16_t(F.Year), uint16_t(F.Month), uint16_t(F.Day), uint16_t(F.Hour), uint16_t(F.Minute),
                    uint16_t(F.Sec), uint16_t(F.MSec), V);
  return V;
}

int32_t TDateTimeFormatter::FieldValue(const TFields& F, TDTFormatPartKind Kind) {
  switch (Kind) {
    case TDTFormatPartKind::Year: return F.Year;
    case TDTFormatPartKind::Month: return F.Month;
    case TDTFormatPartKind::Day: return F.Day;
    case TDTFormatPartKind::Hour24: return F.Hour;
    // Hours 0 and 12 both read as 12 on the 12-hour clock; 13 reads as 1.
    case TDTFormatPartKind::Hour12: return F.Hour % 12 == 0 ? 12 : F.Hour % 12;
    case TDTFormatPartKind::Minute: return F.Minute;
    case TDTFormatPartKind::Sec: return F.Sec;
    case TDTFormatPartKind::MSec: return F.MSec;
    case TDTFormatPartKind::AMPM: return F.Hour >= 12 ? 1 : 0;
    case TDTFormatPartKind::Unknown: return 0;
  }
  return 0;
}

// Stores one field and then brings the day into line, so a change of month or year can also change
// the day: 31 January with month 2 in 2023 becomes 28 February.
void TDateTimeFormatter::SetField(TFields& F, TDTFormatPartKind Kind, int32_t Value) {
  switch (Kind) {
    case TDTFormatPartKind::Year: F.Year = Value; break;
    case TDTFormatPartKind::Month: F.Month = Value; break;
    case TDTFormatPartKind::Day: F.Day = Value; break;
    case TDTFormatPartKind::Hour24: F.Hour = Value; break;
    // Keeps the half of the day: at 15 hours, 4 gives 16 and 12 gives 12; at 9 hours, 12 gives 0.
    case TDTFormatPartKind::Hour12: F.Hour = Value % 12 + (F.Hour >= 12 ? 12 : 0); break;
    case TDTFormatPartKind::Minute: F.Minute = Value; break;
    case TDTFormatPartKind::Sec: F.Sec = Value; break;
    case TDTFormatPartKind::MSec: F.MSec = Value; break;
    // Moves the hour to the other half and keeps its place there: 15 set to AM gives 3, 0 set to
    // PM gives 12.
    case TDTFormatPartKind::AMPM: F.Hour = F.Hour % 12 + (Value ? 12 : 0); break;
    case TDTFormatPartKind::Unknown: break;
  }
  // A day past the month's end is lowered to its last day.
  F.Day = std::min(F.Day, int32_t(DaysInAMonth(uint16_t(F.Year), uint16_t(F.Month))));
}

// Equal fields raise no event, so a handler that writes the same value back does not loop. The
// fields are stored before the call, so the handler reads the new value.
void TDateTimeFormatter::Assign(const TFields& F) {
  if (F == FFields) return;
  FFields = F;
  if (OnChanged) OnChanged(nullptr);
}

TDateTime TDateTimeFormatter::DateTime() const { return Encode(FFields); }

void TDateTimeFormatter::SetDateTime(TDateTime Value) {
  // NaN and the infinities have no date and are ignored, leaving the old value.
  if (!std::isfinite(Value)) return;
  Assign(Decode(Value));
}

// The first part of that kind counts when a format repeats it; -1 means there is none.
int32_t TDateTimeFormatter::IndexOfPart(TDTFormatPartKind AKind) const {
  for (const TDTFormatPart& P : FParts)
    if (P.FKind == AKind) return P.FIndex;
  return -1;
}

String TDateTimeFormatter::Text() const {
  String S;
  for (const TDTFormatPart& P : FParts) S += P.DisplayText();
  return S;
}

// Counts characters of the formatter's own text, without the mask of an empty edit. An Index past
// the last part gives the length of the whole text.
int32_t TDateTimeFormatter::PartTextStart(int32_t Index) const {
  int32_t Start = 0;
  for (int32_t I = 0; I < Index && I < Count(); ++I) Start += int32_t(FParts[size_t(I)].DisplayText().size());
  return Start;
}

// Turns the expanded format into parts in three steps: look for an AM/PM mark, cut the text into
// tokens, then tie the parts to this object. The fields are not touched.
void TDateTimeFormatter::Parse() {
  FParts.clear();
  const String F = ExpandFormat(FFormat, FSettings);
  // AM/PM anywhere turns the hours to 12-hour ones.
  bool HasAmPm = false;
  // This has to be known before the first token is read, because the mark usually follows the
  // hour, as in h:nn am/pm.
  for (size_t I = 0; I < F.size(); ++I)
    if (StartsWithNoCase(F, I, u"am/pm") || StartsWithNoCase(F, I, u"a/p") || StartsWithNoCase(F, I, u"ampm"))
      HasAmPm = true;
  // Neighbouring literals join into one part: in d "of" mmmm the space, the quoted word and the
  // next space become a single literal. A weekday has the same kind but is never joined, since its
  // text depends on the date.
  auto AddLiteral = [this](const String& Text) {
    if (Text.empty()) return;
    if (!FParts.empty() && FParts.back().FKind == TDTFormatPartKind::Unknown && !FParts.back().FWeekday) {
      FParts.back().FFormat += Text;
      return;
    }
    TDTFormatPart P;
    P.FFormat = Text;
    FParts.push_back(P);
  };
  // The reference returned is meant to be used at once, before another part is added and the
  // container may move its elements.
  auto Add = [this](TDTFormatPartKind Kind, const String& Token) -> TDTFormatPart& {
    TDTFormatPart P;
    P.FKind = Kind;
    P.FFormat = Token;
    P.FPadded = Token.size() >= 2;
    FParts.push_back(P);
    return FParts.back();
  };
  // An m means minutes after an hour and months elsewhere: mm is the minute in hh:mm and the month
  // in dd/mm.
  bool AfterHour = false;
  size_t I = 0;
  while (I < F.size()) {
    const char16_t C = F[I];
    // The quotes are dropped here. The continue also skips the AfterHour update further down, so
    // in h"h"mm the mm is still read as minutes.
    if (C == u'\'' || C == u'"') {
      const size_t End = F.find(C, I + 1);
      AddLiteral(F.substr(I + 1, (End == String::npos ? F.size() : End) - I - 1));
      I = End == String::npos ? F.size() : End + 1;
      continue;
    }
    // The AM/PM marks are tested before single letters; otherwise the m in am/pm would be taken
    // for a month or a minute.
    if (StartsWithNoCase(F, I, u"am/pm")) {
      Add(TDTFormatPartKind::AMPM, F.substr(I, 5));
      I += 5;
      continue;
    }
    if (StartsWithNoCase(F, I, u"ampm")) {
      Add(TDTFormatPartKind::AMPM, F.substr(I, 4));
      I += 4;
      continue;
    }
    if (StartsWithNoCase(F, I, u"a/p")) {
      Add(TDTFormatPartKind::AMPM, F.substr(I, 3));
      I += 3;
      continue;
    }
    size_t Run = 1;
    const char16_t L = Lower(C);
    while (I + Run < F.size() && Lower(F[I + Run]) == L) ++Run;
    const String Token = F.substr(I, Run);
    switch (L) {
      case u'y': Add(TDTFormatPartKind::Year, Token).FShortYear = Run <= 2; break;
      case u'm':
        // Three or more letters name a month even after an hour, and runs beyond four count as
        // four.
        if (AfterHour && Run <= 2) {
          Add(TDTFormatPartKind::Minute, Token);
        } else {
          Add(TDTFormatPartKind::Month, Token.substr(0, std::min<size_t>(Run, 4))).FName = Run >= 3;
        }
        break;
      case u'd':
        if (Run <= 2) {
          Add(TDTFormatPartKind::Day, Token);
        } else {
          // A weekday follows from the date and has no field to edit, so it is of kind Unknown;
          // FWeekday tells it from plain literal text.
          TDTFormatPart& P = Add(TDTFormatPartKind::Unknown, Token.substr(0, std::min<size_t>(Run, 4)));
          P.FName = true;
          P.FWeekday = true;
        }
        break;
      case u'h': Add(HasAmPm ? TDTFormatPartKind::Hour12 : TDTFormatPartKind::Hour24, Token.substr(0, 2)); break;
      case u'n': Add(TDTFormatPartKind::Minute, Token.substr(0, 2)); break;
      case u's': Add(TDTFormatPartKind::Sec, Token.substr(0, 2)); break;
      // One or two z show the bare number, three or more show it padded: 7 milliseconds are 7 or
      // 007.
      case u'z': Add(TDTFormatPartKind::MSec, Run >= 3 ? Token.substr(0, 3) : Token.substr(0, 1)); break;
      // Unquoted slashes and colons stand for the settings' separators, one for each character in
      // the run.
      case u'/': AddLiteral(String(Run, FSettings.DateSeparator)); break;
      case u':': AddLiteral(String(Run, FSettings.TimeSeparator)); break;
      default: AddLiteral(Token); break;
    }
    // Any part with a field ends the wait for minutes, while literals such as a dot do not. So
    // h.mm has minutes, and in h:mm dd.mm the second mm is the month. The switch has added or
    // extended a part by now, so back() has something to return.
    if (L == u'h')
      AfterHour = true;
    else if (L != u':' && !(L == u' ') && FParts.back().FKind != TDTFormatPartKind::Unknown)
      AfterHour = false;
    I += Run;
  }
  // Done last, when the list is complete. The parts keep a raw pointer to this formatter, which
  // must therefore stay at its address while they are in use.
  for (size_t K = 0; K < FParts.size(); ++K) {
    FParts[K].FOwner = this;
    FParts[K].FIndex = int32_t(K);
  }
}

// Reads the text part by part, in the order of the format. Fields the format lacks keep their
// current values, so a time format leaves the date alone. The formatter itself does not change,
// and AValue is written only on success.
bool TDateTimeFormatter::TryParse(const String& AText, TDateTime& AValue) const {
  if (FParts.empty()) return false;
  TFields F = FFields;
  // Hour12 and AM/PM are read apart and put together at the end.
  int32_t Hour12 = -1, PM = -1;
  size_t At = 0;
  for (const TDTFormatPart& P : FParts) {
    if (P.FKind == TDTFormatPartKind::Unknown) {
      if (P.FWeekday) {
        // The day's name is checked against the date at the end; skip letters here.
        while (At < AText.size() && AText[At] != u' ' && AText[At] != u',' && !IsDigit(AText[At])) ++At;
        continue;
      }
      // Literals must be there in full, letter case aside: with a slash as separator, 1.2.2024 is
      // refused.
      if (!StartsWithNoCase(AText, At, P.FFormat)) return false;
      At += P.FFormat.size();
      continue;
    }
    if (P.FKind == TDTFormatPartKind::AMPM || (P.FKind == TDTFormatPartKind::Month && P.FName)) {
      // Each candidate text goes with the number it stands for: 1 to 12 for months, 0 or 1 for
      // AM/PM.
      std::vector<std::pair<String, int32_t>> Names;
      if (P.FKind == TDTFormatPartKind::Month) {
        for (int32_t M = 0; M < 12; ++M)
          Names.push_back(
              {P.FFormat.size() == 3 ? FSettings.ShortMonthNames[size_t(M)] : FSettings.LongMonthNames[size_t(M)],
               M + 1});
      } else {
        Names.push_back({P.AmPmText(false), 0});
        Names.push_back({P.AmPmText(true), 1});
      }
      // The longest name that matches (so "June" is not read as "Jun").
      int32_t Found = -1;
      size_t Len = 0;
      for (const auto& [Name, V] : Names)
        if (!Name.empty() && Name.size() > Len && StartsWithNoCase(AText, At, Name)) {
          Found = V;
          Len = Name.size();
        }
      if (Found < 0) return false;
      At += Len;
      if (P.FKind == TDTFormatPartKind::Month)
        F.Month = Found;
      else
        PM = Found;
      continue;
    }
    // Takes digits greedily up to the part's limit, which lets yyyymmdd split 20240115 into 4, 2
    // and 2 digits. Fewer are accepted, but at least one is needed. With four digits at most V
    // cannot overflow.
    size_t Digits = 0;
    const size_t Most = size_t(P.MaxDigits());
    while (At + Digits < AText.size() && Digits < Most && IsDigit(AText[At + Digits])) ++Digits;
    if (Digits == 0) return false;
    int32_t V = 0;
    for (size_t K = 0; K < Digits; ++K) V = V * 10 + (AText[At + K] - u'0');
    At += Digits;
    switch (P.FKind) {
      case TDTFormatPartKind::Year:
        // A short year takes its century from the year held now: with 2024 held, 31 is read as
        // 2031.
        if (P.FShortYear) V = F.Year / 100 * 100 + V;
        if (V < 1 || V > 9999) return false;
        F.Year = V;
        break;
      case TDTFormatPartKind::Month:
        if (V < 1 || V > 12) return false;
        F.Month = V;
        break;
      case TDTFormatPartKind::Day:
        // The check stops at 31 because the month or year may come later in the text; the day is
        // lowered to the month's end after the loop.
        if (V < 1 || V > 31) return false;
        F.Day = V;
        break;
      case TDTFormatPartKind::Hour24:
        if (V > 23) return false;
        F.Hour = V;
        break;
      case TDTFormatPartKind::Hour12:
        if (V < 1 || V > 12) return false;
        Hour12 = V;
        break;
      case TDTFormatPartKind::Minute:
        if (V > 59) return false;
        F.Minute = V;
        break;
      case TDTFormatPartKind::Sec:
        if (V > 59) return false;
        F.Sec = V;
        break;
      case TDTFormatPartKind::MSec:
        // "z" reads as many digits as it shows at most: a fraction of a second.
        F.MSec = V;
        break;
      default: break;
    }
  }
  // Text left over after the last part makes the whole input invalid.
  if (At != AText.size()) return false;
  // The hour goes in before the AM/PM mark, which then overrides the half of the day. With 15
  // hours held, 12:30 am first gives 12 and then 0.
  if (Hour12 >= 0) F.Hour = Hour12 % 12 + (F.Hour >= 12 ? 12 : 0);
  if (PM >= 0) F.Hour = F.Hour % 12 + (PM ? 12 : 0);
  F.Day = std::min(F.Day, int32_t(DaysInAMonth(uint16_t(F.Year), uint16_t(F.Month))));
  AValue = Encode(F);
  return true;
}

// ===========================================================================
// TCustomDateTimeEdit
// ===========================================================================

TCustomDateTimeEdit::TCustomDateTimeEdit(TComponent* AOwner)
    : TStyledControl(AOwner), FDateTimeFormatter(std::make_unique<TDateTimeFormatter>()) {
  ApplyDefaultSize();
  SetCanFocus(true);
  FDateTimeFormatter->OnChanged = [this](TObject* Sender) { FormatterChanged(Sender); };
}

// The callback holds a raw pointer to this control, so it is cut before the members are torn down.
TCustomDateTimeEdit::~TCustomDateTimeEdit() { FDateTimeFormatter->OnChanged = nullptr; }

TDateTime TCustomDateTimeEdit::Date() const { return DateOf(DateTime()); }

void TCustomDateTimeEdit::SetDate(TDateTime Value) {
  // The whole days of Value with the time of day kept (subtracted before 1899-12-30).
  const TDateTime D = DateOf(Value), T = std::fabs(TimeOf(DateTime()));
  SetDateTime(D < 0 ? D - T : D + T);
}

// Before 1899-12-30 the time fraction carries the sign of the day, so its absolute value is the
// time: -1.25 is 06:00 on the day numbered -1.
TDateTime TCustomDateTimeEdit::Time() const { return std::fabs(TimeOf(DateTime())); }

void TCustomDateTimeEdit::SetTime(TDateTime Value) {
  const TDateTime D = DateOf(DateTime()), T = std::fabs(TimeOf(Value));
  // For a day before the zero date the time is subtracted: day -2 at 06:00 is -2.25, whereas -1.75
  // would be day -1 at 18:00.
  SetDateTime(D < 0 ? D - T : D + T);
}

void TCustomDateTimeEdit::SetFormat(const String& Value) {
  if (Value == FFormat) return;
  FFormat = Value;
  ApplyFormat();
}

// An empty FFormat stands for the class's default format. The old index means nothing among the
// new parts, so it is reset, and the first editable part is selected if one was selected before or
// the control has the focus.
void TCustomDateTimeEdit::ApplyFormat() {
  FDateTimeFormatter->SetFormat(FFormat.empty() ? DefaultFormat() : FFormat);
  FTypedDigits.clear();
  const int32_t Old = FIndexCurrentFormatPart;
  FIndexCurrentFormatPart = -1;
  if (Old >= 0 || IsFocused()) MoveToPart(1);
  UpdateText();
}

String TCustomDateTimeEdit::PartDisplayText(int32_t Index) const {
  if (Index < 0 || Index >= FDateTimeFormatter->Count()) return String();
  const TDTFormatPart& P = FDateTimeFormatter->Parts(Index);
  String S = P.DisplayText();
  // The mask keeps the length of the text it covers and leaves literals visible: with an
  // underscore as mask, 01/02/2024 becomes __/__/____.
  if (FIsEmpty && !P.IsLiteral()) S.assign(S.size(), FMaskChar);
  return S;
}

String TCustomDateTimeEdit::Text() const {
  String S;
  for (int32_t I = 0; I < FDateTimeFormatter->Count(); ++I) S += PartDisplayText(I);
  return S;
}

// The formatter keeps its value while the edit is empty, so leaving the state brings the old value
// back. OnChange is raised both ways, although the date itself has not changed.
void TCustomDateTimeEdit::SetIsEmpty(bool Value) {
  if (Value == FIsEmpty) return;
  FIsEmpty = Value;
  FTypedDigits.clear();
  UpdateText();
  DoDateTimeChanged();
}

void TCustomDateTimeEdit::SetMaskChar(char16_t Value) {
  if (Value == FMaskChar || Value == 0) return;
  FMaskChar = Value;
  if (FIsEmpty) UpdateText();
}

// A literal or an index out of range means no selection, stored as -1. Typed digits belong to one
// part and are dropped when another is chosen, but selecting the same part again keeps them.
void TCustomDateTimeEdit::SetFormatPartIndex(int32_t Value) {
  if (Value < 0 || Value >= FDateTimeFormatter->Count() || FDateTimeFormatter->Parts(Value).IsLiteral()) Value = -1;
  if (Value != FIndexCurrentFormatPart) FTypedDigits.clear();
  FIndexCurrentFormatPart = Value;
  Repaint();
}

void TCustomDateTimeEdit::MoveToPart(int32_t Step) {
  const int32_t N = FDateTimeFormatter->Count();
  // With nothing selected the walk starts just outside the list, so the first step lands on the
  // first or the last part.
  int32_t I = FIndexCurrentFormatPart < 0 ? (Step > 0 ? -1 : N) : FIndexCurrentFormatPart;
  for (I += Step; I >= 0 && I < N; I += Step)
    if (!FDateTimeFormatter->Parts(I).IsLiteral()) {
      SetFormatPartIndex(I);
      return;
    }
  // There is no wrapping round: at either end the selection stays, but the digits are cleared so
  // that the next one starts a new number.
  FTypedDigits.clear();
}

// The rectangle is in the text object's coordinates and is empty without a style. Offsets are
// counted in the text as shown, mask included, because that is what the layout holds.
TRectF TCustomDateTimeEdit::FormatPartRect(int32_t Index) const {
  if (!FTextObject || Index < 0 || Index >= FDateTimeFormatter->Count()) return TRectF();
  int32_t Start = 0;
  for (int32_t I = 0; I < Index; ++I) Start += int32_t(PartDisplayText(I).size());
  const int32_t Len = int32_t(PartDisplayText(Index).size());
  if (Len == 0) return TRectF();
  TRectF R;
  // The range may come back in several pieces. First keeps the initial empty R out of the union.
  bool First = true;
  for (const TRectF& Piece : FTextObject->Layout()->RegionForRange(TTextRange(Start, Len))) {
    R = First ? Piece : TRectF::Union(R, Piece);
    First = false;
  }
  return R;
}

// Picks the part nearest in the horizontal direction and ignores the height, so a click on a
// separator still selects something. At X 30, between a part ending at 25 and one starting at 40,
// the first wins; a tie also goes to the earlier part.
int32_t TCustomDateTimeEdit::FormatPartAtPoint(const TPointF& P) const {
  int32_t Best = -1;
  float BestDistance = 0;
  for (int32_t I = 0; I < FDateTimeFormatter->Count(); ++I) {
    if (FDateTimeFormatter->Parts(I).IsLiteral()) continue;
    const TRectF R = FormatPartRect(I);
    if (R.IsEmpty()) continue;
    const float D = P.X < R.Left ? R.Left - P.X : (P.X > R.Right ? P.X - R.Right : 0);
    if (Best < 0 || D < BestDistance) {
      Best = I;
      BestDistance = D;
    }
  }
  return Best;
}

bool TCustomDateTimeEdit::CanInput() const { return AbsoluteEnabled() && !FReadOnly; }

void TCustomDateTimeEdit::UpdateText() {
  if (FTextObject) FTextObject->SetText(Text());
  Repaint();
}

void TCustomDateTimeEdit::FormatterChanged(TObject* /*Sender*/) {
  UpdateText();
  DoDateTimeChanged();
}

void TCustomDateTimeEdit::DoDateTimeChanged() {
  if (OnChange) OnChange(this);
}

// Wraps within the part and carries nothing over: December steps to January of the same year.
void TCustomDateTimeEdit::StepUp() {
  if (!CanInput() || FIndexCurrentFormatPart < 0) return;
  TDTFormatPart& P = FDateTimeFormatter->Parts(FIndexCurrentFormatPart);
  FTypedDigits.clear();
  // An empty edit first shows the value it held, and the step is taken from there.
  SetIsEmpty(false);
  P.SetValue(P.Value() >= P.Max() ? P.Min() : P.Value() + 1);
}

// The mirror of StepUp: minute 0 goes to 59 and the hour stays.
void TCustomDateTimeEdit::StepDown() {
  if (!CanInput() || FIndexCurrentFormatPart < 0) return;
  TDTFormatPart& P = FDateTimeFormatter->Parts(FIndexCurrentFormatPart);
  FTypedDigits.clear();
  SetIsEmpty(false);
  P.SetValue(P.Value() <= P.Min() ? P.Max() : P.Value() - 1);
}

// Collects digits for the selected part and stores the number as soon as it is usable. A 0 typed
// for the month is below the minimum and waits for the next digit; a second 0 fills the part, and
// SetValue clamps it to 1.
void TCustomDateTimeEdit::InputDigit(char16_t Digit) {
  if (FIndexCurrentFormatPart < 0) return;
  TDTFormatPart& P = FDateTimeFormatter->Parts(FIndexCurrentFormatPart);
  const int32_t Most = P.MaxDigits();
  if (Most == 0) return;
  FTypedDigits += Digit;
  // The part is also full when one more digit could not fit: for a month, 2 is done since 20 is
  // over 12, but 1 waits because 10 is possible. A year is left out, as it has to wait for all its
  // digits.
  const bool Full = int32_t(FTypedDigits.size()) >= Most ||
                    (P.Kind() != TDTFormatPartKind::Year && int64_t(TypedValue()) * 10 > P.Max());
  const bool WasEmpty = FIsEmpty;
  // Set directly, because SetIsEmpty would clear the digit just added and raise a change of its
  // own.
  FIsEmpty = false;
  const TDateTime Before = DateTime();
  // A year waits for all its digits: on the way to 2024 a year 2 would lower a 29 February.
  if (Full || (P.Kind() != TDTFormatPartKind::Year && TypedValue() >= P.Min())) P.SetValue(TypedValue());
  // Filling an empty edit is a change even with the value it held.
  if (WasEmpty && DateTime() == Before) {
    UpdateText();
    DoDateTimeChanged();
  }
  if (Full) {
    FTypedDigits.clear();
    MoveToPart(1);
  }
  Repaint();
}

// Gives 0 when nothing is typed. InputDigit clears the digits once the part is full, so the number
// stays within four digits.
int32_t TCustomDateTimeEdit::TypedValue() const {
  int32_t V = 0;
  for (char16_t C : FTypedDigits) V = V * 10 + (C - u'0');
  if (FIndexCurrentFormatPart >= 0) {
    const TDTFormatPart& P = FDateTimeFormatter->Parts(FIndexCurrentFormatPart);
    // Two digits of a year replace the last two of the year shown.
    if (P.Kind() == TDTFormatPartKind::Year && P.MaxDigits() == 2) V = P.Value() / 100 * 100 + V;
  }
  return V;
}

void TCustomDateTimeEdit::CopyToClipboard() {
  Ref<IFMXClipboardService> Svc;
  // While the edit is empty the text is just mask characters, so nothing is copied.
  if (FIsEmpty || !TPlatformServices::Current().SupportsPlatformService(Svc)) return;
  Svc->SetClipboard(Text());
}

void TCustomDateTimeEdit::PasteFromClipboard() {
  Ref<IFMXClipboardService> Svc;
  if (!CanInput() || !TPlatformServices::Current().SupportsPlatformService(Svc)) return;
  TDateTime V;
  // Text that does not fit the format leaves the edit as it was. Fields the format does not show
  // come from the current value.
  if (!FDateTimeFormatter->TryParse(Trim(Svc->GetClipboard()), V)) return;
  FTypedDigits.clear();
  const bool WasEmpty = FIsEmpty;
  FIsEmpty = false;
  // SetDateTime raises the change itself when the value differs. Comparing with Before adds the
  // event by hand in the one case it would be missed: an empty edit filled with the value it
  // already held.
  const TDateTime Before = DateTime();
  SetDateTime(V);
  if (WasEmpty && DateTime() == Before) {
    UpdateText();
    DoDateTimeChanged();
  }
}

// The picker counts as open only once DoOpenPicker reports success, and OnOpenPicker follows after
// that.
void TCustomDateTimeEdit::OpenPicker() {
  if (FPickerOpened || !HasPicker() || !CanInput()) return;
  FTypedDigits.clear();
  if (DoOpenPicker()) {
    FPickerOpened = true;
    HandlerPickerOpened(this);
  }
}

// The flag is not reset here. That happens in HandlerPickerClosed, which the date edit reaches
// from its popup's close event, so closing by other means takes the same path.
void TCustomDateTimeEdit::ClosePicker() {
  if (FPickerOpened) DoClosePicker();
}

void TCustomDateTimeEdit::HandlerPickerOpened(TObject* /*Sender*/) {
  Repaint();
  if (OnOpenPicker) OnOpenPicker(this);
}

void TCustomDateTimeEdit::HandlerPickerClosed(TObject* /*Sender*/) {
  // Cleared before the event, so a handler already sees the picker as closed.
  FPickerOpened = false;
  Repaint();
  if (OnClosePicker) OnClosePicker(this);
}

void TCustomDateTimeEdit::ArrowClick(TObject* /*Sender*/) {
  if (FPickerOpened)
    ClosePicker();
  else
    OpenPicker();
}

// Finds the visible style button under a point given in this control's coordinates. A style need
// not have all three, hence the null check.
TControl* TCustomDateTimeEdit::StylePartAt(float X, float Y) const {
  for (TControl* Part : {FArrow, FUpButton, FDownButton}) {
    if (!Part || !Part->ParentedVisible()) continue;
    const TPointF P = Part->AbsoluteToLocal(LocalToAbsolute(TPointF(X, Y)));
    if (Part->PointInObjectLocal(P.X, P.Y)) return Part;
  }
  return nullptr;
}

void TCustomDateTimeEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledControl::MouseDown(Button, Shift, X, Y);
  if (TControl* Part = StylePartAt(X, Y)) {
    const TPointF P = Part->AbsoluteToLocal(LocalToAbsolute(TPointF(X, Y)));
    // Only a left press is remembered, as only that can become a click in MouseUp.
    FPressedPart = Button == mbLeft ? Part : nullptr;
    if (Part->OnMouseDown) Part->OnMouseDown(Part, Button, Shift, P.X, P.Y);
    // A press on a button leaves the selected part alone, so the up and down buttons act on the
    // part chosen before.
    return;
  }
  if (Button != mbLeft || !FTextObject) return;
  const TPointF P = FTextObject->AbsoluteToLocal(LocalToAbsolute(TPointF(X, Y)));
  const int32_t I = FormatPartAtPoint(P);
  if (I >= 0) SetFormatPartIndex(I);
}

void TCustomDateTimeEdit::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledControl::MouseMove(Shift, X, Y);
  SetHotPart(StylePartAt(X, Y));
}

// The new part is stored before the handlers run, and the old one is left before the new one is
// entered. A call with the same part does nothing, so moving within a button raises no further
// events.
void TCustomDateTimeEdit::SetHotPart(TControl* Part) {
  if (Part == FHotPart) return;
  TControl* Old = FHotPart;
  FHotPart = Part;
  if (Old && Old->OnMouseLeave) Old->OnMouseLeave(Old);
  if (Part && Part->OnMouseEnter) Part->OnMouseEnter(Part);
}

void TCustomDateTimeEdit::DoMouseLeave() {
  TStyledControl::DoMouseLeave();
  SetHotPart(nullptr);
}

void TCustomDateTimeEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // The pressed part is taken and cleared before other handlers run, so one press yields at most
  // one click, even when the release lands elsewhere.
  TControl* Pressed = Button == mbLeft ? FPressedPart : nullptr;
  if (Button == mbLeft) FPressedPart = nullptr;
  TStyledControl::MouseUp(Button, Shift, X, Y);
  TControl* Part = StylePartAt(X, Y);
  if (!Part) return;
  const TPointF P = Part->AbsoluteToLocal(LocalToAbsolute(TPointF(X, Y)));
  if (Part->OnMouseUp) Part->OnMouseUp(Part, Button, Shift, P.X, P.Y);
  // A release on the part the press began on is its click.
  if (Pressed == Part && Part->OnClick) Part->OnClick(Part);
}

void TCustomDateTimeEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TStyledControl::KeyDown(Key, KeyChar, Shift);
  // The base class has already used the key when both values are zero.
  if (Key == 0 && KeyChar == 0) return;
  const bool Ctrl = Shift.Contains(ssCtrl);
  auto Consume = [&] {
    Key = 0;
    KeyChar = 0;
  };
  // The host sends the key and then the character it types: the key does it once.
  if (Ctrl && Key == vkC) {
    CopyToClipboard();
    return Consume();
  }
  if (Ctrl && Key == vkV) {
    PasteFromClipboard();
    return Consume();
  }
  // Tested before the switch, where Alt+Down would otherwise step the part down.
  if (HasPicker() && (Key == vkF4 || (Key == vkDown && Shift.Contains(ssAlt)))) {
    OpenPicker();
    return Consume();
  }
  switch (Key) {
    case vkLeft: MoveToPart(-1); return Consume();
    case vkRight: MoveToPart(1); return Consume();
    case vkUp:
      if (CanInput()) StepUp();
      return Consume();
    case vkDown:
      if (CanInput()) StepDown();
      return Consume();
    // Takes back the last typed digit; with none left, the whole edit becomes empty, not just the
    // part. In a millisecond part 4 and 5 give 45, and Backspace brings back 4. A year is not
    // stored until it is complete.
    case vkBack:
      if (!CanInput()) return Consume();
      if (!FTypedDigits.empty()) FTypedDigits.pop_back();
      if (FTypedDigits.empty()) {
        SetIsEmpty(true);
      } else if (FIndexCurrentFormatPart >= 0) {
        TDTFormatPart& P = FDateTimeFormatter->Parts(FIndexCurrentFormatPart);
        if (P.Kind() != TDTFormatPartKind::Year && TypedValue() >= P.Min()) P.SetValue(TypedValue());
      }
      return Consume();
    default: break;
  }
  // A typed character arrives with Key at 0. Control characters below the space are left for
  // others to handle.
  if (Key == 0 && KeyChar >= u' ' && !Ctrl && !Shift.Contains(ssAlt)) {
    // Only digits go in; any other character is refused (and goes no further).
    if (IsDigit(KeyChar) && CanInput()) InputDigit(KeyChar);
    Consume();
  }
}

void TCustomDateTimeEdit::DoEnter() {
  TStyledControl::DoEnter();
  // The selection outlives a loss of focus, so the first part is chosen just when there is none.
  if (FIndexCurrentFormatPart < 0) MoveToPart(1);
  Repaint();
}

void TCustomDateTimeEdit::DoExit() {
  TStyledControl::DoExit();
  // An unfinished number is dropped, while digits already stored in the value stay. A half-typed
  // year is therefore lost.
  FTypedDigits.clear();
  Repaint();
}

void TCustomDateTimeEdit::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FindStyleResource<TText>(u"text", FTextObject);
  FindStyleResource<TControl>(u"arrow", FArrow);
  FindStyleResource<TControl>(u"upbutton", FUpButton);
  FindStyleResource<TControl>(u"downbutton", FDownButton);
  // Covers a control whose constructor has not applied a format yet.
  if (FFormat.empty() && FDateTimeFormatter->Format().empty()) ApplyFormat();
  if (FTextObject) {
    // The clone leaves out text settings that equal the settings' own defaults, where a
    // text object's defaults differ (its alignment is centred): take them from the style.
    // The colour stays the clone's: what the style's own children (a scheme's colour
    // selector) set on the clone is not in the style object they were cloned from.
    TFmxObject* Style = GetStyleObject(false);
    if (auto* Source = Style ? dynamic_cast<TText*>(Style->FindStyleResource(u"text")) : nullptr) {
      const TAlphaColor Color = FTextObject->TextSettings()->FontColor();
      FTextObject->TextSettings()->Assign(Source->TextSettings());
      FTextObject->TextSettings()->SetFontColor(Color);
    }
    // The selection is drawn from the text object's paint event. This handler and those below hold
    // a raw pointer to the control, and FreeStyle detaches them.
    FTextObject->OnPaint = [this](TObject* Sender, TCanvas* C, const TRectF& R) { TextObjectPaint(Sender, C, R); };
    FTextObject->SetText(Text());
  }
  if (FArrow) {
    FArrow->SetVisible(HasPicker());
    FArrow->OnClick = [this](TObject* Sender) { ArrowClick(Sender); };
  }
  if (FUpButton) FUpButton->OnClick = [this](TObject*) { DoUpButtonClick(); };
  if (FDownButton) FDownButton->OnClick = [this](TObject*) { DoDownButtonClick(); };
}

// Handlers are detached and pointers cleared before the base class releases the style. Until the
// next ApplyStyle, the null checks make text updates, hit tests and painting do nothing with the
// missing objects.
void TCustomDateTimeEdit::FreeStyle() {
  if (FTextObject) FTextObject->OnPaint = nullptr;
  for (TControl* Part : {FArrow, FUpButton, FDownButton})
    if (Part) Part->OnClick = nullptr;
  FTextObject = nullptr;
  FArrow = FUpButton = FDownButton = nullptr;
  FHotPart = FPressedPart = nullptr;
  TStyledControl::FreeStyle();
}

void TCustomDateTimeEdit::TextObjectPaint(TObject* /*Sender*/, TCanvas* ACanvas, const TRectF& /*ARect*/) {
  if (ACanvas) DrawSelection(ACanvas);
}

// Marks the selected part only while typing would reach it: with the focus, keyboard input
// supported, editing allowed and no picker open.
void TCustomDateTimeEdit::DrawSelection(TCanvas* ACanvas) {
  if (FIndexCurrentFormatPart < 0 || !FTextObject || !CanInput() || !IsKeyboardInputSupported() || !IsFocused() ||
      FPickerOpened)
    return;
  // Cut to the text object's own area, so a part that runs over the edge does not paint outside
  // it.
  const TRectF R = TRectF::Intersect(FormatPartRect(FIndexCurrentFormatPart), FTextObject->LocalRect());
  if (R.IsEmpty()) return;
  TAlphaColor Back = DefaultSelectionColor, Fore = DefaultSelectionTextColor;
  TBrushObject* B = nullptr;
  if (FindStyleResource<TBrushObject>(u"selection", B)) Back = B->Brush()->Color();
  if (FindStyleResource<TBrushObject>(u"selectiontext", B)) Fore = B->Brush()->Color();
  const float Opacity = FTextObject->AbsoluteOpacity();
  TBrush Fill(TBrushKind::Solid, Back);
  ACanvas->FillRect(R, Opacity, &Fill);
  // The part's text again, over the selection, in its own colour.
  TCanvasSaveState* State = ACanvas->SaveState();
  // The layout can only be drawn whole, so the clip limits the second colour to the selected part.
  ACanvas->IntersectClipRect(R);
  TTextLayout* L = FTextObject->Layout();
  // The layout belongs to the text object, so its colour is put back after drawing.
  const TAlphaColor Old = L->Color();
  L->SetColor(Fore);
  L->RenderLayout(ACanvas);
  L->SetColor(Old);
  ACanvas->RestoreState(State);
}

// ===========================================================================
// TTimeEdit, TDateEdit
// ===========================================================================

TTimeEdit::TTimeEdit(TComponent* AOwner) : TCustomDateTimeEdit(AOwner) {
  // Called here and not in the base constructor, where a virtual call would not yet reach this
  // class's DefaultFormat.
  ApplyFormat();
  // Day 0 at midnight, so the value stays a pure time fraction as long as the date is not changed.
  SetDateTime(0);
}

String TTimeEdit::DefaultFormat() const { return FDateTimeFormatter->FormatSettings().ShortTimeFormat; }

TDateEdit::TDateEdit(TComponent* AOwner) : TCustomDateTimeEdit(AOwner) {
  ApplyFormat();
  // The global Date gives today; without the colons the name would mean this control's own
  // property.
  SetDateTime(::Date());
}

TDateEdit::~TDateEdit() {
  // A popup still open closes without its events.
  if (FPopup) {
    FPopup->OnClosePopup = nullptr;
    // The calendar goes with the popup, which owns it. The popup was created without an owner, so
    // it is deleted here.
    delete FPopup;
    FPopup = nullptr;
  }
}

String TDateEdit::DefaultFormat() const { return FDateTimeFormatter->FormatSettings().ShortDateFormat; }

// The popup and its calendar are built on first use and kept for later openings.
bool TDateEdit::DoOpenPicker() {
  if (!FPopup) {
    FPopup = new TPopup(nullptr);
    FPopup->SetPlacementTarget(this);
    FPopup->SetPlacement(TPlacement::Bottom);
    FCalendar = new TCalendar(FPopup);
    FCalendar->SetParent(FPopup);
    // The popup takes the calendar's natural size before client alignment ties the calendar's size
    // to the popup's.
    FPopup->SetSize(FCalendar->Width(), FCalendar->Height());
    FCalendar->SetAlign(TAlignLayout::Client);
    FCalendar->OnDateSelected = [this](TObject* Sender) { DateSelected(Sender); };
    FPopup->OnClosePopup = [this](TObject* Sender) { PopupClosed(Sender); };
    FPopup->SetParent(this);
  }
  FCalendar->SetFirstDayOfWeek(FFirstDayOfWeek);
  // An empty edit opens at today, not at the hidden value it still holds.
  FCalendar->SetDate(FIsEmpty ? ::Date() : Date());
  FPopup->Popup(false);
  // Without an open popup the false result keeps the control from counting its picker as open.
  if (!FPopup->IsOpen()) return false;
  FCalendar->SetFocus();
  return true;
}

void TDateEdit::DoClosePicker() {
  if (FPopup) FPopup->ClosePopup();
}

// Takes over the chosen day and keeps the time of day, through SetDate. As with pasting, choosing
// the day an empty edit already held still raises a change. The picker closes after the value is
// in place.
void TDateEdit::DateSelected(TObject* /*Sender*/) {
  if (!FCalendar) return;
  const TDateTime D = FCalendar->Date();
  FTypedDigits.clear();
  const bool WasEmpty = FIsEmpty;
  FIsEmpty = false;
  const TDateTime Before = DateTime();
  SetDate(D);
  if (WasEmpty && DateTime() == Before) {
    UpdateText();
    DoDateTimeChanged();
  }
  DoClosePicker();
}

void TDateEdit::PopupClosed(TObject* /*Sender*/) {
  // A close that arrives while the picker does not count as open raises no event and moves no
  // focus.
  if (!IsPickerOpened()) return;
  HandlerPickerClosed(this);
  // The calendar took the focus on opening, so it comes back to the edit.
  if (CanFocus()) SetFocus();
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxDateTimeCtrlsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the other registrations, so a call that comes back here in the meantime returns at
  // once.
  Done = true;
  RegisterFmxStdCtrlsClasses();
  RegisterFmxPopupClasses();
  RegisterFmxCalendarClasses();
  Publish<TCustomDateTimeEdit, TStyledControl>()
      .Float(u"DateTime", &TCustomDateTimeEdit::DateTime, &TCustomDateTimeEdit::SetDateTime)
      .Str(u"Format", &TCustomDateTimeEdit::Format, &TCustomDateTimeEdit::SetFormat)
      .Ordinal(u"IsEmpty", &TCustomDateTimeEdit::IsEmpty, &TCustomDateTimeEdit::SetIsEmpty, false)
      .Ordinal(u"ReadOnly", &TCustomDateTimeEdit::ReadOnly, &TCustomDateTimeEdit::SetReadOnly, false)
      .Event(u"OnChange", &TCustomDateTimeEdit::OnChange)
      .Event(u"OnOpenPicker", &TCustomDateTimeEdit::OnOpenPicker)
      .Event(u"OnClosePicker", &TCustomDateTimeEdit::OnClosePicker);
  // The two edits add no properties of their own; they take those published for their base class.
  Publish<TTimeEdit, TCustomDateTimeEdit>();
  Publish<TDateEdit, TCustomDateTimeEdit>();
  RegisterClass<TTimeEdit>(u"TTimeEdit");
  RegisterClass<TDateEdit>(u"TDateEdit");
}
