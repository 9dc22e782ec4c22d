// The text resource: its storage, hashes, copies, hint and hidden scripture text; the element's
// text margins and push; and the text's preparation on a real GL context (llvmpipe) through the
// recording controller, at once or on the text renderer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Surfaces.h"
#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KV.Clipboard.Linux.h"
#include "KV.Clipboard.h"
#include "KV.Context.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.Globals.h"
#include "KV.PolygonWrap.h"
#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsWinResponder.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "TestRoot.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;
using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

constexpr int32_t W = 1920, H = 1080;

// A controller with a presentation list, painting through a 1920 x 1080 context.
class TTextController : public TTestShowController {
 public:
  explicit TTextController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    FActualTargetSize = TRect(0, 0, W, H);
    if (RendererContext()) RendererContext()->Resize(float(W), float(H), 1);
    SetOutputSize(FTargetSize);
  }
  ~TTextController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    if (RendererContext())
      RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
  int32_t Count(const std::string& Name) const {
    int32_t N = 0;
    for (const std::string& C : CallNames()) N += C == Name;
    return N;
  }
};

std::unique_ptr<TaeTextAttributes> DejaVu(float Size) {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(u"DejaVu Sans");
  A->SetSize(Size);
  A->SetColor(0xFFFFFF);
  A->SetBoldOff();
  A->SetStrokeOff();
  A->SetShadowOff();
  return A;
}

std::unique_ptr<TaeTextData> Doc(const std::vector<String>& Lines, float Size = 54) {
  auto A = DejaVu(Size);
  auto D = std::make_unique<TaeTextData>();
  for (const String& L : Lines) {
    TaeRawParagraph* P = D->NewParagraph(-1, paNew);
    P->ParagraphAttributes().SetAlignment(aepaCenter);
    P->AppendText(L, A.get(), false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  }
  return D;
}

const std::vector<String> Song = {u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                                  u"I once was lost, but now am found", u"Was blind, but now I see"};

void SavePng(const std::vector<uint32_t>& Px, int32_t Width, int32_t Height, const char* Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "text";
  fs::create_directories(Dir);
  TBitmapSurface Out(Width, Height);
  for (int32_t Y = 0; Y < Height; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(Width)], size_t(Width) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// Pixels whose green channel is above 128 (white text on black).
int64_t Ink(const std::vector<uint32_t>& Px) {
  int64_t N = 0;
  for (uint32_t P : Px) N += ((P >> 8) & 0xFF) > 128;
  return N;
}

class TextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P);
    E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
    T = TextOf(E);
    ASSERT_NE(T, nullptr);
  }
  // The text's data, bound to the element's painter.
  TkvTextResourceData* Bind() {
    E->ForegroundPainter()->InitResourceData();
    return T->ExistingResourceData();
  }
  bool Prepare() {
    TkvTextResourceData* Data = Bind();
    return Data->Prepare(false, E, T);
  }
  // The data's texture drawn at the rectangle the data paints it at.
  std::vector<uint32_t> Draw() {
    TkvTextResourceData* Data = T->ExistingResourceData();
    Data->Lock();
    const Ref<IkvTexture> Tex = Data->Texture();
    const TkvVectorRectF R = Data->GetPaintRect(E);
    Data->UnLock();
    return Renderer.Render(W, H, 0xFF000000, [&] {
      if (Tex) Renderer.FContext->RenderTexture(Tex, Renderer.FContext->GetDims()->ScreenToWorldPaint(R), tsampv_Clamp);
    });
  }

  TTestRenderer Renderer;
  TTextController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* E = nullptr;
  TkvTextResource* T = nullptr;
};

uint32_t Fnv(const std::vector<uint8_t>& Bytes) {
  uint32_t H = 2166136261u;
  for (uint8_t B : Bytes) H = (H ^ B) * 16777619u;
  return H;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The resource
// ---------------------------------------------------------------------------------------------

TEST(TextResource, LoaderMakesTextResourcesAndTextElements) {
  std::unique_ptr<TkvShowResource> R(TkvPresentationsLoaderOps::CreateResource(rtText, u"{T}"));
  auto* Text = dynamic_cast<TkvTextResource*>(R.get());
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->UID(), u"{T}");
  EXPECT_EQ(Text->ResourceType(), rtText);
  // A fresh text: one empty paragraph, the hint, focusable, styles never applied, no render.
  EXPECT_EQ(Text->SharedData()->TextData()->ParagraphCount(), 1);
  EXPECT_TRUE(Text->IsEmptyText());
  EXPECT_EQ(Text->HintText(), u"Double click to edit text");
  EXPECT_TRUE(Text->CanFocus());
  EXPECT_EQ(Text->LastRevision(), -1);
  EXPECT_EQ(Text->AutoSizeScaleFactor(), 1.0f);
  EXPECT_TRUE(Text->ThreadDone()->IsSet());
  // Without a controller there is no data.
  EXPECT_EQ(Text->ResourceData(), nullptr);

  TTestRenderer Renderer;
  TTextController SC(&Renderer);
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P);
  const int32_t Before = S->ElementList()->Count();
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  EXPECT_EQ(S->ElementList()->Count(), Before + 1);
  EXPECT_EQ(E->UID(), u"LYRICS");
  EXPECT_EQ(E->ElementType(), etText);
  EXPECT_EQ(E->ElementStyleType(), estText);
  EXPECT_EQ(E->X(), 0.0f);
  EXPECT_EQ(E->Width(), 1.0f);
  EXPECT_EQ(E->Height(), 1.0f);
  EXPECT_TRUE(E->MasterOverrides().Empty());
  TkvTextResource* Made = TextOf(E);
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->UID().size(), 38u) << "a fresh GUID string";
  EXPECT_TRUE(E->HasText());
  // Its data is made on first need, owned by the controller's list, never by the collector.
  TkvTextResourceData* Data = Made->ResourceData();
  ASSERT_NE(Data, nullptr);
  EXPECT_FALSE(Data->AutoDestroy());
  EXPECT_EQ(Data->ResourceType(), rtText);
  EXPECT_EQ(Made->ResourceData(), Data);
  E->ForegroundPainter()->InitResourceData();
  EXPECT_EQ(E->ForegroundPainter()->ResourceData(), Data);
  EXPECT_TRUE(E->HasTextData());
}

