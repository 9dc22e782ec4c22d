// Scripture passages into presentations: the scripture list's selection gathered into
// passages, flowed for the scripture element and made into slides, or into one element.
#include "LM.PresentationsLoader.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditTextData.h"
#include "KV.DPIHelper.h"
#include "KV.DataSet.h"
#include "KV.Utils.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ScriptureFlow.h"
#include "LM.ScriptureSelectorBase.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

// Checked after a whole passage, so a passage is not cut in two: with 170 verses gathered, a
// passage of 20 is still taken in full and gathering ends at 190. Exactly 176 does not stop it.
constexpr int32_t cMaxGatheredVerses = 176;
// Set on the content element of each scripture slide, and used to find that element again on the
// temporary slide. New elements on ordinary slides take it as the base for a numbered uid.
const String cScriptureUID = u"CONTENT_SCRIPTURE";

// The copy is created in P's own theme list, so the new presentation does not depend on Src
// afterwards.
TkvPresentation* AddThemeCopy(TkvPresentation* P, TkvPresentation* Src) {
  TkvPresentation* Copy = P->Themes()->CreatePresentation(Src->PresentationType());
  Copy->Assign(Src, true, false);
  return Copy;
}

// A copy of Text as the element's own text: a new text resource, the text marked as overriding
// the master's.
void SetElementText(TkvPresentation* P, TkvSlideElement* E, const TaeTextData& Text) {
  // A new uid on each call keeps two elements from sharing one text resource.
  TkvShowResource* R = P->CreateResource(rtText, NewGUIDString());
  if (auto* T = dynamic_cast<TkvTextResource*>(R)) T->SetTextFromTextData(Text);
  E->AddMasterOverride(mofText, false);
  E->ForegroundPainter()->SetResource(R);
}

// The content element of a scripture slide: the whole slide, its range id, and its text when
// Text is given.
TkvSlideElement* AddContentElement(TkvSlide* S, int64_t RangeID, const TaeTextData* Text) {
  // Passing no Text leaves the element without a text of its own, which is enough for measuring
  // styles and box.
  TkvSlideElement* E = S->CreateElement(etText, -1);
  TkvUpdateBatch Batch(E);
  E->SetUID(cScriptureUID);
  E->SetElementStyleType(estScripture);
  // Records which flowed range the slide shows; the temporary slide used for measuring passes 0.
  E->SetStylePropertyValue(u"Element", u"ScriptureRangeID", dtInt64, Variant(int64_t(RangeID)));
  E->SetPositionLow(0, 0, 1, 1);
  if (Text) SetElementText(S->Presentation(), E, *Text);
  return E;
}

// What the flow takes from the element and the theme.
struct TFlowInputs {
  // The attribute objects are owned here and handed to the flow as raw pointers, so this struct
  // has to live until FlowFor returns.
  std::unique_ptr<TaeTextAttributes> RefText, ScriptureText, VerseNoText;
  std::unique_ptr<TaeParagraphAttributes> RefPara, ScripturePara, VerseNoPara;
  int32_t MaxFontPt = 0;
  // ReadFlowInputs does not set this. Each caller chooses it afterwards, because a lower limit can
  // depend on MaxFontPt.
  int32_t MinFontPt = 0;
  TkvFormatElementTargetDims TargetDims;
  // These initial values stay in force when there is no theme to read settings from.
  bool ShowVerseNumbers = false, VersePerSlide = false, ShowEntireReference = true, ShowReference = false;
  TkvScriptureReferenceLocation ReferenceLocation = srfBeforeSlide;
  bool ShowCompletePassage = false, AllowReflow = false;
};

int32_t PercentToPointRounded(TkvPresentation* P, const Variant& Percent) {
  const double Value = VarIsNumeric(Percent) ? Percent.AsDouble() : 0.0;
  return int32_t(std::lround(P->DPIHelper()->PercentToPoint(Value)));
}

