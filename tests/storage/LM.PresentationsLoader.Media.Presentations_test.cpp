// What the loader makes of media rows and resources: presentations around a resource, media
// rows put into presentations, onto slides (the editor's drop) and into stored presentations,
// library items loaded, and slides inserted into another presentation. A real profile with its
// media library and library folders, media files written by the tests (pictures through the
// bitmap codecs, videos through libavformat), package databases written by the loader's writer
// and the test show controller on a real rendering context.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.Context.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideElementWeb.h"
#include "LM.TokenData.h"
#include "TestMediaLibrary.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;
using Loader = TkvPresentationsLoader;
using Ops = TkvPresentationsLoaderOps;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// A controller with a presentation list and an output of W x H, painting through Renderer
// (nil: no rendering context).
class TMediaController : public lmrtest::TTestShowController {
 public:
  TMediaController(lmrtest::TTestRenderer* Renderer, int32_t W, int32_t H) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    if (Renderer) RendererContext()->Resize(float(W), float(H), 1);
    SetOutputSize(FTargetSize);
    if (Renderer) RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(W), float(H)));
  }
  ~TMediaController() override { delete FPresentationList; }
};

class LoaderMediaPresentations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
  }
  TkvSQLDB& Media() { return *Lib.DB; }

  lmrtest::TMediaLibrary Lib;
  std::string Dir = lmrtest::MakeTempDir("mediapres");
};

// The slide's media: the uid of the resource of the last "BACKGROUND" (or "AUDIO") element
// that holds one of its own; empty when none.
String MediaUID(TkvSlide* S, const String& ElementUID = u"BACKGROUND") {
  String UID;
  for (int32_t I = 0; I < S->ElementCount(); ++I) {
    TkvSlideElement* E = S->Elements(I);
    if (E->UID() == ElementUID && E->ForegroundPainter()->OwnResource())
      UID = E->ForegroundPainter()->OwnResource()->UID();
  }
  return UID;
}

// A picture resource of its own uid with a usage type (mutForeground: the slide that takes it
// plays it interactively).
TkvImageResource* Picture(const String& UID, TkvMediaUsageType Usage) {
  auto* R = new TkvImageResource();
  R->SetUID(UID);
  R->SetUsageType(Usage);
  return R;
}

// --- Presentations built from resources --------------------------------------------------------

// The web presentation: one slide, the hidden "WEB" element first and the picture second, both
// over the whole slide; the still is a JPEG in the file manager's temporary folder whose
// SHA-256 the resource carries.
TEST_F(LoaderMediaPresentations, WebPresentationHoldsThePageAndItsStill) {
  TkvBitmap Still(64, 36);
  Still.Clear(0xFF3060C0);
  std::unique_ptr<TkvPresentation> P(
      Loader::CreateWebPresentation(Lib.FM, u"News", u"https://example.org/", true, &Still));
  ASSERT_TRUE(P);
  EXPECT_EQ(P->PresentationType(), ptWeb);
  EXPECT_EQ(P->Title(), u"News");
  ASSERT_EQ(P->SlideCount(), 1);
  TkvSlide* S = P->Slides(0);
  // Beside the slide's own "BACKGROUND" and "AUDIO": the page element, then the still.
  ASSERT_EQ(S->ElementCount(), 4);
  EXPECT_TRUE(S->FindElementByUID(u"BACKGROUND"));
  EXPECT_TRUE(S->FindElementByUID(u"AUDIO"));
  TkvSlideElement* Web = S->Elements(2);
  TkvSlideElement* Image = S->Elements(3);
  EXPECT_EQ(Web->ElementType(), etWeb);
  EXPECT_EQ(Image->ElementType(), etImage);
  EXPECT_EQ(Web->UID(), u"WEB");
  EXPECT_TRUE(Web->Hidden());
  EXPECT_EQ(Web->MasterOverrides(), TkvMasterOverrides{mofForeground});
  auto* Page = dynamic_cast<TkvWebResource*>(Web->ForegroundPainter()->OwnResource());
  ASSERT_TRUE(Page);
  EXPECT_EQ(Page->UID(), u"WEB");
  EXPECT_EQ(Page->URL(), u"https://example.org/");
  EXPECT_TRUE(Page->RemoveScrollBars());
  EXPECT_FALSE(Image->Hidden());
  EXPECT_TRUE(Image->MasterOverrides().Contains(mofForeground));
  for (TkvSlideElement* E : {Web, Image}) {
    EXPECT_FLOAT_EQ(E->X(), 0);
    EXPECT_FLOAT_EQ(E->Y(), 0);
    EXPECT_FLOAT_EQ(E->Width(), 1);
    EXPECT_FLOAT_EQ(E->Height(), 1);
  }
  auto* Jpeg = dynamic_cast<TkvImageResource*>(Image->ForegroundPainter()->OwnResource());
  ASSERT_TRUE(Jpeg);
  EXPECT_EQ(Image->ForegroundPainter()->AspectRatio(), arMaintain);
  const std::string File = S8(Jpeg->FileName());
  EXPECT_EQ(Jpeg->OrgFileName(), Jpeg->FileName());
  EXPECT_EQ(fs::path(File).parent_path(), fs::path(S8(Lib.FM->TempPath())).parent_path()) << File;
  EXPECT_EQ(fs::path(File).extension(), ".jpg");
  ASSERT_TRUE(fs::exists(File));
  EXPECT_EQ(Jpeg->FileSize(), int64_t(fs::file_size(File)));
  std::ifstream In(File, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Bytes.substr(0, 3), std::string("\xFF\xD8\xFF")) << "a JPEG";
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  ASSERT_EQ(EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Len, EVP_sha256(), nullptr), 1);
  std::string Hex;
  for (unsigned int I = 0; I < Len; ++I) {
    char B[3];
    snprintf(B, sizeof B, "%02x", Digest[I]);
    Hex += B;
  }
  EXPECT_EQ(S8(Jpeg->FileHash()), Hex);
  // A second still gets a name of its own.
  std::unique_ptr<TkvPresentation> Q(Loader::CreateWebPresentation(Lib.FM, u"Again", u"x", false, &Still));
  EXPECT_NE(dynamic_cast<TkvImageResource*>(Q->Slides(0)->Elements(3)->ForegroundPainter()->OwnResource())->FileName(),
            Jpeg->FileName());
}