TEST_F(TextFixture, TheHintShowsOnlyUnfocusedEmptyInTheEditorAndNeverInAShape) {
  struct Case {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool Focused;
    const char16_t* Text;
    const char16_t* Hint;
    TkvSlideElementType Type;
    bool Want;
  } Cases[] = {
      {"editor, empty", dmEdit, false, u"", u"Double click to edit text", etText, true},
      {"live", dmLive, false, u"", u"Double click to edit text", etText, false},
      {"focused", dmEdit, true, u"", u"Double click to edit text", etText, false},
      {"with text", dmEdit, false, u"Psalm 23", u"Double click to edit text", etText, false},
      {"no hint", dmEdit, false, u"", u"", etText, false},
      {"shape", dmEdit, false, u"", u"Double click to edit text", etShape, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SC.FDisplayMode = C.Mode;
    T->SetFocusedLow(C.Focused);
    T->SetPlainText(C.Text);
    T->SetHintText(C.Hint);
    E->SetElementType(C.Type);
    EXPECT_EQ(T->UsingHint(), C.Want);
  }
}

TEST_F(TextFixture, PlainTextSetToItselfChangesAndAnnouncesNothing) {
  TkvTextResourceData* Data = Bind();
  ASSERT_NE(Data, nullptr);
  T->SetPlainText(u"The Lord is my shepherd");
  EXPECT_EQ(T->PlainText(), u"The Lord is my shepherd");
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(Data->TextureValid());
  SC.ClearCalls();
  T->SetPlainText(u"The Lord is my shepherd");
  EXPECT_TRUE(SC.CallNames().empty());
  EXPECT_TRUE(Data->TextureValid());
  EXPECT_TRUE(T->Prepared());
  // Another text unprepares and tells the controller once.
  T->SetPlainText(u"I shall not want");
  EXPECT_EQ(SC.Count("ResourceDataChanged"), 1);
  EXPECT_FALSE(Data->TextureValid());
  EXPECT_FALSE(T->Prepared());
}

TEST(TextResource, DataHashIsTheUidAloneAndTheResourceHashTheBase) {
  struct Case {
    const char16_t* UID;
    std::vector<uint8_t> Bytes;
  } Cases[] = {{u"AB", {0x41, 0x00, 0x42, 0x00}}, {u"\u00e9", {0xE9, 0x00}}, {u"", {0xFF, 0xFF, 0x1F, 0x00}}};
  for (const Case& C : Cases) {
    TkvTextResource R;
    R.SetUID(C.UID);
    EXPECT_EQ(R.DataHash(), Fnv(C.Bytes));
    // The text is not part of it.
    R.SetPlainText(u"Hallelujah");
    R.InvalidateDataHash();
    EXPECT_EQ(R.DataHash(), Fnv(C.Bytes));
    // The resource hash is the base's: a bare resource of the same type and metadata.
    TkvShowResource Bare;
    Bare.SetResourceType(rtText);
    Bare.SetUID(C.UID);
    R.SetTitle(u"Psalm");
    Bare.SetTitle(u"Psalm");
    EXPECT_EQ(R.ResourceHash(), Bare.ResourceHash());
  }
}

TEST(TextResource, StoresOnlyTheRtfColumnOfTheSecondRowSet) {
  TkvTextResource R;
  R.SetUID(u"{R}");
  R.SetTextFromTextData(*Doc(Song));
  auto Base = std::make_unique<TkvDataSet>();
  auto Text = std::make_unique<TkvDataSet>();
  Base->AddRecord();
  Text->AddRecord();
  R.AssignTo({Base.get(), Text.get()}, false, nullptr, nullptr);
  const String Stored = Text->FieldByName(u"rtf")->AsString();
  EXPECT_EQ(Stored.rfind(u"{\\rtf", 0), 0u);
  EXPECT_EQ(Text->FieldCount(), 1);

  TkvTextResource Back;
  Back.Assign(nullptr, {Base.get(), Text.get()}, false, nullptr, u"", u"");
  EXPECT_EQ(Back.PlainText(), R.PlainText());
  EXPECT_EQ(Back.SharedData()->TextData()->ParagraphCount(), 4);
  EXPECT_EQ(Back.SharedData()->TextData()->Paragraphs(1)->GetFirstRunAttribute()->Font(), u"DejaVu Sans");
  // Media rows are none of its business, and a list without the text row is refused.
  TkvTextResource Untouched;
  Untouched.Assign(nullptr, {Base.get(), Text.get()}, true, nullptr, u"", u"");
  EXPECT_TRUE(Untouched.IsEmptyText());
  EXPECT_THROW(Untouched.Assign(nullptr, {Base.get()}, false, nullptr, u"", u""), EArgumentOutOfRangeException);
}

// Every cut of a song's rich text reads without fault (the sanitizer builds watch the reader):
// either the reader takes it and the resource writes what it read, or it refuses it and the
// resource shows one empty paragraph and writes the value back unchanged.
TEST(TextResource, EveryTruncationOfStoredRichTextReadsOrIsKeptAsRead) {
  TkvTextResource Source;
  Source.SetTextFromTextData(*Doc(Song));
  const String Full = Source.RTF();
  ASSERT_GT(Full.size(), 100u);
  for (size_t N = 0; N <= Full.size(); ++N) {
    const String Cut = Full.substr(0, N);
    TkvTextResource R;
    R.SetRTF(Cut);
    TaeTextData* D = R.SharedData()->TextData();
    const String Written = R.RTF();
    if (Written == Cut && N > 0 && Written != D->RTF()) {
      ASSERT_EQ(D->ParagraphCount(), 1) << N;
      EXPECT_TRUE(D->IsEmptyText()) << N;
    } else {
      EXPECT_EQ(Written, D->RTF()) << N;
    }
    // An edit replaces whatever was kept.
    R.SetPlainText(u"x");
    EXPECT_EQ(R.PlainText(), u"x") << N;
  }
  TkvTextResource Whole;
  Whole.SetRTF(Full);
  EXPECT_EQ(Whole.PlainText(), Source.PlainText());
}

TEST_F(TextFixture, ACopyIsUnpreparedAndReappliesItsStyles) {
  T->SetTextFromTextData(*Doc(Song));
  T->SetHintText(u"Type the song");
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  ASSERT_TRUE(Data->Texture());

  TkvTextResource Other;
  Other.SetPlainText(u"Psalm 23");
  T->Assign(&Other);
  EXPECT_EQ(T->PlainText(), u"Psalm 23");
  EXPECT_EQ(T->HintText(), Other.HintText());
  EXPECT_FALSE(T->Prepared());
  EXPECT_EQ(T->LastRevision(), -2);
  EXPECT_FALSE(Data->TextureValid());
  EXPECT_FALSE(Data->Texture());
  EXPECT_EQ(T->SharedData()->FRenderedScale, 0.0f);
  // Copying without data keeps the own text.
  ASSERT_TRUE(Prepare());
  Other.SetHintText(u"Other hint");
  T->AssignNoData(&Other);
  EXPECT_EQ(T->PlainText(), u"Psalm 23");
  EXPECT_EQ(T->HintText(), u"Other hint");
  EXPECT_FALSE(T->Prepared());
  EXPECT_FALSE(Data->Texture());
}

// A scripture slide: text (201) and references (202). Live, with Show_Reference off, the
// references hide; in the editor and on the fold-back output they show; with
// Reference_Location 0 the visible references move to the top in their order.
TEST_F(TextFixture, ScriptureReferencesHideLiveAndMoveToTheTop) {
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  TkvPropertySet* Scripture = Global->GlobalsPtr()
                                  ->Field(u"P", true, dtPropSet)
                                  ->GetPropSet()
                                  ->Field(u"Scripture_Attributes", true, dtPropSet)
                                  ->GetPropSet();
  auto Fill = [&](bool ReferencesHidden) {
    auto D = Doc({u"In the beginning", u"Genesis 1:1", u"God created", u"Genesis 1:2"});
    const int32_t Styles[] = {201, 202, 201, 202};
    for (int32_t I = 0; I < 4; ++I) {
      D->Paragraphs(I)->SetTemplateStyleNo(Styles[I]);
      D->Paragraphs(I)->SetWYSIWYGHidden(Styles[I] == 202 && ReferencesHidden);
    }
    T->SetTextFromTextData(*D);
  };
  auto Visible = [&] {
    String R;
    TaeTextData* D = T->SharedData()->TextData();
    for (int32_t I = 0; I < D->ParagraphCount(); ++I)
      if (!D->Paragraphs(I)->WYSIWYGHidden()) R += D->Paragraphs(I)->Text().substr(0, 3) + u"|";
    return R;
  };
  struct Case {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    TkvPresentationDisplayType Type;
    bool HiddenBefore;
    bool ShowReference;
    int32_t Location;
    bool Changes;
    const char16_t* Want;
  } Cases[] = {
      {"live, references shown move to the end", dmLive, dtMain, false, true, 1, false, u"In |God|Gen|Gen|"},
      {"live, references hidden", dmLive, dtMain, false, false, 1, true, u"In |God|"},
      {"the editor shows them", dmEdit, dtMain, false, false, 1, false, u"In |God|Gen|Gen|"},
      {"a hidden reference stays hidden", dmLive, dtMain, true, true, 1, false, u"In |God|"},
      {"the fold-back output shows it again", dmLive, dtFoldBack, true, true, 1, true, u"In |God|Gen|Gen|"},
      {"live, on top", dmLive, dtMain, false, true, 0, false, u"Gen|Gen|In |God|"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fill(C.HiddenBefore);
    SC.FDisplayMode = C.Mode;
    SC.FDisplayType = C.Type;
    Scripture->SetPropertyValue(u"Show_Reference", dtBoolean, Variant(C.ShowReference));
    Scripture->SetPropertyValue(u"Reference_Location", dtByte, Variant(C.Location));
    EXPECT_EQ(T->UpdateHiddenText(), C.Changes);
    EXPECT_EQ(Visible(), C.Want);
    // Applied once, nothing changes any more.
    EXPECT_FALSE(T->UpdateHiddenText());
    EXPECT_EQ(Visible(), C.Want);
  }
}

// ---------------------------------------------------------------------------------------------
// The element's margins and push
// ---------------------------------------------------------------------------------------------

TEST_F(TextFixture, MarginsAreFractionsOfTheTargetScaledWithTheText) {
  E->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.1));
  E->SetStylePropertyValue(u"Text_Margins", u"Top", dtNumeric, Variant(0.05));
  const TRect Target = P->TargetSize();
  const float TW = float(Target.Width()), TH = float(Target.Height());
  ASSERT_GT(TW, 0);
  EXPECT_FLOAT_EQ(E->MarginLeft(), 0.1f * TW);
  EXPECT_FLOAT_EQ(E->MarginTop(), 0.05f * TH);
  EXPECT_FLOAT_EQ(E->MarginRight(), 0.01f * TW);  // the default
  T->SetTextFromTextData(*Doc({u"Scaled"}));
  T->ReScale(0.5f);
  EXPECT_FLOAT_EQ(T->AutoSizeScaleFactor(), 0.5f);
  EXPECT_FLOAT_EQ(E->MarginLeftScaled(), 0.05f * TW);
  EXPECT_FLOAT_EQ(E->MarginXScaled(), (0.1f + 0.01f) * TW * 0.5f);
  EXPECT_FLOAT_EQ(E->MarginYScaled(), (0.05f + 0.01f) * TH * 0.5f);
  // The layout box: the element in target pixels less the scaled margins.
  const TkvFormatElementTargetDims D = TkvTextResource::GetFormatTargetDims(E);
  EXPECT_FLOAT_EQ(D.Size.cx, TW - E->MarginXScaled());
  EXPECT_FLOAT_EQ(D.Size.cy, TH - E->MarginYScaled());
  EXPECT_FLOAT_EQ(D.MarginScaled.Left, 0.05f * TW);
  T->UnScale();
  EXPECT_FLOAT_EQ(E->MarginLeftScaled(), E->MarginLeft());
  // An element without text is never scaled.
  TkvSlideElement* Shape = S->CreateElement(etShape, -1);
  Shape->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.2));
  EXPECT_FLOAT_EQ(Shape->MarginLeftScaled(), Shape->MarginLeft());
}

TEST_F(TextFixture, EdgeElementsPushTheContentsMargins) {
  const float TH = float(P->TargetSize().Height());
  E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.85f);  // 0.1 .. 0.95
  TkvSlideElement* Copyright = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
  TkvSlideElement* Next = TkvPresentationsLoaderOps::CreateTextElement(S, u"NEXT_SLIDE");
  Next->SetHidden(true);
  struct Case {
    const char* Name;
    float X, Y, Wd, Ht;
    const char16_t* Text;
    bool Hidden;
    float Top, Bottom;
  } Cases[] = {
      {"at the bottom", 0.0f, 0.9f, 1.0f, 0.1f, u"(c) 2026", false, 0, 0.05f},
      {"at the top", 0.2f, 0.0f, 0.3f, 0.15f, u"(c) 2026", false, 0.05f, 0},
      {"only touching the right edge", 0.9f, 0.9f, 0.1f, 0.1f, u"(c) 2026", false, 0, 0.05f},
      {"beside it", 0.91f, 0.9f, 0.09f, 0.1f, u"(c) 2026", false, 0, 0},
      {"taller than half the slide", 0.0f, 0.4f, 1.0f, 0.6f, u"(c) 2026", false, 0, 0},
      {"hidden", 0.0f, 0.9f, 1.0f, 0.1f, u"(c) 2026", true, 0, 0},
      {"without text", 0.0f, 0.9f, 1.0f, 0.1f, u"", false, 0, 0},
      {"in the middle", 0.0f, 0.5f, 1.0f, 0.1f, u"(c) 2026", false, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Copyright->SetPositionLow(C.X, C.Y, C.Wd, C.Ht);
    TextOf(Copyright)->SetPlainText(C.Text);
    Copyright->SetHidden(C.Hidden);
    float Top = -1, Bottom = -1;
    E->UpdateMarginPush(Top, Bottom, false);
    EXPECT_NEAR(Top, C.Top, 1e-6);
    EXPECT_NEAR(Bottom, C.Bottom, 1e-6);
    TRectF M, MS, Push;
    E->GetMarginDetails(M, MS, Push);
    EXPECT_NEAR(Push.Bottom, C.Bottom * TH, 1e-3);
    EXPECT_NEAR(E->MarginTopPush(), C.Top * TH, 1e-3);
  }
  // An empty next-slide line pushes all the same.
  Copyright->SetHidden(true);
  Next->SetHidden(false);
  Next->SetPositionLow(0.0f, 0.9f, 1.0f, 0.1f);
  float Top, Bottom;
  E->UpdateMarginPush(Top, Bottom, false);
  EXPECT_NEAR(Bottom, 0.05f, 1e-6);
  // Stored once: the first run reports a change, the same layout again does not.
  EXPECT_TRUE(E->UpdateMarginPush(Top, Bottom, true));
  EXPECT_FALSE(E->UpdateMarginPush(Top, Bottom, true));
  Next->SetPositionLow(0.0f, 0.92f, 1.0f, 0.08f);
  EXPECT_TRUE(E->UpdateMarginPush(Top, Bottom, false));
  // No push for an element of height 0 or one that is no push target.
  E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.0f);
  EXPECT_TRUE(E->UpdateMarginPush(Top, Bottom, false));
  EXPECT_EQ(Bottom, 0.0f);
  EXPECT_FALSE(Next->UpdateMarginPush(Top, Bottom, true));
  EXPECT_EQ(Top, 0.0f);
  EXPECT_EQ(Bottom, 0.0f);
}

TEST_F(TextFixture, ClippingAndPolygonWrappingSwitches) {
  struct Case {
    TkvElementTextAutoSize AutoSize;
    bool Focused;
    TaeTextScrollType Scrolling;
    bool Clip, Wrap;
  } Cases[] = {
      {tasNone, false, tstNone, true, true},
      {tasText, false, tstNone, false, true},
      {tasElement, false, tstStatic, false, false},
      {tasNone, true, tstScrolling, false, false},
  };
  for (const Case& C : Cases) {
    E->SetTextAutoSize(C.AutoSize);
    T->SetFocusedLow(C.Focused);
    E->SetTextScrolling(C.Scrolling);
    EXPECT_EQ(E->WantTextClipping(), C.Clip);
    EXPECT_EQ(T->WantTextClipping(), C.Clip);
    EXPECT_EQ(E->WantTextPolygonWrapping(), C.Wrap);
  }
  // Invalidating the styles reaches the text resource.
  T->SetPrepared(true);
  E->InvalidateTextStyles();
  EXPECT_EQ(T->LastRevision(), -2);
  EXPECT_FALSE(T->Prepared());
}

// ---------------------------------------------------------------------------------------------
// Preparation and rasterising
// ---------------------------------------------------------------------------------------------

// A four-paragraph song at 1080p, live: the first prepare renders at once and its texture
// shows the text where the element is.
TEST_F(TextFixture, TheFirstPrepareRendersAtOnceEvenLive) {
  SC.FDisplayMode = dmLive;
  T->SetTextFromTextData(*Doc(Song));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  EXPECT_TRUE(Data->Prepared());
  EXPECT_TRUE(Data->TextureValid());
  EXPECT_EQ(Data->Revision(), 1);
  EXPECT_FALSE(T->WaitingOnThread());
  ASSERT_TRUE(Data->Texture());
  const std::vector<uint32_t> Px = Draw();
  SavePng(Px, W, H, "song-1080p.png");
  // Four lines of 54-point text: ink on each line, none above the first or below the last.
  const TRectF B = T->SharedData()->FLastTextFormatBounds;
  ASSERT_GT(B.Height(), 4 * 54.0f);
  EXPECT_GT(Ink(Px), 20000);
  const TkvVectorRectF Paint = Data->GetPaintRect(E);
  for (int32_t Y = 0; Y < int32_t(Paint.Top) - 2; ++Y)
    for (int32_t X = 0; X < W; X += 7) ASSERT_LE((Px[size_t(Y) * W + size_t(X)] >> 8 & 0xFF), 2u) << Y;
  // Nothing changed: no new render.
  EXPECT_TRUE(Prepare());
  EXPECT_EQ(Data->Revision(), 1);
}