// The element's three template style pairs, its default text style's size as the largest
// size, its box without margins, and the seven settings of Theme's "Scripture_Attributes".
void ReadFlowInputs(TkvPresentation* P, TkvSlideElement* E, TkvPresentation* Theme, TFlowInputs& In) {
  // Style 202 supplies the reference, 201 the passage and 203 the verse number. The element has to
  // be connected to its theme before this runs, which is why both callers call FixThemeConnection
  // first.
  E->GetTextStyleDefaults(202, In.RefText, In.RefPara, 0);
  E->GetTextStyleDefaults(201, In.ScriptureText, In.ScripturePara, 0);
  E->GetTextStyleDefaults(203, In.VerseNoText, In.VerseNoPara, 0);
  // The style's name is built from its number: a default text style of 201 reads Font_Size from
  // Text_Style_201.
  In.MaxFontPt = PercentToPointRounded(
      P, E->GetStylePropertyValue(Format(u"Text_Style_%d", {E->DefaultTextStyle()}), u"Font_Size"));
  In.TargetDims = TkvTextResource::GetFormatTargetDimsNoMargins(E);
  if (!Theme) return;
  auto Setting = [Theme](const String& Key) {
    return Theme->GetGlobalStylePropertyValue(u"P", u"Scripture_Attributes", Key);
  };
  In.ShowVerseNumbers = AsBool(Setting(u"Verse_Numbers"));
  In.VersePerSlide = AsBool(Setting(u"One_Verse_Per_Slide"));
  // The stored setting has the opposite sense: switching on abbreviated book names switches the
  // full reference off.
  In.ShowEntireReference = !AsBool(Setting(u"Abbr_Book_Names"));
  In.ShowReference = AsBool(Setting(u"Show_Reference"));
  // The clamp keeps the cast within the three values 0 to 2; a stored 7 is taken as 2.
  In.ReferenceLocation = TkvScriptureReferenceLocation(std::clamp(AsInt(Setting(u"Reference_Location")), 0, 2));
  In.ShowCompletePassage = AsBool(Setting(u"Show_Complete_Passage"));
  In.AllowReflow = AsBool(Setting(u"Enable_Scripture_Flow"));
}

std::unique_ptr<TkvFlowedScriptureTextList> FlowFor(const Ref<IkvDPIHelper>& DPIHelper, TkvScriptureGroupList& Groups,
                                                    TkvSlideElement* E, const TFlowInputs& In) {
  return TkvFlowedScriptureTextList::NewFlowedScriptureTextList(
      DPIHelper, Groups, In.RefText.get(), In.RefPara.get(), In.ScriptureText.get(), In.ScripturePara.get(),
      In.VerseNoText.get(), In.MaxFontPt, In.MinFontPt, E, In.TargetDims, In.ShowVerseNumbers, In.VersePerSlide,
      In.ShowEntireReference, In.ShowReference, In.ReferenceLocation, In.ShowCompletePassage, In.AllowReflow);
}

}  // namespace

std::unique_ptr<TkvScriptureGroupList> TkvPresentationsLoader::GatherScriptureGroups(
    TkvScriptureSelectorBase& ScriptureSelector) {
  auto Groups = std::make_unique<TkvScriptureGroupList>();
  const int32_t Count = ScriptureSelector.ScriptureRowCount();
  int32_t Verses = 0;
  int32_t I = 1;
  while (I <= Count) {
    if (!ScriptureSelector.ScriptureRowSelected(I)) {
      ++I;
      continue;
    }
    int32_t SelStart = I, SelCount = 1;
    const TkvBibleIDRec Rec = ScriptureSelector.GetBibleIDRecFromIndex(I, SelStart, SelCount);
    const String Abbrev = ScriptureSelector.ScriptureTranslationAbbrevName(Rec.Translation);
    // A row whose translation has no abbreviation is passed over singly, so later rows of the
    // selection still get their turn.
    if (Abbrev.empty()) {
      ++I;
      continue;
    }
    auto Group = std::make_unique<TkvScriptureGroup>();
    Group->Translation = Abbrev;
    Group->BookName = ScriptureSelector.ScriptureBookName(Rec, false);
    Group->AbbrevName = ScriptureSelector.ScriptureBookName(Rec, true);
    Group->ChapterNo = Rec.ChapterNo;
    Group->VerseNo = Rec.VerseNo;
    // A ThruVerse of 0 in the record marks a single verse. The group stores the last verse
    // explicitly, while BibleIDRec keeps the 0 that the title is later built from.
    Group->ThruVerse = Rec.ThruVerse != 0 ? Rec.ThruVerse : Rec.VerseNo;
    Group->BibleIDRec = Rec;
    // A run whose last verse lies before its first (a damaged record) still moves on one row.
    const int32_t RunRows = std::max(Group->ThruVerse - Group->VerseNo + 1, 1);
    for (int32_t K = 0; K < RunRows; ++K) {
      int32_t Start = I, Rows = 1;
      Group->Scripture->Add(
          ScriptureSelector.ScriptureVerseText(ScriptureSelector.GetBibleIDRecFromIndex(I, Start, Rows)));
      ++I;
      ++Verses;
    }
    // The raw pointer passes to the list, which holds the group from here on.
    Groups->Add(Group.release());
    if (Verses > cMaxGatheredVerses) break;
  }
  return Groups;
}

