// TaeInputManager's attribute commands: the hosts' SetAttributeHi, the setter and resetter
// family, template styles, the resets of all attributes, the document defaults and the
// selection summaries, with their undo steps ("im-attribute-format", "im-attribute-text",
// "im-attribute-par").
#include "KV.AdvEditInputManager.h"

#include <algorithm>
#include <memory>

#include "KV.PropertySet.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

// Attribute copies kept by an attribute step.
class TTextAttributeStepObject : public TObject {
 public:
  explicit TTextAttributeStepObject(std::unique_ptr<TaeTextAttributes> A) : Attributes(std::move(A)) {}
  std::unique_ptr<TaeTextAttributes> Attributes;
};
// Paragraph counterpart of the text step object. The separate type lets StepObject's cast reject a
// copy of the wrong kind.
class TParaAttributeStepObject : public TObject {
 public:
  explicit TParaAttributeStepObject(std::unique_ptr<TaeParagraphAttributes> A) : Attributes(std::move(A)) {}
  std::unique_ptr<TaeParagraphAttributes> Attributes;
};

// Returns null both when the key is absent and when the object stored there has another type, so
// one null check in ApplyAttributeUndoAction covers both cases.
template <typename T>
T* StepObject(const Ref<IkvUndoActionPropSet>& Action, const String& Key) {
  TObject* O = nullptr;
  if (!Action->ObjectDictionary()->TryGetValue(Key, O)) return nullptr;
  return dynamic_cast<T*>(O);
}

// Gives the caption of an undo sequence. Attributes with their own wording are matched first; the
// rest fall through to range tests, and what no range covers gets the general caption.
String AttributeCaption(TaeAttributeVar Attribute) {
  switch (Attribute) {
    case avFont: return u"Font";
    case avSize:
    case avFontSizeAdjust:
    case avFontSizeDefault:
    case avFontSizeReset: return u"Text Size";
    case avColor: return u"Text Color";
    case avBGColor: return u"Text Background Color";
    case avAlpha: return u"Opacity";
    case avBold: return u"Bold";
    case avItalic: return u"Italics";
    case avStrikeThrough: return u"Strikethrough";
    case avUnderline: return u"Underline";
    case avSuperscript: return u"Superscript";
    case avSubscript: return u"Subscript";
    case avParaAlignment: return u"Paragraph Alignment";
    default: break;
  }
  // These range tests depend on the order of the enumeration. A value inserted between the bounds
  // takes that group's caption, and moving a bound changes which attributes the group covers.
  if (Attribute >= avParaMarginLeft && Attribute <= avParaMarginBottom) return u"Paragraph Margin";
  if (Attribute >= avParaListLevel && Attribute <= avParaListLevelAdjust) return u"List";
  if (Attribute >= avStroke && Attribute <= avStrokePosition) return u"Stroke";
  if (Attribute >= avShadow && Attribute <= avShadowOffset) return u"Shadow";
  return u"Text Properties";
}

// The "2 means everything" value of the reset members; any value that is not the number 2
// (text, nothing) means the soft reset.
bool IsHardReset(const Variant& Value) {
  // A value that cannot be read as an integer raises in AsInteger. Catching that here lets the
  // reset go on in its soft form instead of aborting the whole attribute command.
  try {
    return Value.AsInteger() == 2;
  } catch (const Exception&) {
    return false;
  }
}

// The tolerance of pixel values compared with their defaults.
bool SamePixels(double Value, double Default) { return SameValue(float(Value), float(Default)); }