// A text changed while its texture shows is laid out on the text renderer thread in the
// editor, live and on fold-back outputs; previews and thumbnails render at once.
TEST_F(TextFixture, LaterRendersGoToTheThreadOnlyWhereAnOldTextureCanStay) {
  struct Case {
    TkvPresentationDisplayMode Mode;
    bool Threaded;
  } Cases[] = {{dmEdit, true},     {dmLive, true},    {dmFoldBack, true},
               {dmPreview, false}, {dmThumbs, false}, {dmPreviewTransition, false}};
  int32_t Round = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    SC.FDisplayMode = C.Mode;
    E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS" + IntToStr(Round));
    T = TextOf(E);
    T->SetTextFromTextData(*Doc({u"Round " + IntToStr(Round++)}));
    TkvTextResourceData* Data = Bind();
    ASSERT_TRUE(Prepare());
    const int64_t Rev = Data->Revision();
    ASSERT_TRUE(Data->Texture());
    SC.ClearCalls();
    T->SetTextFromTextData(*Doc({u"Changed " + IntToStr(Round++)}));
    const bool AtOnce = Data->Prepare(false, E, T);
    EXPECT_EQ(AtOnce, !C.Threaded);
    if (!C.Threaded) {
      EXPECT_EQ(Data->Revision(), Rev + 1);
      continue;
    }
    // The old texture stays; the thread's result waits, and the data reports unprepared.
    EXPECT_EQ(Data->Revision(), Rev);
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Data->WantUpdate(); }));
    EXPECT_FALSE(Data->Prepared());
    // The timer tells the controller, whose next prepare takes the result.
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return SC.Count("ResourceDataChanged") > 0; }));
    EXPECT_TRUE(Data->Prepare(false, E, T));
    EXPECT_EQ(Data->Revision(), Rev + 1);
    EXPECT_TRUE(Data->Prepared());
    EXPECT_TRUE(Data->TextureValid());
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return !T->WaitingOnThread(); }));
    // Ink read back from the texture the thread made.
    const std::vector<uint32_t> Px = Draw();
    EXPECT_GT(Ink(Px), 500);
    if (C.Mode == dmLive) SavePng(Px, W, H, "thread-render-live.png");
  }
}

// A text whose raster was cut by the output renders again when the element moves, or when the
// presentation passes down a change of the output's visible part; one drawn whole keeps its
// texture through both.
// A clipping check on a text that has no data yet makes the data while the resource is locked:
// the release lets go of what the lock took, so nothing raises and the data's lock is free
// for another thread afterwards.
TEST_F(TextFixture, AClippingCheckThatMakesTheDataLeavesEveryLockBalanced) {
  SC.FDisplayMode = dmPreview;
  ASSERT_EQ(T->ExistingResourceData(), nullptr);
  EXPECT_NO_THROW(P->UpdateClipping());
  TkvTextResourceData* Data = T->ExistingResourceData();
  ASSERT_NE(Data, nullptr);
  bool Taken = false;
  std::thread([&] {
    Taken = Data->TryLock();
    if (Taken) Data->UnLock();
  }).join();
  EXPECT_TRUE(Taken);
  EXPECT_NO_THROW({
    T->Lock();
    T->UnLock();
  });
  EXPECT_TRUE(Prepare());
}

TEST_F(TextFixture, OnlyAClippedTextRendersAgainAfterAMoveOrAClippingChange) {
  SC.FDisplayMode = dmPreview;
  T->SetTextFromTextData(*Doc({u"Clipped or not"}, 80));
  struct Case {
    const char* Name;
    float X;
    bool Clipped;
  } Cases[] = {{"on screen", 0.1f, false}, {"half off the right edge", 0.8f, true}};
  for (const bool ClippingChange : {false, true}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (ClippingChange ? ", clipping changed" : ", moved"));
      E->SetPositionLow(C.X, 0.3f, 0.5f, 0.3f);
      T->InvalidateTexture(true);
      TkvTextResourceData* Data = Bind();
      ASSERT_TRUE(Prepare());
      const int64_t Rev = Data->Revision();
      if (ClippingChange) {
        ASSERT_TRUE(T->Prepared());
        ASSERT_TRUE(Data->TextureValid());
        P->UpdateClipping();
        EXPECT_EQ(T->Prepared(), !C.Clipped);
        EXPECT_EQ(Data->TextureValid(), !C.Clipped);
      } else {
        EXPECT_EQ(T->RenderWasClipped(), C.Clipped);
        E->SetPositionLow(C.X + 0.01f, 0.31f, 0.5f, 0.3f);
      }
      ASSERT_TRUE(Prepare());
      EXPECT_EQ(Data->Revision(), Rev + (C.Clipped ? 1 : 0));
    }
  }
}

TEST_F(TextFixture, ScrollingTextIsRasterisedWholeAndShadowsGrowTheClip) {
  SC.FDisplayMode = dmPreview;
  T->SetTextFromTextData(*Doc({u"Scrolling"}));
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  ASSERT_TRUE(Prepare());
  const TRectF Plain = T->SharedData()->FPrepReqInternalClip;
  EXPECT_FLOAT_EQ(Plain.Width(), float(W));
  EXPECT_FLOAT_EQ(Plain.Left, -E->ScreenDims().Left);
  T->SharedData()->FTextScrollData->SetTextScrolling(tstScrolling);
  T->InvalidateTexture(true);
  ASSERT_TRUE(Prepare());
  const TRectF Grown = T->SharedData()->FPrepReqInternalClip;
  EXPECT_FLOAT_EQ(Grown.Left, Plain.Left - 50000);
  EXPECT_FLOAT_EQ(Grown.Bottom, Plain.Bottom + 50000);
  T->SharedData()->FTextScrollData->SetTextScrolling(tstNone);
  E->SetShadow(true);
  E->SetShadowOffset(10);
  E->SetShadowAngle(0);
  const TRectF Shadowed = T->GetInternalClip(E->ScreenDims());
  EXPECT_GT(Shadowed.Width(), Plain.Width());
  EXPECT_LT(Shadowed.Left, Plain.Left);
  EXPECT_GT(Shadowed.Right, Plain.Right);
}

// The hint of an empty element in the editor fits the element: shrunk (to 5 points at least),
// never enlarged.
TEST_F(TextFixture, TheHintShrinksToFitButNeverGrows) {
  SC.FDisplayMode = dmEdit;
  auto Empty = Doc({u""}, 60);
  T->SetTextFromTextData(*Empty);
  struct Case {
    const char* Name;
    float Width;
    bool Shrinks;
    const char* Png;
    float Height;
  } Cases[] = {{"roomy", 0.9f, false, nullptr, 0.3f}, {"small", 0.2f, true, "hint-fitted.png", 0.04f}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    E->SetPositionLow(0.05f, 0.1f, C.Width, C.Height);
    T->InvalidateTexture(true);
    ASSERT_TRUE(T->UsingHint());
    ASSERT_TRUE(Prepare());
    TkvTextResourceData* Data = T->ExistingResourceData();
    const float TextWidth = T->SharedData()->FLastTextFormatBounds.Width();
    EXPECT_LE(TextWidth, C.Width * W + 1);
    int32_t Min = 0, Max = 0;
    T->SharedData()->TextData()->GetFontSizeIntMinMax(Min, Max);
    EXPECT_EQ(Max, 60) << "the real text keeps its size";
    if (C.Shrinks) {
      EXPECT_LT(Data->Height(), 60);
      SavePng(Draw(), W, H, C.Png);
    } else {
      EXPECT_GE(Data->Height(), 60);
    }
  }
  // Focused, the hint goes.
  T->SetFocusedLow(true);
  EXPECT_FALSE(T->UsingHint());
}

// FreeResourceData while the thread renders waits for it.
TEST_F(TextFixture, FreeingTheDataWaitsForTheThread) {
  SC.FDisplayMode = dmLive;
  T->SetTextFromTextData(*Doc(Song));
  ASSERT_TRUE(Prepare());
  T->SetTextFromTextData(*Doc({u"Another verse"}));
  ASSERT_FALSE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  Data->FreeResourceData();
  EXPECT_TRUE(T->ThreadDone()->IsSet());
  EXPECT_FALSE(T->WaitingOnThread());
  EXPECT_FALSE(Data->Texture());
}

// A scripture slide live (reference hidden) and in the editor (shown), drawn for a person to compare.
TEST_F(TextFixture, AScriptureSlideLiveAndInTheEditor) {
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  Global->GlobalsPtr()
      ->Field(u"P", true, dtPropSet)
      ->GetPropSet()
      ->Field(u"Scripture_Attributes", true, dtPropSet)
      ->GetPropSet()
      ->SetPropertyValue(u"Show_Reference", dtBoolean, Variant(false));
  int64_t InkOf[2] = {0, 0};
  const struct {
    TkvPresentationDisplayMode Mode;
    const char* Png;
  } Cases[] = {{dmLive, "scripture-live.png"}, {dmEdit, "scripture-editor.png"}};
  for (int32_t I = 0; I < 2; ++I) {
    SC.FDisplayMode = Cases[I].Mode;
    auto D = Doc({u"The Lord is my shepherd; I shall not want.", u"Psalm 23:1"}, 48);
    D->Paragraphs(1)->SetTemplateStyleNo(202);
    T->SetTextFromTextData(*D);
    T->UpdateHiddenText();
    T->InvalidateFormatting();
    // In the editor the old texture stays while the thread renders the new one.
    if (!Prepare()) {
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return T->ExistingResourceData()->WantUpdate(); }));
      ASSERT_TRUE(Prepare());
    }
    const std::vector<uint32_t> Px = Draw();
    InkOf[I] = Ink(Px);
    SavePng(Px, W, H, Cases[I].Png);
  }
  // The editor shows the reference line as well.
  EXPECT_GT(InkOf[1], InkOf[0] + 1000);
}

// ---------------------------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TkvTokenItem> TokenItem(const String& UID, const String& Name, TkvTokenType Type,
                                        const String& Format = String()) {
  auto Item = std::make_unique<TkvTokenItem>();
  Item->UID = UID;
  Item->Name = Name;
  Item->TokenType = Type;
  Item->Format = Format;
  return Item;
}

// The document's characters, token markers included, without the final paragraph mark.
std::string RawText(TkvTextResource* T) {
  TaeTextData* D = T->LockTextData();
  String Raw = D->TextSpan(1, D->TextLength(), false);
  T->UnLockTextData();
  if (!Raw.empty() && Raw.back() == u'\u2029') Raw.pop_back();
  return UTF16ToUTF8(Raw);
}

}  // namespace

