/*
 * Keeps an edit's text and a colour in step. The base edit's validation events, taken over in the
 * constructor, run CleanText, which hands the text to ParseText and so sets the colour; SetColor
 * is the way back, writing FormatColor into the text and telling the group. Two flags break the
 * loops: FInValidation stops the colour from rewriting text being typed, FInGroupMessage stops a
 * received colour from being sent again.
 */
#include "KVctrl.Color.HexEdit.FMX.h"

#include "KVctrl.Color.Base.FMX.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

int HexValue(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// ParseText cuts S to at most 8 characters first, so the result has 0, 6 or 8 of them, which makes
// whole pairs.
String ExpandShortForm(const String& S) {
  switch (S.size()) {
    case 1: return String(6, S[0]);
    case 2: return S + S + S;
    case 3:
    case 4: {
      String R;
      for (char16_t C : S) R += String(2, C);
      return R;
    }
    case 5:
    case 7: return S + S.back();
    default: return S;
  }
}

}  // namespace

TkvHexColorEdit::TkvHexColorEdit(TComponent* AOwner) : TkvEdit(AOwner) {
  RegisterKVHexColorEditClasses();
  SetFilterChar(u"#0123456789ABCDEFabcdef");
  SetCharCase(ecUpperCase);
  // The inner block ends FInValidation before the user's handler runs, so a colour set from that
  // handler updates the text as usual.
  TCustomEdit::OnValidating = [this](TObject*, String& Text) {
    {
      TkvFlagScope Guard(FInValidation);
      Text = CleanText(Text);
    }
    if (OnValidating) OnValidating(this, Text);
  };
  TCustomEdit::OnValidate = [this](TObject*, String& Text) {
    {
      TkvFlagScope Guard(FInValidation);
      Text = CleanText(Text);
    }
    if (OnValidate) OnValidate(this, Text);
  };
  FGroupSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TkvHSLAGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { GroupMessage(Sender, M); });
}

TkvHexColorEdit::~TkvHexColorEdit() {
  // The subscribed lambda holds a bare this, so it must be gone before the edit is.
  TMessageManager::DefaultManager().Unsubscribe<TkvHSLAGroupMessage>(FGroupSubscription);
}

bool TkvHexColorEdit::GroupNameStored() const { return !Trim(FGroupName).empty(); }

void TkvHexColorEdit::SetColorHSLA(const TkvColorHSLA& Value) { SetColor(Value, true); }

void TkvHexColorEdit::SetColorHSLANoChange(const TkvColorHSLA& Value) { SetColor(Value, false); }

void TkvHexColorEdit::SetColor(const TkvColorHSLA& Value, bool FireChange) {
  if (Value == FColorHSLA) return;
  // Stored first, because FormatColor reads it.
  FColorHSLA = Value;
  if (!FInValidation) {
    if (FireChange)
      SetText(FormatColor());
    else
      SetTextNoChange(FormatColor());
  }
  if (!FInGroupMessage) SendHSLAGroupMessage(this, FGroupName, FColorHSLA);
}

// Also sets the colour, through ParseText. " #1#2 " comes back as "#12"; a short form is not
// written out in the result, so the user can go on typing.
String TkvHexColorEdit::CleanText(const String& Text) {
  String S = Trim(Text);
  if (S.size() > 1) {
    String Rest;
    for (size_t I = 1; I < S.size(); ++I)
      if (S[I] != u'#') Rest += S[I];
    S = S.substr(0, 1) + Rest;
  }
  const size_t Keep = FAllowOpacity ? 8 : 6;
  if (!S.empty() && S[0] == u'#' && S.size() > Keep + 1) S.resize(Keep + 1);
  ParseText(S);
  return S;
}