// SetAttributeHi's effect on text: a value equal to the default selects the default.
void ApplyTextHi(TaeTextAttributes& A, TaeAttributeVar Attribute, const Variant& V, IkvDPIHelper& DPI) {
  // Shared by the on/off attributes. With a default of bold, the value true selects the default
  // and false stores an explicit "not bold"; with a default of not bold it is the other way round.
  auto Style = [&V](bool DefaultOn, auto SetDefault, auto Set) {
    const bool On = V.AsBoolean();
    if (On == DefaultOn)
      SetDefault();
    else
      Set(On);
  };
  switch (Attribute) {
    case avTemplateStyle: A.SetTemplateStyle(V.AsInteger()); break;
    case avFont:
      if (V.AsString() == A.DefaultFont())
        A.SetFontDefault();
      else
        A.SetFont(V.AsString());
      break;
    // Unlike its neighbours, a size is stored without comparing it with the default. Going back to
    // the default size takes avFontSizeDefault.
    case avSize: A.SetSize(float(V.AsDouble())); break;
    case avColor:
      if (TColor(V.AsInteger()) == A.DefaultColor())
        A.SetColorDefault();
      else
        A.SetColor(TColor(V.AsInteger()));
      break;
    case avBGColor:
      if (TColor(V.AsInteger()) == A.DefaultBGColor())
        A.SetBGColorDefault();
      else
        A.SetBGColor(TColor(V.AsInteger()));
      break;
    case avAlpha:
      // The value is narrowed to a byte for the comparison as well as for the store, so both see
      // the same number: 300 counts as 44 in either place.
      if (uint8_t(V.AsInteger()) == A.DefaultAlpha())
        A.SetAlphaDefault();
      else
        A.SetAlpha(uint8_t(V.AsInteger()));
      break;
    case avBold:
      Style(
          A.DefaultIsBold(), [&] { A.SetBoldDefault(); }, [&](bool On) { A.SetBold(On); });
      break;
    case avItalic:
      Style(
          A.DefaultIsItalic(), [&] { A.SetItalicDefault(); }, [&](bool On) { A.SetItalic(On); });
      break;
    case avStrikeThrough:
      Style(
          A.DefaultIsStrikethrough(), [&] { A.SetStrikeThroughDefault(); }, [&](bool On) { A.SetStrikeThrough(On); });
      break;
    case avUnderline:
      Style(
          A.DefaultIsUnderline(), [&] { A.SetUnderlineDefault(); }, [&](bool On) { A.SetUnderline(On); });
      break;
    case avSuperscript:
      Style(
          A.DefaultIsSuperscript(), [&] { A.SetSuperscriptDefault(); }, [&](bool On) { A.SetSuperscript(On); });
      break;
    case avSubscript:
      Style(
          A.DefaultIsSubscript(), [&] { A.SetSubscriptDefault(); }, [&](bool On) { A.SetSubscript(On); });
      break;
    // Adds to the offset and leaves the base size alone, so adjustments accumulate: from offset 0,
    // two steps of +2 give an offset of 4. ApplyTextValue treats the same attribute differently
    // and writes a new absolute size.
    case avFontSizeAdjust: A.SetSizeOffset(A.SizeOffset() + float(V.AsDouble())); break;
    case avFontSizeDefault: A.SetSizeDefault(); break;
    case avFontSizeReset: A.FontSizeReset(); break;
    case avStroke:
      Style(
          A.DefaultIsStroked(), [&] { A.SetStrokeOnDefault(); }, [&](bool On) { A.SetStroke(On); });
      break;
    case avStrokeColor:
      if (TColor(V.AsInteger()) == A.DefaultStrokeColor())
        A.SetStrokeColorDefault();
      else
        A.SetStrokeColor(TColor(V.AsInteger()));
      break;
    case avStrokeAlpha:
      if (uint8_t(V.AsInteger()) == A.DefaultStrokeAlpha())
        A.SetStrokeAlphaDefault();
      else
        A.SetStrokeAlpha(uint8_t(V.AsInteger()));
      break;
    case avStrokeWidth:
      // Stroke width, shadow radius and shadow offset are pixel values here, and their defaults
      // depend on the DPI helper. They are compared with a tolerance because a converted default
      // seldom matches a given number exactly.
      if (SamePixels(V.AsDouble(), A.GetDefaultStrokeWidth(DPI)))
        A.SetStrokeWidthDefault();
      else
        A.SetStrokeWidth(DPI, V.AsDouble());
      break;
    case avStrokeJoin:
      if (TaeStrokeJoin(V.AsInteger()) == A.DefaultStrokeJoin())
        A.SetStrokeJoinDefault();
      else
        A.SetStrokeJoin(TaeStrokeJoin(V.AsInteger()));
      break;
    case avStrokePosition:
      if (TaeStrokePosition(V.AsInteger()) == A.DefaultStrokePosition())
        A.SetStrokePositionDefault();
      else
        A.SetStrokePosition(TaeStrokePosition(V.AsInteger()));
      break;
    case avShadow:
      Style(
          A.DefaultIsShadowed(), [&] { A.SetShadowOnDefault(); }, [&](bool On) { A.SetShadow(On); });
      break;
    case avShadowColor:
      if (TColor(V.AsInteger()) == A.DefaultShadowColor())
        A.SetShadowColorDefault();
      else
        A.SetShadowColor(TColor(V.AsInteger()));
      break;
    case avShadowAlpha:
      if (uint8_t(V.AsInteger()) == A.DefaultShadowAlpha())
        A.SetShadowAlphaDefault();
      else
        A.SetShadowAlpha(uint8_t(V.AsInteger()));
      break;
    case avShadowRadius:
      if (SamePixels(V.AsDouble(), A.GetDefaultShadowRadius(DPI)))
        A.SetShadowRadiusDefault();
      else
        A.SetShadowRadius(DPI, V.AsDouble());
      break;
    case avShadowAngle:
      if (V.AsInteger() == A.DefaultShadowAngle())
        A.SetShadowAngleDefault();
      else
        A.SetShadowAngle(V.AsInteger());
      break;
    case avShadowOffset:
      if (SamePixels(V.AsDouble(), A.GetDefaultShadowOffset(DPI)))
        A.SetShadowOffsetDefault();
      else
        A.SetShadowOffset(DPI, V.AsDouble());
      break;
    case avEverything:
    case avEverythingExceptListStyles:
      // List styles belong to paragraphs, so both "everything" attributes do the same to text. The
      // value picks between the full reset and the soft one.
      if (IsHardReset(V))
        A.SetAllDefault();
      else
        A.SetAllDefaultSoft();
      break;
    default: break;
  }
}

// SetAttributeHi's effect on a paragraph.
void ApplyParaHi(TaeParagraphAttributes& P, TaeAttributeVar Attribute, const Variant& V, bool RetainOutline) {
  // As for text, a value equal to the paragraph's default selects the default instead of storing
  // an explicit copy. Attributes that concern only text fall to the default case, which lets
  // SetAttributeHi pass the same attribute to both functions.
  switch (Attribute) {
    case avParaAlignment:
      if (TaeParagraphAlignment(V.AsInteger()) == P.DefaultAlignment())
        P.SetAlignmentDefault();
      else
        P.SetAlignment(TaeParagraphAlignment(V.AsInteger()));
      break;
    case avParaMarginLeft:
      // The value is narrowed to float before the comparison. A double such as 0.1 differs from
      // 0.1 held as a float, so comparing unnarrowed values could miss the default. Unlike the
      // pixel values of text, margins are compared exactly.
      if (float(V.AsDouble()) == P.DefaultMarginLeft())
        P.SetMarginLeftDefault();
      else
        P.SetMarginLeft(float(V.AsDouble()));
      break;
    case avParaMarginTop:
      if (float(V.AsDouble()) == P.DefaultMarginTop())
        P.SetMarginTopDefault();
      else
        P.SetMarginTop(float(V.AsDouble()));
      break;
    case avParaMarginRight:
      if (float(V.AsDouble()) == P.DefaultMarginRight())
        P.SetMarginRightDefault();
      else
        P.SetMarginRight(float(V.AsDouble()));
      break;
    case avParaMarginBottom:
      if (float(V.AsDouble()) == P.DefaultMarginBottom())
        P.SetMarginBottomDefault();
      else
        P.SetMarginBottom(float(V.AsDouble()));
      break;
    case avParaListLevel:
      if (V.AsInteger() == P.DefaultListLevel())
        P.SetListLevelDefault();
      else
        P.SetListLevel(V.AsInteger());
      break;
    case avParaBulletType:
      if (TaeListBulletType(V.AsInteger()) == P.DefaultListBulletType())
        P.SetListBulletTypeDefault();
      else
        P.SetListBulletType(TaeListBulletType(V.AsInteger()));
      break;
    case avParaBulletTextIndent:
      if (V.AsInteger() == P.DefaultBulletTextIndent())
        P.SetBulletTextIndentDefault();
      else
        P.SetBulletTextIndent(V.AsInteger());
      break;
    case avParaBulletText:
      if (V.AsString() == P.DefaultBulletText())
        P.SetBulletTextDefault();
      else
        P.SetBulletText(V.AsString());
      break;
    case avParaListLevelAdjust: {
      // The adjustment is relative to the level in effect now, whether that level is explicit or a
      // default.
      const int32_t Level = P.ListLevel() + V.AsInteger();
      if (Level == P.DefaultListLevel()) {
        P.SetListLevelDefault();
      } else {
        P.SetListLevel(Level);
        // Level -1 is the lowest that is kept. From level 0, an adjustment of -3 first stores -3
        // and is then raised to -1. The default is tested before this clamp, so a level that
        // reaches -1 only by clamping is stored as an explicit value.
        if (P.ListLevel() < -1) P.SetListLevel(-1);
      }
      break;
    }
    case avEverything:
      // Paragraphs react to the hard reset alone; a soft reset changes text and leaves paragraph
      // attributes as they are. The last argument is what separates this case from the one that
      // spares list styles.
      if (IsHardReset(V)) P.SetAllDefaults(RetainOutline, false);
      break;
    case avEverythingExceptListStyles:
      if (IsHardReset(V)) P.SetAllDefaults(RetainOutline, true);
      break;
    default: break;
  }
}