TkvPresentation* TkvPresentationsLoader::ScriptureToPresentation(TkvPresentationList* PresentationList,
                                                                 TkvScriptureSelectorBase& ScriptureSelector,
                                                                 TkvPresentation* GlobalTheme,
                                                                 TkvPresentation* DefaultTheme, const TRect& OutputSize,
                                                                 const TRect& TargetSize) {
  // The static entry needs an instance only for the length of the call; nothing is kept in it.
  TkvPresentationsLoader Loader;
  return Loader.ScriptureToPresentationLow(PresentationList, ScriptureSelector, GlobalTheme, DefaultTheme, OutputSize,
                                           TargetSize);
}

TkvPresentation* TkvPresentationsLoader::ScriptureToPresentationLow(TkvPresentationList* PresentationList,
                                                                    TkvScriptureSelectorBase& ScriptureSelector,
                                                                    TkvPresentation* GlobalTheme,
                                                                    TkvPresentation* DefaultTheme,
                                                                    const TRect& OutputSize, const TRect& TargetSize) {
  assert(GlobalTheme && "a scripture presentation needs the global theme");
  // Covers the whole build, including creating the presentation in the list.
  TkvShowControllerBracket Bracket(PresentationList);
  // A free-standing presentation is the caller's once it is built; freed here on failure.
  std::unique_ptr<TkvPresentation> Own;
  TkvPresentation* P = nullptr;
  if (PresentationList) {
    // Here the list creates the presentation, so Own stays empty and nothing is freed by this
    // function on failure.
    P = PresentationList->CreatePresentation(ptScripture);
  } else {
    Own = std::make_unique<TkvPresentation>(nullptr, ptScripture);
    P = Own.get();
    // The sizes are applied only to a free-standing presentation; one made by a list does not use
    // the two size arguments.
    P->SetOutputSize(OutputSize);
    P->SetTargetSize(TargetSize);
  }
  {
    loaderscopes::TLoadScope Load(P);
    TkvPresentation* Global = AddThemeCopy(P, GlobalTheme);
    TkvPresentation* SlideTheme = nullptr;
    // Without a default theme SlideTheme stays null, the slides are created with no theme set, and
    // the connection is fixed once at the end instead.
    if (DefaultTheme) {
      SlideTheme = AddThemeCopy(P, DefaultTheme);
      SlideTheme->FixThemeConnection(true);
    }

    std::unique_ptr<TkvScriptureGroupList> Groups = GatherScriptureGroups(ScriptureSelector);
    // An empty selection still returns a presentation, with its theme copies but no title and no
    // slides.
    if (Groups->Count() > 0) {
      String Title;
      for (int32_t G = 0; G < Groups->Count(); ++G) {
        const TkvScriptureGroup& Group = *Groups->GetItem(G);
        if (G > 0) Title += u", ";
        // Tests the record's ThruVerse and not the group's, which is filled even for one verse. A
        // range reads "John 3:16-18 (ABC)" and a single verse "John 3:16 (ABC)"; several passages
        // are joined by commas.
        Title += Group.BibleIDRec.ThruVerse != 0
                     ? Format(u"%s %d:%d-%d (%s)", {Group.BookName, Group.ChapterNo, Group.VerseNo,
                                                    int32_t(Group.BibleIDRec.ThruVerse), Group.Translation})
                     : Format(u"%s %d:%d (%s)", {Group.BookName, Group.ChapterNo, Group.VerseNo, Group.Translation});
      }
      P->SetTitle(Title);

      // Measured on a temporary slide, which lives until the flow has run.
      std::unique_ptr<TkvFlowedScriptureTextList> Flowed;
      {
        TkvSlide* Temp = P->CreateSlide();
        {
          // The inner block ends this batch before the slide is deleted; otherwise EndUpdate would
          // run on a freed object.
          TkvUpdateBatch Batch(Temp);
          Temp->SetTheme(SlideTheme);
          Temp->SetThemeSlideUID(String());
          AddContentElement(Temp, 0, nullptr);
          // Connects the new element to the theme, so that the styles read next are the ones the
          // real slides will have.
          P->FixThemeConnection(false);
          TkvSlideElement* E = Temp->FindElementByUID(cScriptureUID);
          TFlowInputs In;
          ReadFlowInputs(P, E, Global, In);
          // The minimum is capped by the maximum: a limit of 20 points with a style size of 18
          // gives 18, so the range handed to the flow is not reversed.
          In.MinFontPt = std::min(PercentToPointRounded(P, Global->GetGlobalStylePropertyValue(u"P", u"Text_Attributes",
                                                                                               u"Minimum_Size_Limit")),
                                  In.MaxFontPt);
          Flowed = FlowFor(P->DPIHelper(), *Groups, E, In);
        }
        delete Temp;
      }

      // Each flowed item becomes one slide. Theme and empty theme slide uid are set as on the
      // temporary slide, so that the text is shown under the conditions it was measured in.
      for (int32_t K = 0; K < Flowed->Count(); ++K) {
        const TkvFlowedScriptureTextItem& Item = *Flowed->GetItem(K);
        TkvSlide* S = P->CreateSlide();
        TkvUpdateBatch Batch(S);
        S->SetTheme(SlideTheme);
        S->SetThemeSlideUID(String());
        S->SetTitle(Item.Reference);
        AddContentElement(S, Item.RangeID, Item.TextData.get());
      }
      if (!SlideTheme) P->FixThemeConnection(true);
    }
  }
  // The load scope has closed by now and nothing can fail any more, so a free-standing
  // presentation passes to the caller. For one made by the list this does nothing.
  Own.release();
  return P;
}