void TkvHexColorEdit::ParseText(const String& Text) {
  String S = Trim(Text);
  if (!S.empty() && S[0] == u'#') S.erase(0, 1);
  const size_t Keep = FAllowOpacity ? 8 : 6;
  if (S.size() > Keep) S.resize(Keep);
  S = ExpandShortForm(S);
  // Four digits expand to eight even without opacity; only an alpha pair that is taken shows.
  FShowingAlpha = S.size() == 8 && FAllowOpacity;
  // The pairs go into a copy, so the colour is set, and the group told, once. Empty text gives no
  // pairs and leaves the colour as it was.
  TkvColorHSLA Work = FColorHSLA;
  const size_t Pairs = std::min<size_t>(S.size() / 2, FAllowOpacity ? 4 : 3);
  // Red, green, blue, alpha: the bit positions of each byte in the colour.
  static constexpr int Shifts[4] = {16, 8, 0, 24};
  for (size_t P = 0; P < Pairs; ++P) {
    const int Hi = HexValue(S[2 * P]);
    const int Lo = HexValue(S[2 * P + 1]);
    // A pair with a foreign character leaves its byte unchanged.
    if (Hi < 0 || Lo < 0) continue;
    TAlphaColor C = Work.ToAlphaColor();
    // "80" as the first pair gives 8 × 16 + 0 = 128, shifted by 16 into the red byte: 0x00800000.
    C = (C & ~(0xFFu << Shifts[P])) | (TAlphaColor(Hi * 16 + Lo) << Shifts[P]);
    Work.FromAlphaColor(C);
  }
  SetColorHSLANoChange(Work);
}

String TkvHexColorEdit::FormatColor() const {
  const TAlphaColor C = FColorHSLA.ToAlphaColor();
  String S = Format(u"#%2.2x%2.2x%2.2x", {int32_t((C >> 16) & 0xFF), int32_t((C >> 8) & 0xFF), int32_t(C & 0xFF)});
  // Depends on the last text parsed, not on the colour's own alpha.
  if (FShowingAlpha) S += Format(u"%2.2x", {int32_t(C >> 24)});
  return UpperCase(S);
}

void TkvHexColorEdit::SwallowMisplacedHash(uint16_t& Key, char16_t& KeyChar) {
  if (KeyChar == u'#' && CaretPosition() != 0) {
    Key = 0;
    KeyChar = 0;
  }
}

void TkvHexColorEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  SwallowMisplacedHash(Key, KeyChar);
  TkvEdit::KeyDown(Key, KeyChar, Shift);
}

void TkvHexColorEdit::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  SwallowMisplacedHash(Key, KeyChar);
  TkvEdit::KeyUp(Key, KeyChar, Shift);
}

void TkvHexColorEdit::DoExit() {
  TkvEdit::DoExit();
  // A short form that was typed gives way to the full text here, without a change event.
  SetTextNoChange(FormatColor());
}

void TkvHexColorEdit::GroupMessage(TObject* Sender, TMessageBase* M) {
  auto* G = dynamic_cast<TkvHSLAGroupMessage*>(M);
  if (!G || !AcceptsHSLAGroupMessage(this, FGroupName, FInGroupMessage, Sender, *G)) return;
  TkvFlagScope Guard(FInGroupMessage);
  SetColorHSLANoChange(G->ColorHSLA);
}

void RegisterKVHexColorEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVEditClasses();
  Publish<TkvHexColorEdit, TkvEdit>()
      .Ordinal(u"AllowOpacity", &TkvHexColorEdit::AllowOpacity, &TkvHexColorEdit::SetAllowOpacity, true)
      .Str(u"GroupName", &TkvHexColorEdit::GroupName, &TkvHexColorEdit::SetGroupName)
      .Stored(&TkvHexColorEdit::GroupNameStored)
      .Event(u"OnValidating", &TkvHexColorEdit::OnValidating)
      .Event(u"OnValidate", &TkvHexColorEdit::OnValidate);
  RegisterClass<TkvHexColorEdit>(u"TkvHexColorEdit");
}