// The setter family's plain values; Value null resets to the default instead.
void ApplyTextValue(TaeTextAttributes& A, TaeAttributeVar Attribute, const Variant* Value, IkvDPIHelper& DPI) {
  // The null branch is how the "default" commands reuse this function. Relative attributes such as
  // avFontSizeAdjust have no default of their own and are ignored here.
  if (!Value) {
    switch (Attribute) {
      case avFont: A.SetFontDefault(); break;
      case avSize: A.SetSizeDefault(); break;
      case avColor: A.SetColorDefault(); break;
      case avBGColor: A.SetBGColorDefault(); break;
      case avAlpha: A.SetAlphaDefault(); break;
      case avBold: A.SetBoldDefault(); break;
      case avItalic: A.SetItalicDefault(); break;
      case avStrikeThrough: A.SetStrikeThroughDefault(); break;
      case avUnderline: A.SetUnderlineDefault(); break;
      case avSuperscript: A.SetSuperscriptDefault(); break;
      case avSubscript: A.SetSubscriptDefault(); break;
      case avStroke: A.SetStrokeOnDefault(); break;
      case avStrokeColor: A.SetStrokeColorDefault(); break;
      case avStrokeAlpha: A.SetStrokeAlphaDefault(); break;
      case avStrokeWidth: A.SetStrokeWidthDefault(); break;
      case avStrokeJoin: A.SetStrokeJoinDefault(); break;
      case avStrokePosition: A.SetStrokePositionDefault(); break;
      case avShadow: A.SetShadowOnDefault(); break;
      case avShadowColor: A.SetShadowColorDefault(); break;
      case avShadowAlpha: A.SetShadowAlphaDefault(); break;
      case avShadowRadius: A.SetShadowRadiusDefault(); break;
      case avShadowAngle: A.SetShadowAngleDefault(); break;
      case avShadowOffset: A.SetShadowOffsetDefault(); break;
      case avEverything:
      // No value is available to choose between hard and soft, so a reset through this path is the
      // full one.
      case avEverythingExceptListStyles: A.SetAllDefault(); break;
      default: break;
    }
    return;
  }
  const Variant& V = *Value;
  // tssOn (0) turns a style on; every other state turns it off.
  auto Style = [&V](auto On, auto Off) { V.AsInteger() == tssOn ? On() : Off(); };
  // Values are stored as given, even when they equal the default; that is the main difference from
  // ApplyTextHi. The "everything" attributes are not handled in this branch, so passing them with
  // a value changes nothing.
  switch (Attribute) {
    case avTemplateStyle: A.SetTemplateStyle(V.AsInteger()); break;
    case avFont: A.SetFont(V.AsString()); break;
    case avSize: A.SetSize(float(V.AsDouble())); break;
    case avColor: A.SetColor(TColor(V.AsInteger())); break;
    case avBGColor: A.SetBGColor(TColor(V.AsInteger())); break;
    case avAlpha: A.SetAlpha(uint8_t(V.AsInteger())); break;
    case avStrokeColor: A.SetStrokeColor(TColor(V.AsInteger())); break;
    case avStrokeAlpha: A.SetStrokeAlpha(uint8_t(V.AsInteger())); break;
    case avStrokeJoin: A.SetStrokeJoin(TaeStrokeJoin(V.AsInteger())); break;
    case avStrokePosition: A.SetStrokePosition(TaeStrokePosition(V.AsInteger())); break;
    case avShadowColor: A.SetShadowColor(TColor(V.AsInteger())); break;
    case avShadowAlpha: A.SetShadowAlpha(uint8_t(V.AsInteger())); break;
    case avShadowAngle: A.SetShadowAngle(V.AsInteger()); break;
    // On/off styles take a state number here, not the boolean that ApplyTextHi reads. Since tssOn
    // is 0, the value 0 switches bold on and 1 switches it off, the reverse of the usual reading
    // of a boolean.
    case avBold: Style([&] { A.SetBoldOn(); }, [&] { A.SetBoldOff(); }); break;
    case avItalic: Style([&] { A.SetItalicOn(); }, [&] { A.SetItalicOff(); }); break;
    case avStrikeThrough: Style([&] { A.SetStrikeThroughOn(); }, [&] { A.SetStrikeThroughOff(); }); break;
    case avUnderline: Style([&] { A.SetUnderlineOn(); }, [&] { A.SetUnderlineOff(); }); break;
    case avSuperscript: Style([&] { A.SetSuperscriptOn(); }, [&] { A.SetSuperscriptOff(); }); break;
    case avSubscript: Style([&] { A.SetSubscriptOn(); }, [&] { A.SetSubscriptOff(); }); break;
    case avStroke: Style([&] { A.SetStrokeOn(); }, [&] { A.SetStrokeOff(); }); break;
    case avShadow: Style([&] { A.SetShadowOn(); }, [&] { A.SetShadowOff(); }); break;
    // Reads the size in effect and stores the sum as the new size: 12 with an adjustment of +2
    // becomes 14. Each run is adjusted from its own size, so a selection of mixed sizes keeps its
    // differences.
    case avFontSizeAdjust: A.SetSize(A.Size() + float(V.AsDouble())); break;
    case avStrokeWidth: A.SetStrokeWidth(DPI, V.AsDouble()); break;
    case avShadowRadius: A.SetShadowRadius(DPI, V.AsDouble()); break;
    case avShadowOffset: A.SetShadowOffset(DPI, V.AsDouble()); break;
    default: break;
  }
}