// Around a resource: the kind's type (ptNone for a text resource), the resource's metadata,
// uid and revisions; in a list the list owns it; a global theme given is copied, and
// changing the copy leaves the theme alone.
TEST_F(LoaderMediaPresentations, PresentationAroundAResource) {
  auto* Text = new TkvTextResource();
  Text->SetUID(u"T1");
  std::unique_ptr<TkvPresentation> None(Loader::CreatePresentationFromResource(nullptr, Text, nullptr, false));
  EXPECT_EQ(None->PresentationType(), ptNone);
  EXPECT_EQ(None->UID(), u"T1");
  ASSERT_EQ(None->SlideCount(), 1);

  TMediaController C(nullptr, 1920, 1080);
  auto Global = std::make_unique<TkvPresentation>(nullptr, ptTheme);
  Global->SetUID(u"GLOBAL");
  Global->SetTitle(u"The global theme");
  Global->CreateSlide();
  auto* Video = new TkvVideoResource();
  Video->SetUID(u"V1");
  Video->SetTitle(u"Clip");
  Video->SetAuthor(u"Ann");
  Video->SetCopyright(u"(c) Ann");
  Video->SetDescription(u"Morning");
  Video->SetTags(u"sun");
  Video->SetLayoutRev(41);
  Video->SetRevision(42);
  TkvPresentation* P = Loader::CreatePresentationFromResource(C.PresentationList(), Video, Global.get(), false);
  ASSERT_TRUE(P);
  EXPECT_EQ(P->Owner(), C.PresentationList());
  EXPECT_EQ(C.PresentationList()->Count(), 1);
  EXPECT_EQ(P->PresentationType(), ptVideo);
  EXPECT_EQ(P->UID(), u"V1");
  EXPECT_EQ(P->Title(), u"Clip");
  EXPECT_EQ(P->Author(), u"Ann");
  EXPECT_EQ(P->Copyright(), u"(c) Ann");
  EXPECT_EQ(P->Description(), u"Morning");
  EXPECT_EQ(P->Tags(), u"sun");
  EXPECT_EQ(P->LayoutRev(), 41);
  EXPECT_EQ(P->ThumbDesiredRev(), 42);
  ASSERT_EQ(P->SlideCount(), 1);
  EXPECT_EQ(MediaUID(P->Slides(0)), u"V1");
  EXPECT_TRUE(P->Slides(0)->Interactive()) << "a slide around media plays it";
  TkvSlideElement* First = P->Slides(0)->Elements(0);
  EXPECT_TRUE(First->IsMasterOverride(mofBackground));
  EXPECT_TRUE(First->IsMasterOverride(mofForeground));
  ASSERT_EQ(P->Themes()->Count(), 1);
  TkvPresentation* Copy = P->Themes()->Items(0);
  EXPECT_NE(Copy, Global.get());
  EXPECT_EQ(Copy->UID(), u"GLOBAL");
  EXPECT_EQ(Copy->SlideCount(), 1);
  Copy->SetTitle(u"Changed");
  EXPECT_EQ(Global->Title(), u"The global theme");
}