TkvSlideElement* TkvPresentationsLoader::ScriptureToElementLow(TkvSlide* Slide,
                                                               TkvScriptureSelectorBase& ScriptureSelector,
                                                               TkvSlideElement* Element) {
  TkvPresentation* P = Slide->Presentation();
  TkvShowControllerBase* Controller = P ? P->ShowController() : nullptr;
  TkvShowControllerBracket Bracket(Controller);
  loaderscopes::TLoadScope Load(P);
  std::unique_ptr<TkvScriptureGroupList> Groups = GatherScriptureGroups(ScriptureSelector);
  // With nothing selected the slide is left untouched, and the caller gets back what it passed,
  // which may be null.
  if (Groups->Count() == 0) return Element;

  TkvSlideElement* E = Element;
  TkvUpdateBatch SlideBatch(Slide);
  const bool IsNew = E == nullptr;
  if (IsNew) {
    E = Slide->CreateElement(etText, -1);
    // Elements of a theme keep the uid they were created with; on other slides NextUID provides
    // one based on the scripture uid.
    if (!P->IsTheme()) E->SetUID(Slide->NextUID(cScriptureUID));
  }
  // Opened only now because E may have just been created. It closes before the slide's batch, as
  // scopes end in reverse order.
  TkvUpdateBatch ElementBatch(E);
  if (IsNew) {
    E->SetElementStyleType(estScripture);
    E->SetPositionLow(0, 0, 1, 1);
  }
  P->FixThemeConnection(false);
  TkvPresentation* Global = P->GlobalTheme();
  TFlowInputs In;
  ReadFlowInputs(P, E, Global, In);
  // Replaces the lower limit that the other path takes from the theme. Together with the two
  // settings below, this adapts the flow to a single element, since there are no further slides to
  // continue on.
  In.MinFontPt = -1;
  In.VersePerSlide = false;
  In.AllowReflow = false;
  // The controller's scaling; a slide of a presentation without one (which callers do not
  // pass) is measured with its presentation's.
  const Ref<IkvDPIHelper> DPIHelper = Controller ? Controller->DPIHelper() : P->DPIHelper();
  std::unique_ptr<TkvFlowedScriptureTextList> Flowed = FlowFor(DPIHelper, *Groups, E, In);
  // Only the first flowed item is used. If the flow yields nothing, the element keeps the text it
  // had.
  if (Flowed->Count() > 0 && Flowed->GetItem(0)->TextData) SetElementText(P, E, *Flowed->GetItem(0)->TextData);
  P->FixThemeConnection(true);
  return E;
}

// Registers the function through a table of operations, so that code which knows only
// TkvBaseSelector can call it. It must run before the first such call.
void InitPresentationsLoaderScripture() noexcept {
  TkvPresentationsLoaderOps::RegisterScriptureToElementLow(
      [](TkvSlide* Slide, TkvBaseSelector* ScriptureSelector, TkvSlideElement* Element) -> TkvSlideElement* {
        // A selector of another type, a null one or a missing slide leaves the element as it was
        // and returns it.
        auto* Selector = dynamic_cast<TkvScriptureSelectorBase*>(ScriptureSelector);
        if (!Slide || !Selector) return Element;
        TkvPresentationsLoader Loader;
        return Loader.ScriptureToElementLow(Slide, *Selector, Element);
      });
}