// Paragraph counterpart of ApplyTextValue, with the same convention: a null Value selects the
// default, anything else is stored without comparing it with the default. The list start index can
// be set through this function but not through ApplyParaHi.
void ApplyParaValue(TaeParagraphAttributes& P, TaeAttributeVar Attribute, const Variant* Value) {
  if (!Value) {
    switch (Attribute) {
      case avParaAlignment: P.SetAlignmentDefault(); break;
      case avParaMarginLeft: P.SetMarginLeftDefault(); break;
      case avParaMarginTop: P.SetMarginTopDefault(); break;
      case avParaMarginRight: P.SetMarginRightDefault(); break;
      case avParaMarginBottom: P.SetMarginBottomDefault(); break;
      case avParaListLevel: P.SetListLevelDefault(); break;
      case avParaBulletType: P.SetListBulletTypeDefault(); break;
      case avParaBulletTextIndent: P.SetBulletTextIndentDefault(); break;
      case avParaBulletText: P.SetBulletTextDefault(); break;
      case avParaListIndexStart: P.SetListIndexOverrideDefault(); break;
      // The first argument is the flag that ApplyParaHi fills from RetainOutline. This path has no
      // such option and passes false, so outline attributes are not retained.
      case avEverything: P.SetAllDefaults(false, false); break;
      case avEverythingExceptListStyles: P.SetAllDefaults(false, true); break;
      default: break;
    }
    return;
  }
  const Variant& V = *Value;
  switch (Attribute) {
    case avTemplateStyle: P.SetTemplateStyle(V.AsInteger()); break;
    case avParaAlignment: P.SetAlignment(TaeParagraphAlignment(V.AsInteger())); break;
    case avParaListLevel: P.SetListLevel(V.AsInteger()); break;
    case avParaBulletType: P.SetListBulletType(TaeListBulletType(V.AsInteger())); break;
    case avParaBulletTextIndent: P.SetBulletTextIndent(V.AsInteger()); break;
    case avParaMarginLeft: P.SetMarginLeft(float(V.AsDouble())); break;
    case avParaMarginTop: P.SetMarginTop(float(V.AsDouble())); break;
    case avParaMarginRight: P.SetMarginRight(float(V.AsDouble())); break;
    case avParaMarginBottom: P.SetMarginBottom(float(V.AsDouble())); break;
    case avParaBulletText: P.SetBulletText(V.AsString()); break;
    case avParaListIndexStart: P.SetListIndexOverride(V.AsInteger()); break;
    case avParaListLevelAdjust:
      P.SetListLevel(P.ListLevel() + V.AsInteger());
      // Same lower bound as in ApplyParaHi: level 2 with an adjustment of -5 gives -3, which is
      // raised to -1. Here the result is stored as an explicit level even if it equals the
      // default.
      if (P.ListLevel() < -1) P.SetListLevel(-1);
      break;
    default: break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Undo steps of attribute changes
// ---------------------------------------------------------------------------

bool TaeInputManager::BeginAttributeUndoSeq(TaeAttributeVar Attribute) {
  // Opens the sequence that groups the steps of one command under one caption. The result tells
  // the caller whether copies for logging are worth making. Callers in this document end the
  // sequence with EndUndoSeq whatever the result is.
  return BeginUndoSeq(false, u"im-attribute", AttributeCaption(Attribute));
}

// Records the change of one run. The caller passes a copy taken before the edit, while the state
// after it is read from the run itself, so the call must come after the edit and before runs are
// merged.
void TaeInputManager::LogTextAttributes(std::unique_ptr<TaeTextAttributes> Before,
                                        const TaeTextDataRunDetail& RunDetail) {
  const TaeTextAttributes& Now = *RunDetail.RunAttribPtr->Attributes;
  // A null Before means that nothing is being logged. An unchanged run adds no step, so making
  // bold text bold again leaves nothing to undo for that run.
  if (!Before || Before->EqualTo(Now)) return;
  Ref<IkvUndoActionPropSet> A;
  if (!LogUndoAction(u"im-attribute-text", u"Text Attribute", A)) return;
  // The step stores a text range and not a pointer to the run, because CombineIdenticalAttribRuns
  // may merge runs once the command is done. Undo looks up the runs covering this range again.
  A->PropSet()->SetPropertyValue(u"textattributes-pos", dtInt, Variant(RunDetail.OffsetInTextData));
  A->PropSet()->SetPropertyValue(u"textattributes-len", dtInt, Variant(RunDetail.RunTextLength));
  A->ObjectDictionary()->AddOrSetValue(u"textattributes-object-before",
                                       new TTextAttributeStepObject(std::move(Before)));
  // The after state is cloned because the run's own object stays in the document and later
  // commands edit it in place.
  A->ObjectDictionary()->AddOrSetValue(u"textattributes-object-after", new TTextAttributeStepObject(Now.Clone()));
}

// Records the change of one paragraph, found again later by its index. Force writes a step even
// when nothing differs; the callers here pass false, so unchanged paragraphs are skipped.
void TaeInputManager::LogParagraphAttributes(std::unique_ptr<TaeParagraphAttributes> Before,
                                             const TaeParagraphAttributes& After, int32_t Index, bool Force) {
  if (!Before || (!Force && Before->EqualTo(After))) return;
  Ref<IkvUndoActionPropSet> A;
  if (!LogUndoAction(u"im-attribute-par", u"Paragraph Attribute", A)) return;
  A->PropSet()->SetPropertyValue(u"parattributes-idx", dtInt, Variant(Index));
  A->ObjectDictionary()->AddOrSetValue(u"parattributes-object-before", new TParaAttributeStepObject(std::move(Before)));
  A->ObjectDictionary()->AddOrSetValue(u"parattributes-object-after", new TParaAttributeStepObject(After.Clone()));
}

// A step without data that marks where the text must be tidied and laid out again. Commands log
// one before and one after their run changes: redo ends with the second, and undo, which runs the
// steps backwards, ends with the first. With only one of them, one direction would leave the old
// layout standing.
void TaeInputManager::LogAttributeFormat() {
  Ref<IkvUndoActionPropSet> A;
  LogUndoAction(u"im-attribute-format", u"attributeformat", A);
}

// Plays back one step of the three kinds logged above. Handled tells whether the step belongs to
// this function, and the result tells whether it could be applied, so a caller can tell a foreign
// step from a failed one.
bool TaeInputManager::ApplyAttributeUndoAction(const Ref<IkvUndoActionPropSet>& Action, bool IsUndo, bool& Handled) {
  TkvPropertySet& PS = *Action->PropSet();
  const String Kind = PS.GetPropertyValue(u"im-undo-action", Variant(String())).AsString();
  Handled = true;
  if (Kind == u"im-attribute-format") {
    if (!FTextData) return false;
    // After the run steps have been played back, neighbouring runs may be equal again, so they are
    // merged before the layout is rebuilt.
    FTextData->CombineIdenticalAttribRuns();
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  }
  if (Kind == u"im-attribute-text") {
    if (!FTextData || !PS.Contains(u"textattributes-pos") || !PS.Contains(u"textattributes-len")) return false;
    // One step serves both directions: undo copies the state before the change, redo the state
    // after it.
    auto* Source = StepObject<TTextAttributeStepObject>(
        Action, IsUndo ? u"textattributes-object-before" : u"textattributes-object-after");
    if (!Source || !Source->Attributes) return false;
    const int32_t Pos = PS.GetPropertyValue(u"textattributes-pos", Variant(0)).AsInteger();
    const int32_t Len = PS.GetPropertyValue(u"textattributes-len", Variant(0)).AsInteger();
    const TaeTextAttributesArray Runs = FTextData->AttributeModificationRunArray(Pos, Len);
    // The attributes are copied into the runs, so the step keeps its own object and can be played
    // back again. Layout is not touched here; that is left to the format steps around it.
    for (TaeTextAttributes* R : Runs) R->Assign(*Source->Attributes);
    return !Runs.empty();
  }
  if (Kind == u"im-attribute-par") {
    if (!FTextData || !PS.Contains(u"parattributes-idx")) return false;
    const int32_t Index = PS.GetPropertyValue(u"parattributes-idx", Variant(-1)).AsInteger();
    auto* Source = StepObject<TParaAttributeStepObject>(
        Action, IsUndo ? u"parattributes-object-before" : u"parattributes-object-after");
    // The index is checked against the present paragraph count, so a step that no longer fits the
    // text is reported as failed instead of reaching outside the list.
    if (!Source || !Source->Attributes || Index < 0 || Index >= FTextData->ParagraphCount()) return false;
    FTextData->Paragraphs(Index)->ParagraphAttributes().Assign(*Source->Attributes);
    return true;
  }
  // Any other kind is handed back as not handled, which undoes the assumption made at the top.
  Handled = false;
  return false;
}

// ---------------------------------------------------------------------------
// SetAttributeHi
// ---------------------------------------------------------------------------

void TaeInputManager::SelectedParagraphRange(int32_t& First, int32_t& Last) const {
  // Starts with an empty range, 0 to -1, which makes the callers' loops run zero times. It stays
  // that way without text data, without a valid caret, or when the selection cannot be turned into
  // character positions.
  First = 0;
  Last = -1;
  if (!FTextData) return;
  if (SelectionExists()) {
    int32_t PosFirst = 0, PosLast = 0;
    bool Reversed = false;
    if (!FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, PosFirst, PosLast, Reversed)) return;
    // Both ends are inclusive, and a paragraph that is only partly selected counts as a whole,
    // since paragraph attributes cannot apply to a part of it.
    First = FTextData->GetParagraphAtCharIndex(PosFirst);
    Last = FTextData->GetParagraphAtCharIndex(PosLast);
  } else if (CaretValid()) {
    First = Last = CaretParagraphIndex();
  }
}

// Applies one attribute to text and paragraphs alike. The text runs come first, then the caret's
// text attributes, the paragraphs and the caret's paragraph attributes; ApplyTextHi and
// ApplyParaHi each ignore what is not theirs. Everything that is logged happens inside one undo
// sequence, and the layout is refreshed after it is closed.
void TaeInputManager::SetAttributeHi(TaeSetAttributesScope Scope, TaeAttributeVar Attribute, const Variant& Value,
                                     bool RetainOutlineModeAttributes) {
  const bool Logging = BeginAttributeUndoSeq(Attribute);
  try {
    // The caret is logged at both ends of the sequence, so that undo and redo each have a caret
    // entry on the side where they finish.
    LogCaret(true);
    LogAttributeFormat();
    // The runs to change.
    int32_t Start = 0, Count = 0;
    if (FTextData) {
      if (Scope == sasAll) {
        // Character positions count from 1, so the whole text is the range from 1 with TextLength
        // characters.
        Start = 1;
        Count = FTextData->TextLength();
      } else if (SelectionExists()) {
        int32_t First = 0, Last = 0;
        bool Reversed = false;
        if (FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed)) {
          Start = First;
          // Both selection ends are included: characters 3 to 7 are 5 characters. If the
          // conversion fails, Count stays 0 and no run is changed.
          Count = Last - First + 1;
        }
      } else if (CaretValid() && FSelectionInfo.FirstPoint().IsAtLineBreak()) {
        // An empty line or a paragraph end shows the new attribute at once.
        const TaeSelectionPoint& P = FSelectionInfo.FirstPoint();
        // A line break item gives its own offset in the text; for another item the offset of the
        // caret point is used. Either way the range covers the one character at that place.
        Start = P.Item->GetIsLineBreak() ? P.Item->GetOffsetInText() : P.TextOffset();
        Count = 1;
      }
    }
    if (Count > 0) {
      for (const TaeTextDataRunDetail& D : FTextData->DetailedModificationRunArray(Start, Count)) {
        TaeTextAttributes& A = *D.RunAttribPtr->Attributes;
        // The copy has to be taken before ApplyTextHi, which edits the run in place. Without
        // logging the clone is spared.
        std::unique_ptr<TaeTextAttributes> Before = Logging ? A.Clone() : nullptr;
        ApplyTextHi(A, Attribute, Value, *FDPIHelper);
        if (Logging) LogTextAttributes(std::move(Before), D);
      }
    }
    // Merging waits until the loop is over, because it changes the very runs the loop walks
    // through and whose positions are logged.
    if (FTextData) FTextData->CombineIdenticalAttribRuns();
    LogAttributeFormat();
    // The caret's attributes change even when no text was touched. With no selection,
    // UpdateSelectionAttributes reports these, so the command shows its effect at a bare caret
    // too.
    ApplyTextHi(*FCaretTextAttributes, Attribute, Value, *FDPIHelper);
    // The paragraphs to change.
    int32_t FirstPara = 0, LastPara = -1;
    // Without text data both branches leave the range empty, so the loop below does not reach
    // FTextData.
    if (FTextData && Scope == sasAll)
      LastPara = FTextData->ParagraphCount() - 1;
    else if (Scope == sasSelected)
      SelectedParagraphRange(FirstPara, LastPara);
    for (int32_t K = std::max(FirstPara, 0); K <= LastPara; ++K) {
      TaeParagraphAttributes& P = FTextData->Paragraphs(K)->ParagraphAttributes();
      std::unique_ptr<TaeParagraphAttributes> Before = Logging ? P.Clone() : nullptr;
      ApplyParaHi(P, Attribute, Value, RetainOutlineModeAttributes);
      if (Logging) LogParagraphAttributes(std::move(Before), P, K, false);
    }
    ApplyParaHi(*FCaretParaAttributes, Attribute, Value, RetainOutlineModeAttributes);
    LogCaret(true);
  } catch (...) {
    // The sequence must be closed on failure as well; otherwise later, unrelated changes would be
    // added to it. The exception then goes on to the caller.
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
  // Text that has not been laid out yet needs no refresh here, and the caret update is skipped
  // with it.
  if (!FTextFormatter || !FTextFormatter->Formatted()) return;
  // Exactly one of three refreshes runs: one that restores the selection, one that restores the
  // caret, or a plain reformat with a change notice when there is neither.
  if (SelectionExists()) {
    ReformatKeepSelection(false);
  } else if (CaretValid()) {
    ReformatKeepCaret(false);
  } else {
    DoReformatExt(false);
    DoTextChange();
  }
  UpdateCaretDims();
}

// ---------------------------------------------------------------------------
// The setter family
// ---------------------------------------------------------------------------

void TaeInputManager::SetTextAttributeInRange(TaeAttributeVar Attribute, const Variant* Value, int32_t Start,
                                              int32_t Count) {
  for (const TaeTextDataRunDetail& D : FTextData->DetailedModificationRunArray(Start, Count)) {
    TaeTextAttributes& A = *D.RunAttribPtr->Attributes;
    // Copies are made only while a sequence is open and logging is possible. Otherwise Before
    // stays null, which LogTextAttributes takes as nothing to record.
    std::unique_ptr<TaeTextAttributes> Before = FLoggingUndoAction > 0 && CanLogUndo() ? A.Clone() : nullptr;
    ApplyTextValue(A, Attribute, Value, *FDPIHelper);
    LogTextAttributes(std::move(Before), D);
  }
}

// Works on paragraphs First to Last, both included. The empty range 0 to -1 from
// SelectedParagraphRange passes through without effect, but Last must lie below the paragraph
// count because it is not checked here.
void TaeInputManager::SetParagraphAttributeInRange(TaeAttributeVar Attribute, const Variant* Value, int32_t First,
                                                   int32_t Last) {
  for (int32_t K = std::max(First, 0); K <= Last; ++K) {
    TaeParagraphAttributes& P = FTextData->Paragraphs(K)->ParagraphAttributes();
    std::unique_ptr<TaeParagraphAttributes> Before = FLoggingUndoAction > 0 && CanLogUndo() ? P.Clone() : nullptr;
    ApplyParaValue(P, Attribute, Value);
    LogParagraphAttributes(std::move(Before), P, K, false);
  }
}

namespace {

// Runs F between a sequence's open and close, closing it also when F raises.
template <typename F>
void InSequence(TaeInputManager& M, F&& Body) {
  // The caller has already opened the sequence; this function only closes it, once on either path.
  // The normal close stands outside the try block, so an exception from that call does not lead to
  // a second one.
  try {
    Body();
  } catch (...) {
    M.EndUndoSeq();
    throw;
  }
  M.EndUndoSeq();
}

}  // namespace

// Sets one text attribute on the caret and, if there is a selection, on the selected text. With a
// bare caret just the caret's attributes change and the text stays as it is, whereas
// SetAttributeHi also reaches a line break at the caret.
void TaeInputManager::SetTextAttributeLow(TaeAttributeVar Attribute, const Variant& Value) {
  // Refused before the sequence is opened, so an adjustment that is not possible leaves no trace
  // in the undo list.
  if (Attribute == avFontSizeAdjust && !CanFontSizeAdjust(sasSelected, float(Value.AsInteger()))) return;
  BeginAttributeUndoSeq(Attribute);
  InSequence(*this, [&] {
    LogCaret(true);
    ApplyTextValue(*FCaretTextAttributes, Attribute, &Value, *FDPIHelper);
    int32_t First = 0, Last = 0;
    bool Reversed = false;
    if (SelectionExists() && FTextData &&
        FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed)) {
      // The order matters: a format step, the run changes with their own steps, merging, the new
      // layout, then the closing format step. The run steps must lie between the two format steps
      // for undo and redo to finish with a layout.
      LogAttributeFormat();
      SetTextAttributeInRange(Attribute, &Value, First, Last - First + 1);
      FTextData->CombineIdenticalAttribRuns();
      ReformatKeepSelection(false);
      LogAttributeFormat();
    }
    LogCaret(true);
  });
}

