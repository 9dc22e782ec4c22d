/*
 * Fills the style properties of a three-level chain of slides and their elements with random data,
 * then checks that reading them neither throws nor changes them. The writer picks from small
 * tables of section and key names, and the reading loops walk the same tables, so what was written
 * is also asked for. Property sets are turned to text before and after the reads, and the two
 * lists of texts must match. The seed alone drives the generator, and the trace shows it when a
 * check fails.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "ModelTestSupport.h"

namespace {

using lmrtest::AddSlide;

// Section and key are drawn independently, 10 x 15 = 150 pairs, so a key often lands in a section
// where no reader expects it.
const char16_t* const Sections[] = {u"Element",      u"Overrides",      u"SlideAdvance",   u"TransitionIn",
                                    u"Text_Style_0", u"Text_Style_101", u"Text_Style_400", u"Text_Format",
                                    u"Border",       u"Text_Layout"};
const char16_t* const Keys[] = {u"Hidden",      u"Opacity", u"Static",      u"ConstrainDims", u"Looping",
                                u"AlwaysReset", u"UID",     u"Value-Angle", u"$revision$",    u"@changed",
                                u"mofText",     u"mofDims", u"Size",        u"Font_Size",     u"Capitalize_Proper"};

// A random value of a random type: ordinals far outside their enumerations, numbers that do
// not fit the readers' types, long and numeric-looking texts.
void PutRandom(std::mt19937& Rng, TkvPropertySet& Set) {
  const String Section = Sections[Rng() % std::size(Sections)];
  const String Key = Keys[Rng() % std::size(Keys)];
  if (Rng() % 25 == 0) {  // a plain value where a section belongs
    // The removal drops the section with the keys it held, so later reads of them meet a string
    // instead of a set.
    Set.Remove(Section);
    Set.Field(Section, true, dtStr)->SetAsVariant(Variant(u"not a section"));
    return;
  }
  // An earlier call may have left a string here. It has to go before the section can be created as
  // a property set that takes keys.
  TkvPropertyValue* S = Set.Field(Section);
  if (S && S->FieldType() != dtPropSet) Set.Remove(Section);
  TkvPropertySet* Target = Set.Field(Section, true, dtPropSet)->GetPropSet();
  // Without this, a key written before could keep its old type when the next line asks for another
  // one.
  Target->Remove(Key);
  switch (Rng() % 6) {
    case 0: Target->Field(Key, true, dtInt)->SetAsVariant(Variant(static_cast<int32_t>(Rng()))); break;
    case 1:
      Target->Field(Key, true, dtInt64)->SetAsVariant(Variant(static_cast<int64_t>((uint64_t(Rng()) << 32) | Rng())));
      break;
    case 2:
      // The large factor mostly overflows: 1e300 times any draw above about 1.8e8 is infinity. The
      // small one gives tiny negative numbers.
      Target->Field(Key, true, dtNumeric)->SetAsVariant(Variant((Rng() % 2 ? 1e300 : -1e-300) * double(Rng())));
      break;
    case 3: {
      // Between 0 and 2999 copies of one capital letter, so the text may be empty.
      String Text(Rng() % 3000, char16_t(u'A' + Rng() % 26));
      if (Rng() % 3 == 0) Text = u"12.5e3";
      Target->Field(Key, true, dtStr)->SetAsVariant(Variant(Text));
      break;
    }
    case 4: Target->Field(Key, true, dtBoolean)->SetAsVariant(Variant(Rng() % 2 == 0)); break;
    default: Target->Field(Key, true, dtByte)->SetAsVariant(Variant(static_cast<uint8_t>(Rng()))); break;
  }
}

String Dump(const TkvPropertySet& Set) {
  TStringList L;
  Set.WriteToStringList(L, 0);
  return L.Text();
}

TEST(RandomStyleSets, EveryGetterAndBothRulesReadWithoutEscapeAndKeepTheValues) {
  for (uint32_t Seed = 1; Seed <= 150; ++Seed) {
    SCOPED_TRACE(Seed);
    std::mt19937 Rng(Seed);
    TkvPresentation P(nullptr, static_cast<TkvPresentationType>(Rng() % 20));
    auto* Global = new TkvPresentation(P.Themes(), ptTheme);
    Global->SetUID(u"GLOBAL");
    TkvSlide* GMaster = AddSlide(Global, u"MASTER");
    TkvSlide* M = AddSlide(&P, u"M");
    TkvSlide* S = AddSlide(&P, u"S");
    GMaster->AddChildSlide(M);
    M->AddChildSlide(S);
    std::vector<TkvSlideElement*> Elements;
    // Master slides come before their children, so a master element can already exist when
    // FindMasterElement looks for it; null leaves the element without one.
    for (TkvSlide* Sl : {GMaster, M, S})
      for (const char16_t* UID : {u"TITLE", u"CONTENT_SCRIPTURE", u"FOLDBACK_TARGET", u"PHOTO"}) {
        TkvSlideElement* E = Sl->CreateElement(etText, -1);
        E->SetUID(UID);
        E->SetElementStyleType(static_cast<TkvSlideElementStyleType>(Rng() % 30));
        if (TkvSlideElement* Master = E->FindMasterElement()) E->SetMasterElement(Master);
        Elements.push_back(E);
      }
    // 60 writes spread over 12 elements give about five each, while M and S share the other 60.
    for (int I = 0; I < 60; ++I) {
      PutRandom(Rng, *Elements[Rng() % Elements.size()]->StyleProperties());
      PutRandom(Rng, *(Rng() % 2 ? M : S)->StyleProperties());
    }
    // Taken after the last write and before the first read, so any difference later comes from the
    // reads.
    std::vector<String> Before;
    for (TkvSlideElement* E : Elements) Before.push_back(Dump(*E->StyleProperties()));
    for (TkvSlide* Sl : {M, S}) Before.push_back(Dump(*Sl->StyleProperties()));

    for (TkvSlideElement* E : Elements) {
      EXPECT_NO_THROW({
        (void)E->Hidden();
        (void)E->Opacity();
        (void)E->StaticElement();
        (void)E->ConstrainDims();
        (void)E->MasterOverrides();
        (void)E->ResolvedMasterOverrides();
        (void)E->IsFromTheme();
        (void)E->TextStyleForLevel(static_cast<int32_t>(Rng() % 10));
        for (const char16_t* Section : Sections)
          for (const char16_t* Key : Keys) {
            (void)E->GetStylePropertyValue(Section, Key);
            (void)E->GetStylePropertySetLevel(Section);
          }
      });
    }
    for (TkvSlide* Sl : {M, S}) {
      EXPECT_NO_THROW({
        (void)Sl->Looping();
        (void)Sl->AlwaysStartFromBeginning();
        (void)Sl->LayoutFlag();
        for (const char16_t* Section : Sections)
          for (const char16_t* Key : Keys) {
            (void)Sl->GetStylePropertyValue(Section, Key);
            (void)Sl->GetStylePropertySetLevel(Section);
          }
      });
    }
    // A revision always reads as a number of at least 1.
    for (TkvSlideElement* E : Elements)
      EXPECT_GE(RevisionFromVariant(E->GetStylePropertyValue(u"Border", u"$revision$")), 1);
    // Same order as Before, elements first and then M and S, because the vectors are compared by
    // position. A getter that added a missing section or converted a stored value would show here.
    std::vector<String> After;
    for (TkvSlideElement* E : Elements) After.push_back(Dump(*E->StyleProperties()));
    for (TkvSlide* Sl : {M, S}) After.push_back(Dump(*Sl->StyleProperties()));
    EXPECT_EQ(Before, After);
  }
}

}  // namespace