// The slide-show lookups answer only for slide shows; other element types on any kind.
TEST_F(LoaderMediaPresentations, PowerPointResourceOnlyInSlideShows) {
  for (TkvPresentationType Type : {ptPresentation, ptPowerPoint}) {
    SCOPED_TRACE(int(Type));
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    TkvSlide* S = P->CreateSlide();
    TkvSlideElement* E = S->CreateElement(etPowerPoint, -1);
    auto* R = new TkvPowerPointResource();
    R->SetUID(u"PPT");
    E->ForegroundPainter()->SetResource(R);
    if (Type == ptPowerPoint) {
      EXPECT_EQ(Loader::GetPowerPointResource(P.get()), R);
      EXPECT_EQ(Loader::GetElementFromType(P.get(), etPowerPoint), E);
    } else {
      EXPECT_EQ(Loader::GetPowerPointResource(P.get()), nullptr);
      EXPECT_EQ(Loader::GetElementFromType(P.get(), etPowerPoint), nullptr);
    }
    EXPECT_EQ(Loader::GetElementFromType(P.get(), etVideo), nullptr);
  }
  EXPECT_EQ(Loader::GetPowerPointResource(nullptr), nullptr);
  auto Empty = std::make_unique<TkvPresentation>(nullptr, ptPowerPoint);
  EXPECT_EQ(Loader::GetPowerPointResource(Empty.get()), nullptr);
}

// Slide replacement: with row id 0 the slides that are not interactive take Src's media and
// the interactive ones stay; the thumbnail revision changes only when a slide changed; with a
// row id that slide takes it even when interactive; an empty Src changes nothing.
TEST_F(LoaderMediaPresentations, UpdatePresentationSlideRules) {
  auto Src = std::make_unique<TkvPresentation>(nullptr, ptImage);
  Loader::UpdateSlideWithResource(Src->CreateSlide(), Picture(u"NEW", mutBackground), false, false, true);
  auto Dst = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* Live = Dst->CreateSlide();
  Loader::UpdateSlideWithResource(Live, Picture(u"LIVE", mutForeground), true, false, false);
  TkvSlide* Still = Dst->CreateSlide();
  Loader::UpdateSlideWithResource(Still, Picture(u"STILL", mutBackground), false, false, false);
  ASSERT_TRUE(Live->Interactive());
  ASSERT_FALSE(Still->Interactive());
  Dst->SetVendorID(9);
  const int64_t Rev = Dst->ThumbDesiredRev();

  auto Empty = std::make_unique<TkvPresentation>(nullptr, ptImage);
  Loader::UpdatePresentationSlide(Dst.get(), Empty.get(), 0);
  EXPECT_EQ(Dst->ThumbDesiredRev(), Rev);
  EXPECT_EQ(Dst->VendorID(), 9);
  EXPECT_EQ(MediaUID(Still), u"STILL");

  Loader::UpdatePresentationSlide(Dst.get(), Src.get(), 0);
  EXPECT_EQ(MediaUID(Live), u"LIVE");
  EXPECT_EQ(MediaUID(Still), u"NEW");
  const int64_t After = Dst->ThumbDesiredRev();
  EXPECT_NE(After, Rev);
  EXPECT_EQ(Dst->VendorID(), 0);

  // Only interactive slides: nothing changes, not even the revision.
  auto AllLive = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  Loader::UpdateSlideWithResource(AllLive->CreateSlide(), Picture(u"A", mutForeground), true, false, false);
  const int64_t LiveRev = AllLive->ThumbDesiredRev();
  Loader::UpdatePresentationSlide(AllLive.get(), Src.get(), 0);
  EXPECT_EQ(AllLive->ThumbDesiredRev(), LiveRev);
  EXPECT_EQ(MediaUID(AllLive->Slides(0)), u"A");

  // By row id, the interactive slide too; an unknown row id changes nothing.
  Loader::UpdatePresentationSlide(Dst.get(), Src.get(), 424242);
  EXPECT_EQ(Dst->ThumbDesiredRev(), After);
  Loader::UpdatePresentationSlide(Dst.get(), Src.get(), Live->RowID());
  EXPECT_EQ(MediaUID(Live), u"NEW");
  EXPECT_NE(Dst->ThumbDesiredRev(), After);
}