// Same course as SetTextAttributeLow, but the null value makes ApplyTextValue choose the default.
// There is no amount to check, so nothing is refused beforehand.
void TaeInputManager::SetTextAttributeDefaultLow(TaeAttributeVar Attribute) {
  BeginAttributeUndoSeq(Attribute);
  InSequence(*this, [&] {
    LogCaret(true);
    ApplyTextValue(*FCaretTextAttributes, Attribute, nullptr, *FDPIHelper);
    int32_t First = 0, Last = 0;
    bool Reversed = false;
    if (SelectionExists() && FTextData &&
        FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed)) {
      LogAttributeFormat();
      SetTextAttributeInRange(Attribute, nullptr, First, Last - First + 1);
      // Resetting often makes neighbouring runs equal: a bold word in plain text matches its
      // surroundings again, and the three runs can become one.
      FTextData->CombineIdenticalAttribRuns();
      ReformatKeepSelection(false);
      LogAttributeFormat();
    }
    LogCaret(true);
  });
}

// Sets one paragraph attribute on the caret and on each paragraph that the selection touches, or
// on the caret's paragraph when nothing is selected.
void TaeInputManager::SetParaAttributeLow(TaeAttributeVar Attribute, const Variant& Value) {
  // An impossible level change is turned down before anything is logged. ApplyParaValue would
  // otherwise clamp the level at -1 and let the command pass as a change.
  if (Attribute == avParaListLevelAdjust && !CanListLevelAdjust(sasSelected, Value.AsInteger())) return;
  BeginAttributeUndoSeq(Attribute);
  InSequence(*this, [&] {
    LogCaret(true);
    ApplyParaValue(*FCaretParaAttributes, Attribute, &Value);
    // The paragraphs need a valid caret even when there is a selection; without one, the command
    // ends after changing the caret's own attributes.
    if (CaretValid() && FTextData) {
      // Read before the paragraphs change, so the refresh below is chosen by the state in which
      // the command started.
      const bool Selecting = SelectionExists();
      int32_t First = 0, Last = -1;
      SelectedParagraphRange(First, Last);
      SetParagraphAttributeInRange(Attribute, &Value, First, Last);
      if (Selecting)
        ReformatKeepSelection(false);
      else
        ReformatKeepCaret(false);
    }
    LogCaret(true);
  });
}