// "Speaker: <SPEAKER> at <CLOCK>" against the presentation's set in each edit mode: a stale span
// is reported by the parse, the merge rewrites it (value live, name in the editor, the text's
// value and the clock's name in hybrid) and unprepares the text, and the text prepares again;
// parsed and merged once more, nothing is stale or changed. Only live output showing the clock
// keeps the controller animating, and only while the element shows.
TEST_F(TextFixture, TokenSpansShowTheirValuesLiveAndTheirNamesInTheEditor) {
  SC.FDisplayMode = dmPreview;  // renders at once, so each merge is seen prepared again
  TkvTokenData* Tokens = P->TokenData();
  auto Speaker = TokenItem(u"SPEAKER", u"Speaker", ttText);
  Speaker->Value = String(u"Anna");
  Tokens->AddUpdate(*Speaker);
  Tokens->AddUpdate(*TokenItem(u"CLOCK", u"Clock", ttClock, u"HH:NN"));
  TaeTextData Text;
  Text.AppendText(u"Speaker: ", DejaVu(54).get());
  Text.AppendImmutable(itTagText, u"Speaker", u"SPEAKER", nullptr);
  Text.AppendText(u" at ", nullptr);
  Text.AppendImmutable(itTagText, u"Clock", u"CLOCK", nullptr);
  T->SetTextFromTextData(Text);
  ASSERT_TRUE(Prepare());
  EXPECT_FALSE(T->TokensInited());

  const std::string M = UTF16ToUTF8(String(1, kaeObjectMarker));
  struct Case {
    TkvTokenEditMode Mode;
    std::string Expect;  // "%" stands for the clock's value
    bool Animates;
  };
  const Case Cases[] = {
      {temDisplay, "Speaker: Anna at %", true},
      {temEdit, "Speaker: " + M + "Speaker" + M + " at " + M + "Clock" + M, false},
      // In hybrid a text token with a value becomes plain text, so this case comes last.
      {temHybrid, "Speaker: Anna at " + M + "Clock" + M, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    Tokens->SetEditMode(C.Mode);
    EXPECT_TRUE(T->ParseTokens());
    EXPECT_TRUE(T->TokensInited());
    EXPECT_EQ(Tokens->FindTokenItem(u"CLOCK")->ResourceList->IndexOf(T->UID()), 0);
    Tokens->CheckResourceChanged(T->UID());
    EXPECT_TRUE(T->MergeTokens());
    EXPECT_FALSE(T->Prepared());
    EXPECT_FALSE(T->ExistingResourceData()->TextureValid());
    std::string Expect = C.Expect;
    const std::string Clock = UTF16ToUTF8(VarToStr(Tokens->FindTokenItem(u"CLOCK")->Value));
    EXPECT_EQ(Clock.size(), 5u) << Clock;
    if (const size_t At = Expect.find('%'); At != std::string::npos) Expect.replace(At, 1, Clock);
    EXPECT_EQ(RawText(T), Expect);
    EXPECT_FALSE(T->ParseTokens());
    EXPECT_FALSE(T->MergeTokens());
    EXPECT_EQ(T->WantTokenAnimation(), C.Animates);
    EXPECT_TRUE(Prepare());
    EXPECT_TRUE(T->ExistingResourceData()->TextureValid());
    // Prepared, the data keeps the controller animating only while the clock is shown.
    EXPECT_EQ(T->ExistingResourceData()->AnimationStarted(), C.Animates);
  }
  // A hidden element stops animating, shown again it starts once more.
  Tokens->SetEditMode(temDisplay);
  ASSERT_TRUE(T->ParseTokens());
  ASSERT_TRUE(T->MergeTokens());
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  ASSERT_TRUE(Data->AnimationStarted());
  SC.ClearCalls();
  E->SetHidden(true);
  Data->Play(0);
  EXPECT_FALSE(Data->AnimationStarted());
  E->SetHidden(false);
  Data->Play(0);
  EXPECT_TRUE(Data->AnimationStarted());
  EXPECT_EQ(SC.Count("StopAnimation"), 1);
  EXPECT_EQ(SC.Count("StartAnimation"), 1);
  Data->Stop();
  EXPECT_FALSE(Data->AnimationStarted());

  // Freeing the run-time data forgets the registration; the next parse registers again.
  T->ExistingResourceData()->FreeResourceData();
  EXPECT_FALSE(T->TokensInited());

  // A text of no element has no set to ask.
  std::unique_ptr<TkvShowResource> Free(TkvPresentationsLoaderOps::CreateResource(rtText, u"{FREE}"));
  auto* Loose = dynamic_cast<TkvTextResource*>(Free.get());
  ASSERT_NE(Loose, nullptr);
  Loose->SetTextFromTextData(Text);
  EXPECT_FALSE(Loose->ParseTokens());
  EXPECT_FALSE(Loose->TokensInited());
  EXPECT_FALSE(Loose->MergeTokens());
  EXPECT_FALSE(Loose->WantTokenAnimation());
}

// ---------------------------------------------------------------------------------------------
// Text styles and size normalisation
// ---------------------------------------------------------------------------------------------

TEST_F(TextFixture, TextStylesApplyOnceUntilInvalidated) {
  // A paragraph of the first song style whose run takes the style's defaults.
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
  Para->AppendText(u"Amazing grace", nullptr, false);
  Para->SetTemplateStyleNo(101);
  T->SetTextFromTextData(*D);
  E->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  auto Run = [&] { return T->SharedData()->TextData()->Paragraphs(0)->GetFirstRunAttribute(); };

  EXPECT_TRUE(T->UpdateTextStyles(E));
  EXPECT_EQ(Run()->Font(), u"DejaVu Sans");
  EXPECT_FALSE(T->Prepared());
  EXPECT_FALSE(T->UpdateTextStyles(E)) << "nothing changed since";
  // A changed style is pushed without any invalidation.
  E->SetStylePropertyValue(TextStyleKey(101), u"Font_Bold", dtBoolean, Variant(true));
  EXPECT_TRUE(T->UpdateTextStyles(E));
  EXPECT_TRUE(Run()->IsBold());
  EXPECT_FALSE(T->UpdateTextStyles(E));
  T->InvalidateTextStyles();
  EXPECT_TRUE(T->UpdateTextStyles(E));
  EXPECT_FALSE(T->UpdateTextStyles(E));
}

// Three slides of one song element: the shortest text fits the largest size, the longest the
// smallest; normalised, all three take the smallest, and a second run finds its memos and lays
// nothing out.
TEST_F(TextFixture, NormalisedTextsShareOneSizeAndASecondRunLaysNothingOut) {
  const std::vector<std::vector<String>> Texts = {
      {u"Amen"},
      {u"Amazing grace"},
      {u"Amazing grace, how sweet the sound", u"That saved a wretch like me", u"I once was lost, but now am found",
       u"Was blind, but now I see", u"'Twas grace that taught my heart to fear", u"And grace my fears relieved"}};
  std::vector<TkvTextResource::TkvAutoSizeElementItem> Items;
  for (size_t I = 0; I < Texts.size(); ++I) {
    TkvSlide* Slide = I == 0 ? S : AddSlide(P);
    TkvSlideElement* El = I == 0 ? E : TkvPresentationsLoaderOps::CreateTextElement(Slide, u"CONTENT");
    El->SetPositionLow(0.1f, 0.1f, 0.8f, 0.5f);
    TextOf(El)->SetTextFromTextData(*Doc(Texts[I], 100));
    Items.push_back({El, false, 1});
  }
  TaeTextFormatterWin Scratch;
  ASSERT_TRUE(TkvTextResource::NormalizeTextSizes(Items, Scratch, 100));
  std::vector<int32_t> Largest;
  for (auto& Item : Items) {
    int32_t Min = 0, Max = 0;
    TextOf(Item.Element)->SharedData()->TextData()->GetFontSizeIntMinMax(Min, Max);
    Largest.push_back(Max);
    EXPECT_TRUE(Item.Changed);
    EXPECT_FALSE(TextOf(Item.Element)->NormalizingText());
  }
  EXPECT_LT(Largest[2], 100) << "the long text had to shrink";
  for (int32_t L : Largest) EXPECT_NEAR(L, Largest[2], 1);

  for (auto& Item : Items) Item.Changed = false;
  Scratch.InvalidateFormatting();
  EXPECT_FALSE(TkvTextResource::NormalizeTextSizes(Items, Scratch, 100));
  EXPECT_FALSE(Scratch.Formatted()) << "every scale came from a memo";
  for (auto& Item : Items) EXPECT_FALSE(Item.Changed);
  // An empty list changes nothing.
  std::vector<TkvTextResource::TkvAutoSizeElementItem> None;
  EXPECT_FALSE(TkvTextResource::NormalizeTextSizes(None, Scratch, 100));
}

// ---------------------------------------------------------------------------------------------
// Editing in place
// ---------------------------------------------------------------------------------------------

// Typing into a focused text in the editor: the first edit makes the slide's text its own
// (mofText), every edit unprepares the text and asks for a live-spelling update; unfocused or
// live, nothing is typed.
TEST_F(TextFixture, TypingInTheEditorEditsTheFocusedTextOnly) {
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  EXPECT_FALSE(Data->InsertText(u"!")) << "not focused";
  Data->FocusChanged(true);
  ASSERT_TRUE(T->Focused());
  ASSERT_TRUE(T->InputManager()->CaretValid()) << "the caret goes to the end";
  EXPECT_FALSE(E->IsMasterOverride(mofText));
  SC.ClearCalls();
  ASSERT_TRUE(Data->InsertText(u"!"));
  EXPECT_EQ(T->PlainText(), u"Amazing grace!");
  EXPECT_TRUE(E->IsMasterOverride(mofText));
  EXPECT_FALSE(T->Prepared());
  EXPECT_GE(SC.Count("LiveSpellUpdate(text)"), 1);
  EXPECT_GE(SC.Count("ResourceDataChanged"), 1);
  // A key the editor handles is consumed.
  uint16_t Back = 8;  // backspace
  EXPECT_TRUE(Data->KeyDown(Back, {}));
  EXPECT_EQ(Back, 0);
  EXPECT_EQ(T->PlainText(), u"Amazing grace");
  // Select all, then the clipboard slots report what they can do.
  EXPECT_TRUE(Data->CanSelectAll());
  Data->SelectAll();
  EXPECT_TRUE(Data->CanCopy());
  EXPECT_TRUE(Data->CanCut());
  // Live, the focused text is not edited.
  SC.FDisplayMode = dmLive;
  EXPECT_FALSE(Data->InsertText(u"x"));
  uint16_t Key = 8;
  EXPECT_FALSE(Data->KeyDown(Key, {}));
  EXPECT_EQ(Key, 8);
  EXPECT_FALSE(Data->CanSelectAll());
  SC.FDisplayMode = dmEdit;
  // Unfocused, the text is laid out again and shows.
  Data->FocusChanged(false);
  EXPECT_FALSE(T->Focused());
  EXPECT_FALSE(T->SharedData()->TextFormatter()->Formatted());
  EXPECT_FALSE(Data->InsertText(u"x"));
}

// The presentation's undo stack takes the typing: an undo and a redo go back through the text
// resource to its input manager, and neither marks the slide's text as its own.
TEST_F(TextFixture, TypingIsUndoneAndRedoneThroughThePresentationsStack) {
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  P->InitUndoStackInfo(Stack);
  // An element made now takes the stack to its text.
  E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  T = TextOf(E);
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  Data->FocusChanged(true);
  ASSERT_TRUE(Data->InsertText(u"!"));
  ASSERT_EQ(T->PlainText(), u"Amazing grace!");
  ASSERT_TRUE(Stack->CanUndo());
  E->SetMasterOverrides({});
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(T->PlainText(), u"Amazing grace");
  EXPECT_FALSE(E->IsMasterOverride(mofText)) << "an undo is no edit of the slide's own";
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(T->PlainText(), u"Amazing grace!");
  EXPECT_FALSE(E->IsMasterOverride(mofText));
}

// A token put in at the caret is one span naming the token, registered with the presentation's
// set by the next parse and shown by its value once merged live; the first edit makes the text
// the slide's own, and one undo takes the whole span out again, one redo puts it back.
TEST_F(TextFixture, ATokenInsertedAtTheCaretIsOneSpanAndOneUndoStep) {
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  P->InitUndoStackInfo(Stack);
  E = TkvPresentationsLoaderOps::CreateTextElement(S, u"WELCOME");
  T = TextOf(E);
  auto Speaker = TokenItem(u"SPEAKER", u"Speaker", ttText);
  Speaker->Value = String(u"Anna");
  P->TokenData()->AddUpdate(*Speaker);
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"Welcome "}));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  Data->FocusChanged(true);
  ASSERT_TRUE(T->InputManager()->CaretValid());
  const std::string M = UTF16ToUTF8(String(1, kaeObjectMarker));

  Data->InsertToken(u"Speaker", u"SPEAKER");
  EXPECT_EQ(RawText(T), "Welcome " + M + "Speaker" + M);
  EXPECT_TRUE(E->IsMasterOverride(mofText));
  EXPECT_FALSE(T->Prepared());
  EXPECT_FALSE(T->ParseTokens()) << "the span shows the token's name, as the editor wants";
  EXPECT_EQ(P->TokenData()->FindTokenItem(u"SPEAKER")->ResourceList->IndexOf(T->UID()), 0);
  // Typing goes on after the span.
  ASSERT_TRUE(Data->InsertText(u"!"));
  EXPECT_EQ(RawText(T), "Welcome " + M + "Speaker" + M + "!");

  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(RawText(T), "Welcome " + M + "Speaker" + M);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(RawText(T), "Welcome ");
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(RawText(T), "Welcome " + M + "Speaker" + M);

  P->TokenData()->SetEditMode(temDisplay);
  EXPECT_TRUE(T->ParseTokens());
  EXPECT_TRUE(T->MergeTokens());
  EXPECT_EQ(RawText(T), "Welcome Anna");
}