// A copy is deep and free, on the slide asked for.
TEST_F(LoaderMediaPresentations, CopyIsDeepOnTheSlideAsked) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetTitle(u"Original");
  for (int I = 0; I < 3; ++I) P->CreateSlide();
  std::unique_ptr<TkvPresentation> Copy(Loader::CopyPresentation(P.get(), 2));
  EXPECT_EQ(Copy->Owner(), nullptr);
  EXPECT_EQ(Copy->Title(), u"Original");
  ASSERT_EQ(Copy->SlideCount(), 3);
  EXPECT_NE(Copy->Slides(0), P->Slides(0));
  EXPECT_EQ(Copy->Slides(1)->UID(), P->Slides(1)->UID());
  EXPECT_EQ(Copy->CurrentSlideNum(), 2);
}

// --- Media rows into presentations ----------------------------------------------------------

// A media row into presentations: a new slide into a video presentation makes it a
// presentation of several slides under a new uid, into a presentation keeps its uid; onto a
// presentation whose slides all play their media nothing changes, not even the thumbnail
// revision; onto the others every slide takes the media; onto a slide only that slide.
TEST_F(LoaderMediaPresentations, MediaRowIntoPresentations) {
  ASSERT_TRUE(
      lmrtest::WriteTestPicture(lmrtest::TMediaLibrary::In(Lib.FM->ResImagePath(), "sky.png"), 40, 30, 0xFF4080FF));
  Lib.AddMedia(1, 1, u"<videos>", u"clip.mp4");
  Lib.AddMedia(2, 2, u"<images>", u"sky.png", 40, 30, int32_t(mutAutomatic));
  TMediaController C(nullptr, 1920, 1080);

  // Without a destination: a new presentation in the list.
  TkvPresentation* Video = Loader::MediaToPresentation(Lib.FM, C.PresentationList(), Media(), 1, nullptr, nullptr,
                                                       false, 0, nullptr, nullptr);
  ASSERT_TRUE(Video);
  EXPECT_EQ(Video->Owner(), C.PresentationList());
  EXPECT_EQ(Video->PresentationType(), ptVideo);
  EXPECT_EQ(Video->UID(), u"M1");
  const struct {
    TkvPresentationType Type;
    bool NewUID;
  } Cases[] = {{ptVideo, true}, {ptPresentation, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(int(Case.Type));
    TkvPresentation* P = Case.Type == ptVideo ? Video : C.PresentationList()->CreatePresentation(ptPresentation);
    if (Case.Type == ptPresentation) {
      P->SetUID(u"KEEP");
      P->CreateSlide();
    }
    const String Before = P->UID();
    EXPECT_EQ(
        Loader::MediaToPresentation(Lib.FM, C.PresentationList(), Media(), 2, P, nullptr, true, 0, nullptr, nullptr),
        P);
    EXPECT_EQ(P->SlideCount(), 2);
    EXPECT_EQ(P->PresentationType(), ptPresentation);
    EXPECT_EQ(P->UID() != Before, Case.NewUID);
    EXPECT_EQ(MediaUID(P->Slides(0)), u"M2") << "the new slide went to index 0";
    EXPECT_TRUE(P->Slides(0)->Interactive()) << "a new slide plays its media";
  }

  // Slides that all play their media stay as they are.
  auto AllLive = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  for (int I = 0; I < 2; ++I)
    Loader::UpdateSlideWithResource(AllLive->CreateSlide(), Picture(u"L" + IntToStr(I), mutForeground), true, false,
                                    false);
  AllLive->SetVendorID(5);
  const int64_t Rev = AllLive->ThumbDesiredRev();
  Loader::MediaToPresentation(Lib.FM, nullptr, Media(), 2, AllLive.get(), nullptr, false, 0, nullptr, nullptr);
  EXPECT_EQ(AllLive->ThumbDesiredRev(), Rev);
  EXPECT_EQ(AllLive->VendorID(), 5);
  EXPECT_EQ(MediaUID(AllLive->Slides(0)), u"L0");
  EXPECT_EQ(MediaUID(AllLive->Slides(1)), u"L1");

  // The others take it, each slide its own copy; onto one slide only that one.
  auto Mixed = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* Live = Mixed->CreateSlide();
  Loader::UpdateSlideWithResource(Live, Picture(u"LIVE", mutForeground), true, false, false);
  TkvSlide* A = Mixed->CreateSlide();
  TkvSlide* B = Mixed->CreateSlide();
  Mixed->SetVendorID(5);
  Loader::MediaToPresentation(Lib.FM, nullptr, Media(), 2, Mixed.get(), nullptr, false, 0, nullptr, nullptr);
  EXPECT_EQ(MediaUID(Live), u"LIVE");
  EXPECT_EQ(MediaUID(A), u"M2");
  EXPECT_EQ(MediaUID(B), u"M2");
  EXPECT_EQ(Mixed->VendorID(), 0);
  const int64_t Mid = Mixed->ThumbDesiredRev();
  Loader::MediaToPresentation(Lib.FM, nullptr, Media(), 1, Mixed.get(), Live, false, 0, nullptr, nullptr);
  EXPECT_EQ(MediaUID(Live), u"M1");
  EXPECT_EQ(MediaUID(A), u"M2");
  EXPECT_NE(Mixed->ThumbDesiredRev(), Mid);

  // A missing row changes nothing.
  const int64_t Last = Mixed->ThumbDesiredRev();
  EXPECT_EQ(Loader::MediaToPresentation(Lib.FM, nullptr, Media(), 77, Mixed.get(), nullptr, true, 0, nullptr, nullptr),
            Mixed.get());
  EXPECT_EQ(Mixed->SlideCount(), 3);
  EXPECT_EQ(Mixed->ThumbDesiredRev(), Last);
  EXPECT_EQ(Loader::MediaToPresentation(Lib.FM, nullptr, Media(), 77, nullptr, nullptr, false, 0, nullptr, nullptr),
            nullptr);
}

// Media onto a slide as an element: the natural size (a picture's stored size, a video's from
// its file, a disc's and a still picture's fall-backs) fitted into the output when larger, in
// target pixels; centred on the drop point when asked; audio takes the free "AUDIO" element,
// then a fresh uid. A file name that is not bare, or a file outside the library folders,
// gives the fall-back size: the file is not read.
TEST_F(LoaderMediaPresentations, MediaOntoASlide) {
  const std::string Outside = Dir + "/outside.png";
  ASSERT_TRUE(lmrtest::WriteTestPicture(Outside, 800, 600, 0xFF808080));
  ASSERT_TRUE(
      lmrtest::WriteTestPicture(lmrtest::TMediaLibrary::In(Lib.FM->ResImagePath(), "wide.png"), 1000, 500, 0xFF808080));
  ASSERT_TRUE(lmrtest::WriteTestVideo(lmrtest::TMediaLibrary::In(Lib.FM->ResVideoPath(), "clip.mp4"), 640, 360));
  Lib.AddMedia(1, 2, u"<images>", u"big.jpg", 4000, 3000);
  Lib.AddMedia(2, 1, u"<videos>", u"clip.mp4");
  Lib.AddMedia(3, 4, u"", u"");
  Lib.AddMedia(4, 2, u"<images>", u"wide.png");  // no stored size: read from the file
  Lib.AddMedia(5, 2, S16(Dir + "/"), u"outside.png");
  Lib.AddMedia(6, 2, u"<images>", u"../outside.png");
  Lib.AddMedia(7, 2, u"<images>", u"missing.png");

  lmrtest::TTestRenderer Renderer;
  TMediaController C(&Renderer, 1920, 1080);
  TkvPresentation* P = C.PresentationList()->CreatePresentation(ptPresentation);
  TkvSlide* S = P->CreateSlide();
  const struct {
    int64_t Row;
    TkvSlideElementType Type;
    float W, H;
  } Cases[] = {{1, etImage, 1440, 1080}, {2, etVideo, 640, 360}, {3, etDVD, 720, 480},  {4, etImage, 1000, 500},
               {5, etImage, 320, 240},   {6, etImage, 320, 240}, {7, etImage, 320, 240}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Row);
    const int32_t Before = S->ElementCount();
    TkvSlideElement* E = Loader().MediaToSlideLow(Lib.FM, &C, S, Media(), Case.Row, TPointF(0.1f, 0.2f), true, false);
    ASSERT_TRUE(E);
    EXPECT_EQ(S->ElementCount(), Before + 1);
    EXPECT_EQ(E->ElementType(), Case.Type);
    EXPECT_EQ(E->ForegroundPainter()->OwnResource()->UID(), u"M" + IntToStr(Case.Row));
    const TPointF Px = S->ElementToTargetVal(TPointF(E->Width(), E->Height()));
    EXPECT_NEAR(Px.X, Case.W, 0.5f);
    EXPECT_NEAR(Px.Y, Case.H, 0.5f);
    EXPECT_FLOAT_EQ(E->X(), 0.1f);
    EXPECT_FLOAT_EQ(E->Y(), 0.2f);
    EXPECT_TRUE(E->Selected());
    EXPECT_TRUE(E->ConstrainDims());
    EXPECT_FALSE(E->Hidden());
    EXPECT_TRUE(E->IsMasterOverride(mofForeground));
    EXPECT_TRUE(E->ForegroundPainter()->Interactive());
    EXPECT_NE(E->UID(), u"AUDIO");
  }

  // Centred: the element's centre on the point; a picture meant as a background does not play.
  Lib.AddMedia(8, 2, u"<images>", u"big.jpg", 400, 300, int32_t(mutBackground));
  TkvSlideElement* Centred = Loader().MediaToSlideLow(Lib.FM, &C, S, Media(), 8, TPointF(0.5f, 0.5f), false, true);
  ASSERT_TRUE(Centred);
  EXPECT_NEAR(Centred->X() + Centred->Width() / 2, 0.5f, 1e-5f);
  EXPECT_NEAR(Centred->Y() + Centred->Height() / 2, 0.5f, 1e-5f);
  EXPECT_FALSE(Centred->Selected());
  EXPECT_FALSE(Centred->ForegroundPainter()->Interactive());

  // Audio: 0.06 world units high at the icon's aspect (1 here), as the context converts them.
  Lib.AddMedia(9, 5, u"<audio>", u"tone.mp3");
  Lib.AddMedia(10, 5, u"<audio>", u"tone2.mp3");
  const TPointF Expected = C.RendererContext()->GetDims()->WorldValToElement(
      TPointF(0.06f * TkvShowControllerBase::AudioIconRatio(), -0.06f));
  TkvSlideElement* Audio = Loader().MediaToSlideLow(Lib.FM, &C, S, Media(), 9, TPointF(0.3f, 0.3f), true, false);
  ASSERT_TRUE(Audio);
  EXPECT_EQ(Audio->UID(), u"AUDIO");
  EXPECT_EQ(S->FindElementByUID(u"AUDIO"), Audio);
  EXPECT_NEAR(Audio->Width(), Expected.X, 1e-5f);
  EXPECT_NEAR(Audio->Height(), Expected.Y, 1e-5f);
  EXPECT_NEAR(Audio->Height() / Audio->Width(), 1920.0f / 1080.0f, 1e-3f) << "square on a 16:9 output";
  const int32_t Count = S->ElementCount();
  TkvSlideElement* Second = Loader().MediaToSlideLow(Lib.FM, &C, S, Media(), 10, TPointF(0.3f, 0.3f), true, false);
  ASSERT_TRUE(Second);
  EXPECT_NE(Second, Audio);
  EXPECT_NE(Second->UID(), u"AUDIO");
  EXPECT_EQ(S->ElementCount(), Count + 1);
  EXPECT_EQ(Audio->ForegroundPainter()->OwnResource()->UID(), u"M9");

  // A missing row adds nothing.
  EXPECT_EQ(Loader().MediaToSlideLow(Lib.FM, &C, S, Media(), 99, TPointF(0, 0), true, false), nullptr);
  EXPECT_EQ(S->ElementCount(), Count + 1);
}