// The reset form of SetParaAttributeLow: the null value makes ApplyParaValue select the default
// for the caret and the paragraphs in range.
void TaeInputManager::SetParaAttributeDefaultLow(TaeAttributeVar Attribute) {
  BeginAttributeUndoSeq(Attribute);
  InSequence(*this, [&] {
    LogCaret(true);
    ApplyParaValue(*FCaretParaAttributes, Attribute, nullptr);
    if (CaretValid() && FTextData) {
      const bool Selecting = SelectionExists();
      int32_t First = 0, Last = -1;
      SelectedParagraphRange(First, Last);
      SetParagraphAttributeInRange(Attribute, nullptr, First, Last);
      if (Selecting)
        ReformatKeepSelection(false);
      else
        ReformatKeepCaret(false);
    }
    LogCaret(true);
  });
}

// Text comes before paragraphs, and each call opens and closes a sequence of its own. The two
// flags are independent; with both false nothing happens.
void TaeInputManager::SetTemplateStyleNo(int32_t TemplateStyleNo, bool ParagraphAttribute, bool TextAttribute) {
  if (TextAttribute) SetTextAttributeLow(avTemplateStyle, Variant(TemplateStyleNo));
  if (ParagraphAttribute) SetParaAttributeLow(avTemplateStyle, Variant(TemplateStyleNo));
}