// Live spelling with the program's speller (Hunspell, en_US): a misspelled word of a focused
// text is reported to the controller on a right click; scripture and copyright texts are never
// checked.
TEST_F(TextFixture, ALiveMisspellingIsReportedOnRightClick) {
  const std::string Root = lmrtest::MakeTempDir("speller");
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"),
                                                  UTF8ToUTF16(Root + "/Spelling/"), UTF8ToUTF16(Root + "/program/"));
  ASSERT_TRUE(Speller);
  SC.FDisplayMode = dmEdit;
  struct Case {
    TkvSlideElementStyleType Type;
    bool Checked;
  } Cases[] = {{estText, true}, {estScripture, false}, {estCopyright, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Type));
    E->SetElementStyleType(C.Type);
    T->SetTextFromTextData(*Doc({u"Amazing graec how sweet"}));
    if (!Prepare()) {
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return T->ExistingResourceData()->WantUpdate(); }));
      ASSERT_TRUE(Prepare());
    }
    TkvTextResourceData* Data = T->ExistingResourceData();
    Data->FocusChanged(true);
    T->DoLiveSpelling(Speller);
    EXPECT_EQ(T->InputManager()->MisspelledWordCount(), C.Checked ? 1 : 0);
    // A right click on the word ("graec" starts at 9).
    T->InputManager()->SetCaretTextPos(TaeSelectionPos{11, false});
    TPointF At = T->InputManager()->CaretScreenPos();
    At.Y += T->InputManager()->CaretScreenHeight() / 2;
    SC.ClearCalls();
    EXPECT_EQ(Data->ContextPopup(At, nullptr), C.Checked);
    EXPECT_EQ(SC.Count("MisspelledWordRightClicked(graec)"), C.Checked ? 1 : 0);
    EXPECT_EQ(T->ClearLiveSpelling(), C.Checked);
    Data->FocusChanged(false);
  }
}

// Dragging a selection out: a press in the selection and a move past 6 pixels make the text the
// controller's drag resource (a shorter move does not); the drag offers the plain text twice,
// the editor's source id and the rich text.
TEST_F(TextFixture, ADraggedSelectionOffersItsFourFormats) {
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  TCursor Cursor = 0;
  EXPECT_FALSE(Data->MouseDown(TMouseButton::mbLeft, {ssLeft}, TPointF(10, 10), Cursor)) << "not focused";
  Data->FocusChanged(true);
  Data->SelectAll();
  T->InputManager()->SetCaretTextPos(TaeSelectionPos{4, false});
  const TPointF Caret = T->InputManager()->CaretScreenPos();
  Data->SelectAll();
  const TPointF In(Caret.X, Caret.Y + T->InputManager()->CaretScreenHeight() / 2);
  ASSERT_TRUE(Data->MouseDown(TMouseButton::mbLeft, {ssLeft}, In, Cursor));
  EXPECT_TRUE(Data->MouseMove({ssLeft}, TPointF(In.X + 5, In.Y), Cursor));
  EXPECT_EQ(SC.WantDragResource(), nullptr) << "within the 6-pixel threshold";
  EXPECT_TRUE(Data->MouseMove({ssLeft}, TPointF(In.X + 7, In.Y), Cursor));
  EXPECT_EQ(SC.WantDragResource(), T);
  EXPECT_TRUE(Data->MouseUp(TMouseButton::mbLeft, {}, TPointF(In.X + 7, In.Y), Cursor));

  const String Rich = T->RTF();
  Ref<IkvDataObject> D = TkvTextResource::CreateDragDataObject(u"Amazing grace", Rich, 4711);
  EXPECT_EQ(D->GetAsString(CF_UNICODETEXT), u"Amazing grace");
  EXPECT_EQ(D->GetAsString(CF_TEXT), u"Amazing grace");
  EXPECT_EQ(D->GetAsString(ClipboardFormatSourceID()), u"4711");
  EXPECT_EQ(D->GetAsString(ClipboardFormatRTF()), Rich);
  EXPECT_TRUE(D->IsMyData(4711));
  EXPECT_FALSE(D->IsMyData(4712));
}

// ---------------------------------------------------------------------------------------------
// Style values read at use, screen margins, the slide's margin limits and text-style defaults
// ---------------------------------------------------------------------------------------------

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// One paragraph per style, each with a plain run that takes its style's defaults.
std::unique_ptr<TaeTextData> StyledDoc(const std::vector<int32_t>& Styles) {
  auto D = std::make_unique<TaeTextData>();
  for (int32_t Style : Styles) {
    TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
    Para->AppendText(u"Amazing grace", nullptr, false);
    Para->SetTemplateStyleNo(Style);
  }
  return D;
}

}  // namespace

// Packages carry style values as they were written: margins and sizes that are not finite read
// as 0 where they are used, opacities are clamped to 0..100, and the stored values stay.
TEST_F(TextFixture, BadStyleValuesReadAsZeroOrClampedAndStayStored) {
  const float TW = float(P->TargetSize().Width());
  struct MarginCase {
    double Stored;
    float Pixels;
  } Margins[] = {{0.1, 0.1f * TW}, {NaN, 0}, {Inf, 0}, {-Inf, 0}};
  for (const MarginCase& C : Margins) {
    SCOPED_TRACE(C.Stored);
    E->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(C.Stored));
    EXPECT_FLOAT_EQ(E->MarginLeft(), C.Pixels);
    EXPECT_FLOAT_EQ(E->MarginXScaled(), C.Pixels + E->MarginRight());
    const double Kept = E->GetStylePropertyValue(u"Text_Margins", u"Left").AsDouble();
    EXPECT_TRUE(Kept == C.Stored || (std::isnan(Kept) && std::isnan(C.Stored)));
  }

  struct StyleCase {
    const char16_t* Key;
    TkvFieldType Type;
    Variant Value;
    uint8_t Alpha, ShadowAlpha;
    bool SizeZero, MarginZero;
  } Styles[] = {
      {u"Font_Opacity", dtInt, Variant(50), 128, 0, false, false},
      {u"Font_Opacity", dtInt, Variant(150), 255, 0, false, false},
      {u"Font_Opacity", dtInt, Variant(-20), 0, 0, false, false},
      {u"Shadow_Opacity", dtNumeric, Variant(NaN), 255, 0, false, false},
      {u"Shadow_Opacity", dtNumeric, Variant(250.0), 255, 255, false, false},
      {u"Font_Size", dtNumeric, Variant(NaN), 255, 0, true, false},
      {u"Font_Size", dtNumeric, Variant(Inf), 255, 0, true, false},
      {u"Left_Margin", dtNumeric, Variant(-Inf), 255, 0, false, true},
  };
  int64_t Revision = 100;
  for (const StyleCase& C : Styles) {
    SCOPED_TRACE(UTF16ToUTF8(C.Key));
    E->SetStylePropertyValue(TextStyleKey(101), u"Font_Opacity", dtInt, Variant(100));
    E->SetStylePropertyValue(TextStyleKey(101), u"Shadow_Opacity", dtInt, Variant(0));
    E->SetStylePropertyValue(TextStyleKey(101), u"Font_Size", dtNumeric, Variant(5.0));
    E->SetStylePropertyValue(TextStyleKey(101), u"Left_Margin", dtNumeric, Variant(0.05));
    E->SetStylePropertyValue(TextStyleKey(101), C.Key, C.Type, C.Value);
    std::unique_ptr<TaeTextAttributes> TA;
    std::unique_ptr<TaeParagraphAttributes> PA;
    ASSERT_TRUE(E->GetTextStyleDefaults(101, TA, PA, ++Revision));
    EXPECT_EQ(TA->Alpha(), C.Alpha);
    EXPECT_EQ(TA->ShadowAlpha(), C.ShadowAlpha);
    if (C.SizeZero) {
      TaeTextAttributes Zero;
      Zero.SetSize(0);
      EXPECT_EQ(TA->Size(), Zero.Size());
    } else
      EXPECT_GT(TA->Size(), 1.0f);
    EXPECT_EQ(PA->MarginLeftRaw(), C.MarginZero ? 0.0f : float(std::nearbyint(0.05 * TW)));
    const double Kept = E->GetStylePropertyValue(TextStyleKey(101), C.Key).AsDouble(), Was = C.Value.AsDouble();
    EXPECT_TRUE(Kept == Was || (std::isnan(Kept) && std::isnan(Was))) << "the stored value is kept";
  }
  std::unique_ptr<TaeTextAttributes> TA;
  std::unique_ptr<TaeParagraphAttributes> PA;
  EXPECT_FALSE(E->GetTextStyleDefaults(999, TA, PA, 0));
  EXPECT_EQ(TA, nullptr);
  EXPECT_EQ(PA, nullptr);
}

// The text is inset by the scaled margins plus the push, in the slide's screen units.
TEST_F(TextFixture, ScreenMarginsAddThePushToTheScaledMargins) {
  const float TH = float(P->TargetSize().Height());
  E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.85f);
  E->SetStylePropertyValue(u"Text_Margins", u"Top", dtNumeric, Variant(0.02));
  TkvSlideElement* Copyright = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
  Copyright->SetPositionLow(0.0f, 0.9f, 1.0f, 0.1f);
  TextOf(Copyright)->SetPlainText(u"(c) 2026");
  T->SetTextFromTextData(*Doc({u"Scaled"}));
  T->ReScale(0.5f);
  const TRectF M = E->ElementMarginsScaled();
  const TPointF TL = S->TargetValToScreen(TPointF(E->MarginLeftScaled(), E->MarginTopScaled()), true);
  const TPointF BR = S->TargetValToScreen(TPointF(E->MarginRightScaled(), E->MarginBottomScaled() + 0.05f * TH), true);
  EXPECT_NEAR(M.Left, TL.X, 1e-3);
  EXPECT_NEAR(M.Top, TL.Y, 1e-3);
  EXPECT_NEAR(M.Right, BR.X, 1e-3);
  EXPECT_NEAR(M.Bottom, BR.Y, 1e-3);
  // The push is not scaled with the text: only the margins are.
  EXPECT_NEAR(M.Bottom - S->TargetValToScreen(TPointF(0, E->MarginBottomScaled()), true).Y,
              S->TargetValToScreen(TPointF(0, 0.05f * TH), true).Y, 1e-3);
}