// The editor's drop goes through the model's slot, which the loader fills.
TEST_F(LoaderMediaPresentations, EditorDropThroughTheModelSlot) {
  Lib.AddMedia(1, 2, u"<images>", u"big.jpg", 400, 300);
  TMediaController C(nullptr, 1920, 1080);
  TkvPresentation* P = C.PresentationList()->CreatePresentation(ptPresentation);
  TkvSlide* S = P->CreateSlide();
  TkvSlideElement* E = nullptr;
  EXPECT_NO_THROW(E = Ops::MediaToSlideLow(Lib.FM, &C, S, Lib.DB.get(), 1, TPointF(0.2f, 0.2f), true, false));
  ASSERT_TRUE(E);
  EXPECT_EQ(E->Slide(), S);
  EXPECT_EQ(E->ForegroundPainter()->OwnResource()->UID(), u"M1");
  EXPECT_EQ(Ops::MediaToSlideLow(Lib.FM, &C, S, nullptr, 1, TPointF(0, 0), true, false), nullptr);
}

// A stored presentation takes a media row: onto a slide row that is not there it is still
// written with a new revision; with record type 1 on a new slide; without a destination a new
// presentation row.
TEST_F(LoaderMediaPresentations, MediaRowIntoAStoredPresentation) {
  Lib.AddMedia(1, 2, u"<images>", u"big.jpg", 400, 300);
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationFile::CreateDBLow(S16(Dir + "/pkg/main.db"), true);
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(u"STORED");
  P->CreateSlide();
  const int64_t Row = Loader::PresentationToDB(Lib.FM, *DB, P.get(), 0, 0, true, true);
  ASSERT_GT(Row, 0);
  auto Rev = [&] {
    return DB->ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {Row}));
  };
  auto Slides = [&] {
    return DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM slide WHERE presentation_id=%d", {Row}));
  };
  const String Rev0 = Rev();

  Loader::MediaToDB(Lib.FM, *DB, nullptr, nullptr, String(), String(), Row, 987654, 0, Media(), 1, 0, false);
  const String Rev1 = Rev();
  EXPECT_NE(Rev1, Rev0) << "written again";
  EXPECT_EQ(Slides(), 1);

  Loader::MediaToDB(Lib.FM, *DB, nullptr, nullptr, String(), String(), Row, 0, 1, Media(), 1, 0, false);
  EXPECT_NE(Rev(), Rev1);
  EXPECT_EQ(Slides(), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM resource WHERE resource_uid='M1'"), 1);

  Loader::MediaToDB(Lib.FM, *DB, nullptr, nullptr, String(), String(), 0, 0, 0, Media(), 1, 3, false);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE group_level=0"), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT order_index FROM presentation WHERE presentation_uid='M1'"), 3);
  // Committed: another connection sees the rows.
  TkvSQLDB Other(S16(Dir + "/pkg/main.db"), true, String());
  EXPECT_EQ(Other.ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE group_level=0"), 2);
}