// ---------------------------------------------------------------------------
// Resets and document defaults
// ---------------------------------------------------------------------------

void TaeInputManager::SetAllParagraphAttributesToDefaults(bool RetainOutlineModeAttributes) {
  // Returns before a sequence is opened or an event fired, so an empty document gets neither an
  // undo entry nor a change notice.
  if (!FTextData || FTextData->ParagraphCount() == 0) return;
  const bool Logging = BeginUndoSeq(false, u"im-attribute", u"Paragraph Properties");
  InSequence(*this, [&] {
    for (int32_t K = 0; K < FTextData->ParagraphCount(); ++K) {
      TaeParagraphAttributes& P = FTextData->Paragraphs(K)->ParagraphAttributes();
      std::unique_ptr<TaeParagraphAttributes> Before = Logging ? P.Clone() : nullptr;
      // Covers all paragraphs regardless of the selection. The second argument is false, so list
      // styles are reset too; only the outline attributes can be retained, by the caller's choice.
      P.SetAllDefaults(RetainOutlineModeAttributes, false);
      if (Logging) LogParagraphAttributes(std::move(Before), P, K, false);
    }
  });
  // The notices go out after the sequence is closed, so handlers do not run inside it.
  DoTextChange();
  DoCaretMove(false);
}

// Replaces the document's default attributes for one template style. No undo sequence is opened
// and no step is logged by this method, unlike the attribute commands above.
void TaeInputManager::SetDefaultAttributes(const TaeTextAttributes& SourceTextAttributes,
                                           const TaeParagraphAttributes& SourceParagraphAttributes,
                                           int32_t TemplateStyle) {
  if (!FTextData) return;
  // Both sets of defaults are in place before the single reformat, so the layout is not built once
  // with mixed old and new defaults.
  FTextData->SetDefaultParaAttributes(SourceParagraphAttributes, TemplateStyle, nullptr);
  FTextData->SetDefaultTextAttributes(SourceTextAttributes, TemplateStyle, nullptr);
  if (SelectionExists()) {
    ReformatKeepSelection(false);
  } else if (CaretValid()) {
    ReformatKeepCaret(false);
  } else if (FTextFormatter && FTextFormatter->Formatted()) {
    CheckParagraph(false);
    DoTextChange();
  }
  // Done last, once the refresh above has restored the selection or caret.
  UpdateCaretAttributes(false);
}