// The slide stores the push of every target and re-measures the auto-sized text of those whose
// push changed, and of no other.
TEST_F(TextFixture, MarginLimitsReMeasureOnlyTheTargetsWhosePushChanged) {
  E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.85f);  // 0.1 .. 0.95
  TkvSlideElement* Other = TkvPresentationsLoaderOps::CreateTextElement(S, u"FOLDBACK_TARGET");
  Other->SetPositionLow(0.1f, 0.1f, 0.8f, 0.5f);  // 0.1 .. 0.6, clear of the bottom line
  TkvSlideElement* Copyright = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
  Copyright->SetPositionLow(0.0f, 0.9f, 1.0f, 0.1f);
  TextOf(Copyright)->SetPlainText(u"(c) 2026");
  for (TkvSlideElement* X : {E, Other}) X->SetTextAutoSize(tasText);
  auto Revision = [](TkvSlideElement* X) {
    return RevisionFromVariant(X->GetStylePropertyValue(u"Text_Format", u"$revision$"));
  };
  auto Stored = [](TkvSlideElement* X, const char16_t* Key) {
    return X->StyleProperties()->GetPropertyValue(u"Text_Margins", Key, Variant()).AsDouble();
  };
  S->CheckAllMarginLimits();  // the first pass stores every target
  EXPECT_NEAR(Stored(E, u"$bottom$"), 0.05, 1e-6);
  EXPECT_EQ(Stored(Other, u"$bottom$"), 0.0);
  // Nothing moved: nothing is re-measured.
  for (TkvSlideElement* X : {E, Other})
    X->StyleProperties()->Field(u"Text_Format", u"$revision$", true, dtInt64)->SetAsVariant(Variant(int64_t(7)));
  S->CheckAllMarginLimits();
  EXPECT_EQ(Revision(E), 7);
  EXPECT_EQ(Revision(Other), 7);
  // The line moves up: only the content it overlaps is re-measured.
  Copyright->SetPositionLow(0.0f, 0.85f, 1.0f, 0.15f);
  S->CheckAllMarginLimits();
  EXPECT_NE(Revision(E), 7);
  EXPECT_EQ(Revision(Other), 7);
  EXPECT_NEAR(Stored(E, u"$bottom$"), 0.1, 1e-6);
}

// Style defaults go into the text once per style revision and output height; -1 takes only the
// styles the text uses.
TEST_F(TextFixture, StyleDefaultsArePushedOncePerRevisionAndOutputHeight) {
  T->SetTextFromTextData(*StyledDoc({101, 102}));
  E->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  auto Run = [&](int32_t I) { return T->SharedData()->TextData()->Paragraphs(I)->GetFirstRunAttribute(); };
  EXPECT_TRUE(E->UpdateTextStyleDefaults(-1, true));
  EXPECT_EQ(Run(0)->Font(), u"DejaVu Sans");
  EXPECT_FALSE(E->UpdateTextStyleDefaults(-1, true));
  EXPECT_TRUE(E->UpdateTextStyleDefaults(-1, false)) << "without the check every style in use goes again";
  // A style the text does not use changes: nothing is pushed.
  E->SetStylePropertyValue(TextStyleKey(103), u"Font_Opacity", dtInt, Variant(10));
  EXPECT_FALSE(E->UpdateTextStyleDefaults(-1, true));
  EXPECT_FALSE(E->UpdateTextStyleDefaults(103, false));
  // One the text uses: once.
  E->SetStylePropertyValue(TextStyleKey(102), u"Font_Opacity", dtInt, Variant(50));
  EXPECT_TRUE(E->UpdateTextStyleDefaults(-1, true));
  EXPECT_EQ(Run(1)->Alpha(), 128);
  EXPECT_FALSE(E->UpdateTextStyleDefaults(-1, true));
  // A new output height changes the point sizes: pushed again, then not.
  const float Before = Run(0)->Size();
  P->DPIHelper()->SetOutputSize(TRect(0, 0, 1280, 720));
  EXPECT_TRUE(E->UpdateTextStyleDefaults(-1, true));
  EXPECT_NE(Run(0)->Size(), Before);
  EXPECT_FALSE(E->UpdateTextStyleDefaults(-1, true));
  // An element without text pushes nothing.
  TkvSlideElement* Shape = S->CreateElement(etShape, -1);
  EXPECT_FALSE(Shape->UpdateTextStyleDefaults(-1, false));
}

// A master element of a presentation other than the global theme lends its cached set, with
// the element's own section over it; a global one does not: the element reads the chain.
TEST_F(TextFixture, AMasterElementLendsItsCachedStyleUnlessItIsGlobal) {
  TkvSlide* Local = AddSlide(P, u"LOCAL");
  TkvSlideElement* M = TkvPresentationsLoaderOps::CreateTextElement(Local, u"CONTENT");
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* GSong = AddSlide(Global, u"SONG");
  TkvSlideElement* G = TkvPresentationsLoaderOps::CreateTextElement(GSong, u"CONTENT");
  E->SetStylePropertyValue(TextStyleKey(101), u"Font_Bold", dtBoolean, Variant(true));
  struct Case {
    const char* Name;
    TkvSlideElement* Master;
    uint8_t Alpha;  // after the master's value changed at the same revision
  } Cases[] = {{"local master", M, 128}, {"global master", G, 204}};
  int64_t Revision = 40;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    E->SetMasterElement(C.Master);
    C.Master->SetStylePropertyValue(TextStyleKey(101), u"Font_Opacity", dtInt, Variant(50));
    ++Revision;
    std::unique_ptr<TaeTextAttributes> TA;
    std::unique_ptr<TaeParagraphAttributes> PA;
    ASSERT_TRUE(C.Master->GetTextStyleDefaults(101, TA, PA, Revision));
    EXPECT_EQ(TA->Alpha(), 128);
    // The master's value changes under the same revision: its cache still holds 50.
    C.Master->SetStylePropertyValue(TextStyleKey(101), u"Font_Opacity", dtInt, Variant(80));
    ASSERT_TRUE(E->GetTextStyleDefaults(101, TA, PA, Revision));
    EXPECT_EQ(TA->Alpha(), C.Alpha);
    EXPECT_TRUE(TA->IsBold()) << "the element's own value";
  }
  E->SetMasterElement(nullptr);
}

// The selection shows only while the text is focused; the picture is written for a person to look
// at.
TEST_F(TextFixture, TheSelectionShowsOnlyWhileFocused) {
  SC.FDisplayMode = dmPreview;
  T->SetTextFromTextData(*Doc(Song));
  ASSERT_TRUE(Prepare());
  // The selection's colours come from the user interface's style; these stand in for it.
  TaeRenderColors Colours;
  Colours.SelectionFill = 0xFF3060C0;
  Colours.SelectionForeground = 0xFFFFFFFF;
  T->ExistingResourceData()->TextRenderAgg()->SetRenderColors(Colours);
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  const std::vector<uint32_t> Plain = Draw();
  auto Differing = [&](const std::vector<uint32_t>& Px) {
    int64_t N = 0;
    for (size_t I = 0; I < Px.size(); ++I) {
      const uint32_t A = Px[I], B = Plain[I];
      for (int32_t Shift : {0, 8, 16})
        if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > 2) {
          ++N;
          break;
        }
    }
    return N;
  };
  T->SetFocusedLow(true);
  T->InputManager()->SetSelection(0, 30);
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  const std::vector<uint32_t> Selected = Draw();
  SavePng(Selected, W, H, "selection-focused.png");
  EXPECT_GT(Differing(Selected), 5000) << "the first line is drawn selected";
  T->SetFocusedLow(false);
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  const std::vector<uint32_t> Unfocused = Draw();
  // No selection background: what is black without a selection stays black (the selected
  // text itself is drawn once more in its own colour, which only touches glyph pixels).
  int64_t Lit = 0;
  for (size_t I = 0; I < Unfocused.size(); ++I)
    Lit += (Plain[I] & 0xFFFFFF) == 0 && ((Unfocused[I] >> 8) & 0xFF) > 0x40;
  EXPECT_EQ(Lit, 0);
}