// A presentation's media into the media library: one media row per media resource, in slide
// and element order.
TEST_F(LoaderMediaPresentations, PresentationMediaIntoTheLibrary) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  Loader::UpdateSlideWithResource(P->CreateSlide(), Picture(u"PIC1", mutBackground), false, false, true);
  Loader::UpdateSlideWithResource(P->CreateSlide(), Picture(u"PIC2", mutForeground), true, false, true);
  Loader::PresentationToMediaDB(Media(), P.get());
  EXPECT_EQ(Media().ExecSQLResultInt(u"SELECT count(*) FROM media WHERE media_uid IN ('PIC1', 'PIC2')"), 2);
  EXPECT_LT(Media().ExecSQLResultInt(u"SELECT rowid FROM media WHERE media_uid='PIC1'"),
            Media().ExecSQLResultInt(u"SELECT rowid FROM media WHERE media_uid='PIC2'"));
  Loader::PresentationToMediaDB(Media(), P.get());
  EXPECT_EQ(Media().ExecSQLResultInt(u"SELECT count(*) FROM media"), 2) << "rows of the same uid are updated";
}

// --- Library items ------------------------------------------------------------------------------

// A library item is loaded into the list only when in order (and ready when asked); with
// ReApply the copy in the list comes back the same object, brought up to the stored one.
TEST_F(LoaderMediaPresentations, LibraryItemsIntoPresentations) {
  const String Data = S16(Dir + "/lib/");
  ForceDirectories(Data);
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationFile::CreateDBLow(Data + u"main.db", true);
  ASSERT_TRUE(TlmDatabase::CreateDB(7, Data + TlmDatabase::DBFileName(7), u""));
  DB->ExecSQL(u"ATTACH DATABASE '" + Data + TlmDatabase::DBFileName(7) + u"' AS " + TlmDatabase::DBAttachName(7));
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(u"LIB");
  P->SetTitle(u"Stored");
  P->CreateSlide();
  P->CreateSlide();
  const int64_t Row = Loader::PresentationToDB(Lib.FM, *DB, P.get(), 0, 0, true, false);
  DB->ExecSQL(
      SQLFormat(u"INSERT INTO file_item (rowid, title, presentation_id, error_no, ready) VALUES (1, 'ok', %d, "
                u"0, 1), (2, 'bad', %d, 3, 1), (3, 'waiting', %d, 0, 0)",
                {Row, Row, Row}));
  TMediaController C(nullptr, 1920, 1080);
  TkvPresentationList* List = C.PresentationList();
  const struct {
    int64_t Item;
    bool MustBeReady, Loads;
  } Cases[] = {{2, false, false}, {3, true, false}, {3, false, true}, {99, false, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Item);
    std::unique_ptr<TkvPresentation> Got(Loader::PresentationSelectorToPresentation(
        Lib.FM, nullptr, *DB, ptPresentation, Case.Item, nullptr, nullptr, Case.MustBeReady, false, false));
    EXPECT_EQ(Got != nullptr, Case.Loads);
  }

  TkvPresentation* First = Loader::PresentationSelectorToPresentation(Lib.FM, List, *DB, ptPresentation, 1, nullptr,
                                                                      nullptr, true, false, true);
  ASSERT_TRUE(First);
  EXPECT_EQ(First->Owner(), List);
  EXPECT_EQ(First->UID(), u"LIB");
  EXPECT_EQ(First->SlideCount(), 2);
  // Changed in memory; loaded again with ReApply: the same object, as stored again.
  First->SetTitle(u"Edited");
  First->CreateSlide();
  TkvPresentation* Again = Ops::PresentationSelectorToPresentationLow(Lib.FM, List, DB.get(), ptPresentation, 1,
                                                                      nullptr, nullptr, true, false, true);
  EXPECT_EQ(Again, First);
  EXPECT_EQ(List->Count(), 1);
  EXPECT_EQ(First->Title(), u"Stored");
  EXPECT_EQ(First->SlideCount(), 2);
  // Without ReApply a presentation of its own.
  TkvPresentation* Other = Loader::PresentationSelectorToPresentation(Lib.FM, List, *DB, ptPresentation, 1, nullptr,
                                                                      nullptr, true, false, false);
  ASSERT_TRUE(Other);
  EXPECT_NE(Other, First);
  EXPECT_EQ(List->Count(), 2);
}