// Text-only form of SetDefaultAttributes; paragraph defaults stay as they are. It logs no undo
// step either.
void TaeInputManager::SetDefaultTextAttributes(const TaeTextAttributes& SourceAttributes, int32_t TemplateStyle) {
  if (!FTextData) return;
  FTextData->SetDefaultTextAttributes(SourceAttributes, TemplateStyle, nullptr);
  if (SelectionExists()) {
    ReformatKeepSelection(false);
  } else if (CaretValid()) {
    ReformatKeepCaret(false);
  } else {
    CheckParagraph(false);
    DoTextChange();
  }
  UpdateCaretAttributes(false);
}

// The caller owns the list. Without text data it gets an empty list and not null, so no null check
// is needed for that case.
std::unique_ptr<TkvInt32List> TaeInputManager::GetAttributesDefaultTemplateList() {
  if (!FTextData) return std::make_unique<TkvInt32List>();
  return FTextData->GetAttributesDefaultTemplateList();
}

// ---------------------------------------------------------------------------
// Reformatting and selection summaries
// ---------------------------------------------------------------------------

void TaeInputManager::ReformatKeepCaret(bool Quiet) {
  TaeSavedSelectionPos Pos;
  // The position has to be saved before CheckParagraph renews the layout and loaded after it,
  // because a selection point refers to a formatted item.
  SaveSelectionPos(Pos);
  // Clearing the flag makes the saved position load as a plain caret, which is the one difference
  // from ReformatKeepSelection.
  Pos.Selecting = false;
  CheckParagraph(false);
  if (Pos.Valid) LoadSelectionPos(Pos);
  if (!Quiet) DoTextChange();
  DoCaretMove(true);
  if (!Quiet) DoSelChange();
}

// Same steps as ReformatKeepCaret, with the saved selection flag left alone so that the selection
// comes back too. If the saved position is not valid, the layout is renewed and nothing is
// restored.
void TaeInputManager::ReformatKeepSelection(bool Quiet) {
  TaeSavedSelectionPos Pos;
  SaveSelectionPos(Pos);
  CheckParagraph(false);
  if (Pos.Valid) LoadSelectionPos(Pos);
  if (!Quiet) DoTextChange();
  DoCaretMove(true);
  if (!Quiet) DoSelChange();
}

// Feeds the attributes of the chosen range into the two summary objects, one item after another.
// The caller supplies these objects; they are left untouched when there is no formatter, no
// formatted item, or no valid caret for a scope other than sasAll.
void TaeInputManager::UpdateSelectionAttributes(TaeSetAttributesScope Scope, TaeTextAttributes& SelTextAttribs,
                                                TaeParagraphAttributes& SelParaAttribs) {
  if (!FTextFormatter) return;
  // The summary is read from formatted items, so a missing layout is made first.
  if (!FTextFormatter->Formatted()) CheckParagraph(false);
  const TaeFormattedItemWinList& Items = FTextFormatter->FormattedEditItems();
  if (Items.empty()) return;
  Ref<IaeFormattedItem> First, Last;
  if (Scope == sasAll) {
    First = Items.front();
    Last = Items.back();
  } else {
    if (!CaretValid()) return;
    if (!SelectionExists()) {
      // Nothing is selected, so the summary comes from the caret's attributes, which may hold a
      // style set by a command that did not change any text.
      FCaretTextAttributes->UpdateSelectionAttributes(SelTextAttribs);
      FCaretParaAttributes->UpdateSelectionAttributes(SelParaAttribs);
      return;
    }
    GetSelectedItemRange(First, Last);
  }
  // Ends after Last has been handled, so both ends count; a null First skips the loop. An item may
  // lack text attributes or a paragraph, so each is tested by itself. A paragraph spread over
  // several items is fed in once per item.
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    if (TaeTextAttributes* A = Item->GetAttributes()) A->UpdateSelectionAttributes(SelTextAttribs);
    if (const TaeRawParagraph* P = ParagraphOfItem(Item))
      P->ParagraphAttributes().UpdateSelectionAttributes(SelParaAttribs);
    if (Item == Last) break;
  }
}

// Collects the template style numbers used in the range, each once and sorted. The caller owns the
// list, which is empty when there is no formatter, no formatted item or no valid caret to go by.
std::unique_ptr<TkvInt32List> TaeInputManager::CreateSelectedTextStyleList(TaeSetAttributesScope Scope) {
  auto List = std::make_unique<TkvInt32List>();
  if (!FTextFormatter) return List;
  if (!FTextFormatter->Formatted()) CheckParagraph(false);
  const TaeFormattedItemWinList& Items = FTextFormatter->FormattedEditItems();
  if (Items.empty()) return List;
  auto AddOnce = [&List](int32_t Style) {
    // Looks a number up before adding it. The cast applies to the search and the insertion alike,
    // so a negative style such as -1 is passed as 4294967295 both times and still found.
    if (List->IndexOf(uint32_t(Style)) < 0) List->Add(uint32_t(Style));
  };
  Ref<IaeFormattedItem> First, Last;
  if (Scope == sasAll) {
    First = Items.front();
    Last = Items.back();
  } else {
    if (!CaretValid()) return List;
    if (!SelectionExists()) {
      // With a bare caret the list holds one entry, the caret's own style, and needs no sorting.
      AddOnce(FCaretTextAttributes->TemplateStyle());
      return List;
    }
    GetSelectedItemRange(First, Last);
  }
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    if (TaeTextAttributes* A = Item->GetAttributes()) AddOnce(A->TemplateStyle());
    if (Item == Last) break;
  }
  // Items arrive in text order; sorting makes the result independent of where the styles occur.
  List->Sort();
  return List;
}