// The soft caret of a focused text is painted into its texture, 4 pixels wide and centred on the
// caret; without focus none is.
TEST_F(TextFixture, ASoftCaretIsPaintedIntoTheTextureOfTheFocusedText) {
  SC.FDisplayMode = dmPreview;
  T->SetTextFromTextData(*Doc(Song));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  T->SetPaintSoftCaret(true);
  T->SetFocusedLow(true);
  T->InputManager()->SetCaretTextPos(TaeSelectionPos{40, false});
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(T->SharedData()->FPaintSoftCaret);
  const TRectF C = T->SharedData()->FSoftCaretRect;
  EXPECT_FLOAT_EQ(C.Width(), 4);
  EXPECT_FLOAT_EQ(C.Left + 2, T->InputManager()->CaretScreenPos().X);
  const std::vector<uint32_t> Px = Draw();
  SavePng(Px, W, H, "soft-caret.png");
  // The caret's column, in screen pixels: white from top to bottom of the caret.
  const TkvVectorRectF Paint = Data->GetPaintRect(E);
  const TRect Raster = T->SharedData()->FLastRenderRasterRect;
  const int32_t X = int32_t(std::floor(Paint.Left + (C.Left + 2) - float(Raster.Left)));
  const int32_t Y = int32_t(std::floor(Paint.Top + (C.Top + C.Bottom) / 2 - float(Raster.Top)));
  EXPECT_EQ(Px[size_t(Y) * W + size_t(X)] & 0xFFFFFF, 0xFFFFFFu);
  T->SetFocusedLow(false);
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  EXPECT_FALSE(T->SharedData()->FPaintSoftCaret);
  EXPECT_NE(Draw()[size_t(Y) * W + size_t(X)] & 0xFFFFFF, 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// The caret, the highlighted style, raster bounds and pop-up points
// ---------------------------------------------------------------------------------------------

// The caret rectangle comes from the last render (4 units wide, as high as the caret; none while
// a selection shows); the drop point of a drag has its own.
TEST_F(TextFixture, TheCaretAndTheDropPointGiveTheirRectangles) {
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  TkvVectorRectF R;
  EXPECT_FALSE(Data->GetCaretDims(false, R)) << "no caret before the text is focused";
  Data->FocusChanged(true);
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(Data->GetCaretDims(false, R));
  const TPointF Caret = T->InputManager()->CaretScreenPos();
  EXPECT_FLOAT_EQ(R.Left, Caret.X);
  EXPECT_FLOAT_EQ(R.Top, Caret.Y);
  EXPECT_FLOAT_EQ(R.Width, 4);
  EXPECT_FLOAT_EQ(R.Height, T->InputManager()->CaretScreenHeight());
  EXPECT_TRUE(E->ForegroundPainter()->GetCaretDims(false, R)) << "the painter asks the text";
  Data->SelectAll();
  ASSERT_TRUE(Prepare());
  EXPECT_FALSE(Data->GetCaretDims(false, R)) << "a selection shows no caret";

  EXPECT_FALSE(Data->GetCaretDims(true, R)) << "no drag over the text";
  T->InputManager()->UpdateDropPoint(TPointF(Caret.X - 1, Caret.Y + 2));
  ASSERT_TRUE(T->InputManager()->DropPointValid());
  ASSERT_TRUE(Data->GetCaretDims(true, R));
  EXPECT_FLOAT_EQ(R.Left, T->InputManager()->DropPointScreenPos().X);
  EXPECT_FLOAT_EQ(R.Width, 4);
  EXPECT_FLOAT_EQ(R.Height, T->InputManager()->DropPointScreenHeight());
  EXPECT_GT(R.Height, 0);
  T->InputManager()->ClearDropPoint();
  EXPECT_FALSE(Data->GetCaretDims(true, R));
}

// While a theme is edited the text style under the caret is drawn highlighted: moving the caret
// into another style renders again with that one and tells the controller; outside the theme
// editor nothing is highlighted, and a caret move only tells the controller.
TEST_F(TextFixture, ThemeEditingHighlightsTheStyleUnderTheCaret) {
  ASSERT_TRUE(E->IsThemeType());
  SC.FDisplayMode = dmEdit;
  SC.SetThemeEditor(true);
  auto D = Doc({u"Amazing grace", u"Amazing grace"});
  D->Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->SetTemplateStyle(3);
  D->Paragraphs(1)->RunAttributeList().GetRunAttributes(0)->SetTemplateStyle(5);
  T->SetTextFromTextData(*D);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(T->SharedData()->FHighlightTemplateStyle, -1) << "no caret yet";
  TkvTextResourceData* Data = T->ExistingResourceData();
  // The highlight takes the selection's colours, which come from the user interface's style.
  TaeRenderColors Colours;
  Colours.SelectionFill = 0xFF3060C0;
  Colours.SelectionForeground = 0xFFFFFFFF;
  Data->TextRenderAgg()->SetRenderColors(Colours);
  Data->FocusChanged(true);  // the caret goes to the end: the second paragraph
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(T->SharedData()->FHighlightTemplateStyle, 5);
  const std::vector<uint32_t> Px = Draw();
  SavePng(Px, W, H, "theme-highlight.png");
  // The highlighted paragraph is the lower half of the text: its background is lit.
  const TkvVectorRectF Paint = Data->GetPaintRect(E);
  auto Lit = [&](float Top, float Bottom) {
    int64_t N = 0;
    for (int32_t Y = std::max(0, int32_t(Top)); Y < std::min(H, int32_t(Bottom)); ++Y)
      for (int32_t X = std::max(0, int32_t(Paint.Left)); X < std::min(W, int32_t(Paint.GetRight())); ++X)
        N += (Px[size_t(Y) * W + size_t(X)] & 0xFFFFFF) != 0;
    return N;
  };
  const float Mid = Paint.Top + Paint.Height / 2;
  EXPECT_GT(Lit(Mid, Paint.GetBottom()), 2 * Lit(Paint.Top, Mid));

  SC.ClearCalls();
  T->InputManager()->CaretMoveToParagraph(0);
  EXPECT_FALSE(T->Prepared()) << "the highlight moves";
  EXPECT_EQ(SC.Count("CaretChanged"), 1);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(T->SharedData()->FHighlightTemplateStyle, 3);

  SC.SetThemeEditor(false);
  T->InvalidateTexture(false);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(T->SharedData()->FHighlightTemplateStyle, -1);
  SC.ClearCalls();
  T->InputManager()->CaretMoveToParagraph(1);
  EXPECT_EQ(SC.Count("CaretChanged"), 1);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(T->SharedData()->FHighlightTemplateStyle, -1);
}

namespace {

// A host window whose client area starts at (100, 200) on the desktop.
class TOffsetWindow : public TInterfacedObject, public IkvPresWinResponder {
 public:
  void ResetCursor() override {}
  TPointF ClientToScreen(const TPointF& Point) override { return TPointF(Point.X + 100, Point.Y + 200); }
  TPointF ScreenToClient(const TPointF& Point) override { return TPointF(Point.X - 100, Point.Y - 200); }
};

}  // namespace

// A content point reaches the desktop through the painter's content rectangle, the element's
// place in the window and the host window; the editor's pop-ups are placed that way. Without a
// host window the point stays.
TEST_F(TextFixture, ContentPointsReachTheDesktopThroughTheHostWindow) {
  SC.FDisplayMode = dmEdit;
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  TPointF Pt(10, 20);
  E->ResourceXYToScreen(E->ForegroundPainter(), Pt);
  EXPECT_EQ(Pt, TPointF(10, 20)) << "no host window";

  Ref<IkvPresWinResponder> Window = MakeRef<TOffsetWindow>();
  SC.SetParentWinResponder(Window.get());
  TPointF Expected(10, 20);
  E->ForegroundPainter()->ResourceXYToScreen(Expected);
  const TkvVectorRectF M = E->MouseDims();
  Expected = TPointF(Expected.X + M.Left + 100, Expected.Y + M.Top + 200);
  E->ResourceXYToScreen(E->ForegroundPainter(), Pt);
  EXPECT_FLOAT_EQ(Pt.X, Expected.X);
  EXPECT_FLOAT_EQ(Pt.Y, Expected.Y);
  EXPECT_GT(Pt.X, 100 + M.Left) << "the element's own place counts";
  // The input manager asks the same way.
  TPointF ViaEditor(10, 20);
  ASSERT_TRUE(bool(T->InputManager()->OnTranslateEditorPointToScreen));
  T->InputManager()->OnTranslateEditorPointToScreen(nullptr, ViaEditor);
  EXPECT_EQ(ViaEditor, Pt);
  E->ResourceXYToScreen(nullptr, ViaEditor);
  EXPECT_EQ(ViaEditor, Pt) << "no painter";
  SC.SetParentWinResponder(nullptr);
}

// The raster bounds: the unclipped extent of the last raster on screen; before any raster the
// visible part of the given rectangle; the rectangle itself without an element.
TEST_F(TextFixture, RasterBoundsAreTheUnclippedRasterOrTheVisiblePart) {
  SC.FDisplayMode = dmPreview;
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  TkvTextResourceData* Data = Bind();
  const TkvVectorRectF Screen = E->ScreenDims();
  const TkvVectorRectF Before = Data->GetRasterBounds(E, Screen);
  EXPECT_FLOAT_EQ(Before.Left, -Screen.Left);
  EXPECT_FLOAT_EQ(Before.Width, float(W));
  EXPECT_EQ(Data->GetRasterBounds(nullptr, Screen), Screen);

  T->SetTextFromTextData(*Doc(Song));
  ASSERT_TRUE(Prepare());
  const TRectF U = T->SharedData()->FLastUnclippedRasterRect;
  ASSERT_GT(U.Width(), 0);
  const TkvVectorRectF After = Data->GetRasterBounds(E, Screen);
  EXPECT_FLOAT_EQ(After.Left, Screen.Left + U.Left);
  EXPECT_FLOAT_EQ(After.Top, Screen.Top + U.Top);
  EXPECT_FLOAT_EQ(After.Width, U.Width());
  EXPECT_FLOAT_EQ(After.Height, U.Height());
  // The ink lies inside the raster bounds.
  const TkvVectorRectF Text = Data->GetTextBounds(E, Screen);
  EXPECT_GE(Text.Left, After.Left - 1);
  EXPECT_LE(Text.GetRight(), After.GetRight() + 1);
}

// ---------------------------------------------------------------------------------------------
// Drops, the full spell check, the clipboard and the attribute commands
// ---------------------------------------------------------------------------------------------

// Text dragged onto the element: another editor's text is copied in at the drop point, this
// editor's own selection is moved there, data without text is refused; leaving clears the drop
// point.
TEST_F(TextFixture, DropsCopyOtherTextAndMoveTheEditorsOwn) {
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  TkvTextResourceData* Data = T->ExistingResourceData();
  TaeInputManager& IM = *T->InputManager();
  // The point (content pixels) in front of text position Pos.
  auto PointAt = [&](int32_t Pos) {
    IM.SetCaretTextPos(TaeSelectionPos{Pos, false});
    TPointF Pt = IM.CaretScreenPos();
    Pt.Y += IM.CaretScreenHeight() / 2;
    return Pt;
  };
  uint32_t Effect = 99;
  Ref<IkvDataObject> Nothing = TkvDataObjectWin::CreateDragObject(nullptr);
  Nothing->SetAsString(ClipboardFormatSourceID(), u"1");
  Data->DragOver(Nothing.get(), PointAt(9), Effect);
  EXPECT_EQ(Effect, DragEffectNone) << "no text in it";
  EXPECT_FALSE(Data->DragDrop(Nothing.get(), PointAt(9)));

  Ref<IkvDataObject> Other = TkvDataObjectWin::CreateDragObject(nullptr);
  Other->SetAsString(CF_UNICODETEXT, u"sweet ");
  Other->SetAsString(ClipboardFormatSourceID(), IntToStr(IM.SourceID() + 1));
  const TPointF Before9 = PointAt(9);
  Data->DragOver(Other.get(), Before9, Effect);
  EXPECT_EQ(Effect, DragEffectCopy);
  TkvVectorRectF Drop;
  EXPECT_TRUE(Data->GetCaretDims(true, Drop)) << "the drop point shows";
  Data->DragLeave();
  EXPECT_FALSE(Data->GetCaretDims(true, Drop));
  Data->DragOver(Other.get(), Before9, Effect);
  ASSERT_TRUE(Data->DragDrop(Other.get(), Before9));
  EXPECT_EQ(T->PlainText(), u"Amazing sweet grace");
  EXPECT_FALSE(T->Prepared()) << "the text changed";

  // "Amazing " selected and dragged behind "grace".
  ASSERT_TRUE(Prepare());
  IM.SetSelection(1, 8);
  const String Selected = IM.SelectedTextPlain(true);
  ASSERT_EQ(Selected, u"Amazing ");
  Ref<IkvDataObject> Own = TkvTextResource::CreateDragDataObject(Selected, IM.SelectedRTF(true), IM.SourceID());
  IM.SetSelection(1, 8);
  const TPointF AtEnd = PointAt(20);
  IM.SetSelection(1, 8);
  Data->DragOver(Own.get(), AtEnd, Effect);
  EXPECT_EQ(Effect, DragEffectMove);
  ASSERT_TRUE(Data->DragDrop(Own.get(), AtEnd));
  EXPECT_EQ(T->PlainText(), u"sweet graceAmazing");
}

namespace {

// Stands in for the user at the spelling dialog: takes the speller's suspect words in turn,
// selecting each as the dialog does, replaces the first with Replacement, and notes what the
// text showed meanwhile.
class TScriptedSpellDialog : public TInterfacedObject, public IaeSpellerDialogCheck {
 public:
  TScriptedSpellDialog(Ref<IaeSpeller> Speller, std::function<void()> WhileOpen)
      : FSpeller(std::move(Speller)), FWhileOpen(std::move(WhileOpen)) {}
  void Check(const Ref<IaeSpellerParser>& Parser, TaeInputManager* InputManager, bool& Canceled) override {
    ++Opened;
    int32_t Pos = 0;
    for (String W = FSpeller->ParsingEngine_NextSuspectWord(Parser, Pos); !W.empty();
         W = FSpeller->ParsingEngine_NextSuspectWord(Parser, Pos)) {
      Words.push_back(UTF16ToUTF8(W));
      InputManager->SetSelection(Pos, int32_t(W.size()));
      if (FWhileOpen) FWhileOpen();
      InputManager->CenterCaretLineForSpellcheck();  // as the dialog does to show the word
      if (Fail) throw Exception(u"dialog failed");
      if (Words.size() == 1 && !Replacement.empty()) {  // an empty replacement replaces nothing
        InputManager->InsertText(false, Replacement, false);
        FSpeller->ParsingEngine_SetPosition(Parser, Pos + int32_t(Replacement.size()) - 1);
        InputManager->SetSelection(Pos, int32_t(Replacement.size()));
      }
    }
    Canceled = Cancel;
  }
  int32_t Opened = 0;
  std::vector<std::string> Words;
  String Replacement = u"grace";
  bool Fail = false;
  bool Cancel = false;

 private:
  Ref<IaeSpeller> FSpeller;
  std::function<void()> FWhileOpen;
};

}  // namespace

// The full spell check hands the dialog the text's lock for its reads and changes of the text
// (the render and prepare threads read the text under it), and runs the dialog without it.
TEST_F(TextFixture, TheFullSpellCheckHandsTheDialogTheTextsLock) {
  const std::string Root = lmrtest::MakeTempDir("speller-lock");
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"),
                                                  UTF8ToUTF16(Root + "/Spelling/"), UTF8ToUTF16(Root + "/program/"));
  ASSERT_TRUE(Speller);
  T->SetTextFromTextData(*Doc({u"Amazing graec"}));
  struct TProbe : public TInterfacedObject, public IaeSpellerDialogCheck {
    TkvTextResource* Text = nullptr;
    std::function<void()> Lock, UnLock;
    bool FreeDuringCheck = false, HeldByTheLock = false, FreeAfterUnLock = false;
    bool LockFree() {
      bool Free = false;
      std::thread([&] {
        Free = Text->TryLock();
        if (Free) Text->UnLock();
      }).join();
      return Free;
    }
    void SetTextLock(std::function<void()> L, std::function<void()> U) override {
      Lock = std::move(L);
      UnLock = std::move(U);
    }
    void Check(const Ref<IaeSpellerParser>&, TaeInputManager*, bool& Canceled) override {
      FreeDuringCheck = LockFree();
      if (Lock && UnLock) {
        Lock();
        HeldByTheLock = !LockFree();
        UnLock();
        FreeAfterUnLock = LockFree();
      }
      Canceled = false;
    }
  };
  auto Probe = MakeRef<TProbe>();
  Probe->Text = T;
  bool Canceled = true;
  T->DoFullSpellCheck(Speller, Probe, Canceled);
  EXPECT_TRUE(Probe->FreeDuringCheck) << "the dialog waits for the user without the lock";
  EXPECT_TRUE(Probe->HeldByTheLock) << "the lock handed over is the text's";
  EXPECT_TRUE(Probe->FreeAfterUnLock);
  EXPECT_FALSE(Probe->Lock) << "taken back after the check";
}

// The full spell check walks the text with the program's speller (Hunspell, en_US): live
// spelling is suspended and the selected word is drawn although the text is not focused; the
// selection goes afterwards, also when the dialog fails. Scripture and copyright are not checked.
TEST_F(TextFixture, TheFullSpellCheckShowsTheWordsAndRestoresItsFlags) {
  const std::string Root = lmrtest::MakeTempDir("speller-full");
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"),
                                                  UTF8ToUTF16(Root + "/Spelling/"), UTF8ToUTF16(Root + "/program/"));
  ASSERT_TRUE(Speller);
  SC.FDisplayMode = dmEdit;
  struct Seen {
    bool NoLive = false, Dialog = false, SelectionShown = false;
  } During;
  // Another slide is the current one until the dialog shows a word of this text.
  TkvSlide* Other = AddSlide(P);
  auto WhileOpen = [&] {
    During.NoLive = T->NoLiveSpellCheck();
    During.Dialog = T->SpellCheckingDialog();
    T->InvalidateTexture(false);
    Prepare();  // at once or on the text renderer thread: the inputs are set either way
    During.SelectionShown = !T->SharedData()->FHideSelection;
  };
  struct Case {
    TkvSlideElementStyleType Type;
    std::vector<std::string> Words;
    String Text;
  } Cases[] = {{estText, {"graec", "swete"}, u"Amazing grace how swete"},
               {estScripture, {}, u"Amazing graec how swete"},
               {estCopyright, {}, u"Amazing graec how swete"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Type));
    E->SetElementStyleType(C.Type);
    T->SetTextFromTextData(*Doc({u"Amazing graec how swete"}));
    if (!Prepare()) {
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return T->ExistingResourceData()->WantUpdate(); }));
      ASSERT_TRUE(Prepare());
    }
    During = Seen();
    P->SetCurrentSlide(Other);
    T->ExistingResourceData()->FocusChanged(false);
    auto Dialog = MakeRef<TScriptedSpellDialog>(Speller, WhileOpen);
    Dialog->Cancel = true;
    bool Canceled = false;
    T->DoFullSpellCheck(Speller, Dialog, Canceled);
    EXPECT_EQ(Dialog->Words, C.Words);
    EXPECT_EQ(T->PlainText(), C.Text);
    EXPECT_EQ(Canceled, !C.Words.empty());
    EXPECT_EQ(Dialog->Opened, C.Words.empty() ? 0 : 1);
    if (!C.Words.empty()) {
      EXPECT_TRUE(During.NoLive);
      EXPECT_TRUE(During.Dialog);
      EXPECT_TRUE(During.SelectionShown) << "the word is drawn selected while the dialog shows it";
      EXPECT_EQ(P->CurrentSlide(), S) << "showing a word makes its slide the current one";
      EXPECT_TRUE(T->Focused());
    }
    EXPECT_FALSE(T->SelectionExists());
    EXPECT_FALSE(T->NoLiveSpellCheck());
    EXPECT_FALSE(T->SpellCheckingDialog());
  }
  E->SetElementStyleType(estText);
  T->SetTextFromTextData(*Doc({u"Amazing graec"}));
  auto Failing = MakeRef<TScriptedSpellDialog>(Speller, nullptr);
  Failing->Fail = true;
  bool Canceled = true;
  EXPECT_THROW(T->DoFullSpellCheck(Speller, Failing, Canceled), Exception);
  EXPECT_FALSE(Canceled);
  EXPECT_FALSE(T->NoLiveSpellCheck());
  EXPECT_FALSE(T->SpellCheckingDialog());
}