// --- Slides of one presentation into another --------------------------------------------------------

// Copies of the visible source slides go in at the clamped index, which ends behind them; a
// second insert gives the copies new uids; a single-media presentation becomes a presentation
// with its uid; row ids are the source's only when asked.
TEST_F(LoaderMediaPresentations, SlidesInsertedAtAnIndex) {
  auto MakeSrc = [] {
    auto Src = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    for (const char16_t* UID : {u"S1", u"S2", u"S3"}) Src->CreateSlide()->SetUID(UID);
    Src->Slides(1)->SetHidden(true);
    return Src;
  };
  auto UIDs = [](TkvPresentation* P) {
    std::vector<String> R;
    for (int32_t I = 0; I < P->SlideCount(); ++I) R.push_back(P->Slides(I)->UID());
    return R;
  };
  const struct {
    int32_t Index;
    std::vector<String> Order;
    int32_t End;
  } Cases[] = {{-5, {u"S1", u"S3", u"D1", u"D2"}, 2},
               {1, {u"D1", u"S1", u"S3", u"D2"}, 3},
               {99, {u"D1", u"D2", u"S1", u"S3"}, 4}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Index);
    auto Src = MakeSrc();
    auto Dst = std::make_unique<TkvPresentation>(nullptr, ptVideo);
    Dst->SetUID(u"DST");
    for (const char16_t* UID : {u"D1", u"D2"}) Dst->CreateSlide()->SetUID(UID);
    int32_t Index = Case.Index;
    Dst->AddPresentationAtIndex(Src.get(), Index, false);
    EXPECT_EQ(UIDs(Dst.get()), Case.Order);
    EXPECT_EQ(Index, Case.End);
    EXPECT_EQ(Dst->PresentationType(), ptPresentation);
    EXPECT_EQ(Dst->UID(), u"DST");
  }

  auto Src = MakeSrc();
  auto Dst = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  // Tokens: Src's that Dst lacks come along; Dst's own value of a shared uid stays.
  auto Token = [](TkvPresentation* P, const String& UID, const String& Name) {
    TkvTokenItem Item;
    Item.UID = UID;
    Item.Name = Name;
    P->TokenData()->AddUpdate(Item);
  };
  Token(Src.get(), u"SHARED", u"from the source");
  Token(Src.get(), u"NEW", u"new");
  Token(Dst.get(), u"SHARED", u"the destination's");
  int32_t Index = 0;
  Loader::AddPresentationAtIndex(Src.get(), Dst.get(), Index, true);
  EXPECT_TRUE(Dst->TokenData()->ValueExists(u"NEW"));
  {
    TkvTokenDictionary& Tokens = Dst->TokenData()->LockData();
    EXPECT_EQ(Tokens.size(), 2u);
    EXPECT_EQ(Tokens.at(u"SHARED")->Name, u"the destination's");
    Dst->TokenData()->UnLockData();
  }
  ASSERT_EQ(Dst->SlideCount(), 2);
  EXPECT_EQ(Dst->Slides(0)->RowID(), Src->Slides(0)->RowID()) << "row ids reused";
  Loader::AddPresentationAtIndex(Src.get(), Dst.get(), Index, false);
  ASSERT_EQ(Dst->SlideCount(), 4);
  EXPECT_EQ(Dst->Slides(0)->UID(), u"S1");
  EXPECT_EQ(Dst->Slides(1)->UID(), u"S3");
  for (int32_t I : {2, 3}) {
    EXPECT_NE(Dst->Slides(I)->UID(), u"S1");
    EXPECT_NE(Dst->Slides(I)->UID(), u"S3");
    EXPECT_NE(Dst->Slides(I)->RowID(), Src->Slides(0)->RowID());
    EXPECT_NE(Dst->Slides(I)->RowID(), Src->Slides(2)->RowID());
  }
  EXPECT_EQ(Index, 4);
}

}  // namespace