// The slide and the presentation walk their visible text elements in order for the full spell
// check (the selected ones only when asked); the walk ends at the first cancel.
TEST_F(TextFixture, TheSpellCheckWalksSlidesAndElementsUntilCanceled) {
  const std::string Root = lmrtest::MakeTempDir("speller-walk");
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"),
                                                  UTF8ToUTF16(Root + "/Spelling/"), UTF8ToUTF16(Root + "/program/"));
  ASSERT_TRUE(Speller);
  SC.FDisplayMode = dmEdit;
  T->SetTextFromTextData(*Doc({u"frist"}));
  TkvSlideElement* Second = TkvPresentationsLoaderOps::CreateTextElement(S, u"SECOND");
  TextOf(Second)->SetTextFromTextData(*Doc({u"secnd"}));
  TkvSlideElement* Hidden = TkvPresentationsLoaderOps::CreateTextElement(S, u"HIDDEN");
  TextOf(Hidden)->SetTextFromTextData(*Doc({u"hiddn"}));
  Hidden->SetHidden(true);
  TkvSlide* Next = AddSlide(P);
  TkvSlideElement* Third = TkvPresentationsLoaderOps::CreateTextElement(Next, u"CONTENT");
  TextOf(Third)->SetTextFromTextData(*Doc({u"thrid"}));
  P->SetCurrentSlide(S);
  Second->SetSelected(true);

  struct Case {
    const char* Name;
    bool WholePresentation;
    TkvSpellCheckScope Scope;
    bool Cancel;
    std::vector<std::string> Words;
  } Cases[] = {
      {"slide", false, scsSlide, false, {"frist", "secnd"}},
      {"selected elements", false, scsSelectedTextElement, false, {"secnd"}},
      {"presentation", true, scsPresentation, false, {"frist", "secnd", "thrid"}},
      {"presentation, one slide", true, scsSlide, false, {"frist", "secnd"}},
      {"canceled at the first", true, scsPresentation, true, {"frist"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Dialog = MakeRef<TScriptedSpellDialog>(Speller, nullptr);
    Dialog->Replacement = u"";
    Dialog->Cancel = C.Cancel;
    bool Canceled = !C.Cancel;
    if (C.WholePresentation)
      P->SpellCheckTextResources(Speller, Dialog, C.Scope, Canceled);
    else
      S->SpellCheckTextResources(Speller, Dialog, C.Scope, Canceled);
    EXPECT_EQ(Dialog->Words, C.Words);
    EXPECT_EQ(Canceled, C.Cancel);
    P->SetCurrentSlide(S);
  }
}

// The clipboard through the class library's clipboard service: text the editor takes replaces
// the document (rich text with its attributes, other text as plain lines); anything else leaves
// it alone. The rich-text source goes onto the clipboard as text.
TEST_F(TextFixture, TheClipboardsTextReplacesTheDocument) {
  TFakePlatform Platform;
  InitClipboardLinux();
  auto Put = [&](const String& Format, const std::string& Utf8) {
    Platform.Clipboard->SetFormats({{Format, TBytes(Utf8.begin(), Utf8.end())}});
  };
  T->SetTextFromTextData(*Doc({u"Amazing grace"}));
  ASSERT_TRUE(Prepare());
  Put(u"image/png", "\x89PNG");
  T->ExistingResourceData()->SetTextFromClipboard();
  EXPECT_EQ(T->PlainText(), u"Amazing grace");
  EXPECT_TRUE(T->Prepared()) << "nothing the editor takes: unchanged";

  Put(u"CF_UNICODETEXT", "How sweet\r\nthe sound");
  T->ExistingResourceData()->SetTextFromClipboard();
  ASSERT_EQ(T->SharedData()->TextData()->ParagraphCount(), 2);
  EXPECT_EQ(T->SharedData()->TextData()->Paragraphs(0)->TextNoObjs(), u"How sweet\u2029");
  EXPECT_EQ(T->SharedData()->TextData()->Paragraphs(1)->TextNoObjs(), u"the sound\u2029");
  EXPECT_FALSE(T->Prepared());

  // Rich text from another text keeps its font and size.
  TkvTextResource Other;
  Other.SetTextFromTextData(*Doc({u"That saved a wretch"}, 33));
  Put(u"Rich Text Format", UTF16ToUTF8(Other.RTF()));
  T->SetTextFromClipboard();
  EXPECT_EQ(T->PlainText(), u"That saved a wretch");
  const TaeTextAttributes* A = T->SharedData()->TextData()->Paragraphs(0)->RunAttributeList().GetRunAttributes(0);
  EXPECT_EQ(A->Font(), u"DejaVu Sans");
  EXPECT_FLOAT_EQ(A->Size(), 33);

  T->ExistingResourceData()->DumpRTFSourceToClipboard();
  TBytes B;
  ASSERT_TRUE(Platform.Clipboard->GetFormat(u"CF_UNICODETEXT", B));
  EXPECT_EQ(UTF8ToUTF16(std::string(B.begin(), B.end())), T->RTF());
  EXPECT_FALSE(Platform.Clipboard->HasFormat(u"Rich Text Format")) << "the source as text, not as rich text";
}

// Attribute commands reach the whole text while it is not focused and the selection while it
// is; the size and list-level checks look at the same scope.
TEST_F(TextFixture, AttributeCommandsReachTheWholeTextOrTheSelection) {
  SC.FDisplayMode = dmEdit;
  auto D = Doc({u"Amazing grace", u"How sweet"});
  D->Paragraphs(0)->ParagraphAttributes().SetListLevel(7);
  D->Paragraphs(1)->ParagraphAttributes().SetListLevel(0);
  T->SetTextFromTextData(*D);
  ASSERT_TRUE(Prepare());
  TaeTextData& Doc2 = *T->SharedData()->TextData();
  auto Run = [&](int32_t Para, int32_t RunIndex) {
    return Doc2.Paragraphs(Para)->RunAttributeList().GetRunAttributes(RunIndex);
  };

  T->SetAttribute(avSize, Variant(30.0));
  EXPECT_FLOAT_EQ(Run(0, 0)->Size(), 30);
  EXPECT_FLOAT_EQ(Run(1, 0)->Size(), 30);
  EXPECT_FALSE(T->CanListLevelInc()) << "the first paragraph is at the deepest level";
  EXPECT_FALSE(T->CanListLevelDec()) << "the second is at the top";
  EXPECT_TRUE(T->CanFontSizeDec());

  TkvTextResourceData* Data = T->ExistingResourceData();
  Data->FocusChanged(true);
  T->InputManager()->SetSelection(9, 5);  // "grace"
  ASSERT_TRUE(T->SelectionExists());
  T->SetAttribute(avBold, Variant(true));
  ASSERT_GE(Doc2.Paragraphs(0)->RunCount(), 2);
  EXPECT_FALSE(Run(0, 0)->IsBold()) << "\"Amazing \" is not selected";
  int32_t BoldRuns = 0;
  for (int32_t I = 0; I < Doc2.Paragraphs(0)->RunCount(); ++I) BoldRuns += Run(0, I)->IsBold();
  EXPECT_GE(BoldRuns, 1) << UTF16ToUTF8(T->RTF());
  EXPECT_FALSE(Run(1, 0)->IsBold());
  EXPECT_FALSE(T->CanListLevelInc());
  EXPECT_TRUE(T->CanListLevelDec()) << "only the first paragraph is selected";
  // The selection's summary and template styles.
  TaeTextAttributes Sel;
  TaeParagraphAttributes SelPara;
  T->UpdateSelectionTextAttributes(Sel, SelPara);
  EXPECT_TRUE(Sel.IsBold());
  EXPECT_EQ(SelPara.ListLevel(), 7);
  EXPECT_NE(T->CreateSelectedTextStyleList(), nullptr);
  EXPECT_FALSE(Data->IsAllSelected());
  Data->SelectAll();
  EXPECT_TRUE(Data->IsAllSelected());
  Data->FocusChanged(false);
  EXPECT_FALSE(Data->IsAllSelected()) << "only a focused text reports its selection";
}
