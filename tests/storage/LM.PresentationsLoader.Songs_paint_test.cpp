// A song with a layout of three slides and words of five, loaded from real song databases and
// painted through the model's GL paint on a real context (Mesa's surfaceless EGL, DejaVu
// fonts): the five slides side by side in the build folder's
// test-output/storage/song-slides.png for a person to look at, and each slide showing text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsThemes.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;
using lmrtest::TextOf;

// The 384 by 216 output keeps the 16:9 shape given to the layout below. Slides must match the
// number of verses in the words, and it also sets the picture's width: 5 * 384 = 1920 pixels.
constexpr int32_t OutW = 384, OutH = 216, Slides = 5;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

class TPaintController : public lmrtest::TTestShowController {
 public:
  // The target size, the renderer context and its dims all get the same output size, so they have
  // to be changed together.
  explicit TPaintController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, OutW, OutH);
    FDisplayMode = dmLive;
    RendererContext()->Resize(float(OutW), float(OutH), 1);
    SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(OutW), float(OutH)));
  }
  // The constructor made the list with a plain new, so it is released here.
  ~TPaintController() override { delete FPresentationList; }
};

TEST(SongPaint, LayoutAndWordsSlidesSideBySide) {
  InitPresentationsFile();
  InitPresentationsLoader();
  TlmFileMgr* FM = GetFileMgr();
  // The closing slash is needed because the database file names are appended directly to this
  // string.
  const std::string Data = lmrtest::MakeTempDir("songpaint") + "/data/";
  fs::create_directories(Data);
  // The database files are created before OpenSongDB opens the folder.
  for (int32_t I : {0, 1, 2, 11}) ASSERT_TRUE(TlmDatabase::CreateDB(I, S16(Data) + TlmDatabase::DBFileName(I), u""));
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationsLoader::OpenSongDB(S16(Data), true, true);

  // The layout: three slides of large text, written by the writer.
  int64_t Layout = 0;
  {
    // This controller lives only for the block. The layout survives as database rows, reached
    // later through its row id.
    lmrtest::TModelController Scratch;
    TkvPresentation* P = Scratch.List()->CreatePresentation(ptSong);
    P->SetUID(u"LAYOUT");
    P->SetAspectRatioStr(u"16:9");
    for (int32_t I = 1; I <= 3; ++I) {
      TkvSlide* S = lmrtest::AddSlide(P, Format(u"L%d", {I}));
      TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
      E->SetElementStyleType(estSong);
      TextOf(E)->SetPlainText(Format(u"Layout slide %d", {I}));
    }
    Layout = TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, true, false);
  }
  TaeRTFSong Words;
  // A blank line starts a new slide, so five couplets give five slides. The layout covers the
  // first three, which leaves the last two couplets to supply slides 4 and 5.
  Words.SetText(
      u"Amazing grace\r\nhow sweet the sound\r\n\r\nThat saved a wretch\r\nlike me\r\n\r\nI once was lost\r\n"
      u"but now am found\r\n\r\nWas blind\r\nbut now I see\r\n\r\nTwas grace that taught\r\nmy heart to fear");
  ASSERT_EQ(Words.SlideCount(), Slides);
  // Row id 5 ties the song to its word row and to the load below, while presentation_id points at
  // the stored layout.
  DB->ExecSQL(
      SQLFormat(u"INSERT INTO song (rowid, song_item_uid, title, author, copyright, presentation_id) VALUES "
                u"(5, 'SONG', 'Amazing Grace', 'John Newton', 'Public domain', %d)",
                {Layout}));
  DB->ExecSQL(SQLFormat(u"INSERT INTO word (song_id, words) VALUES (5, %s)", {QuotedStr(Words.RTF())}));

  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TPaintController C(&Renderer);
  std::unique_ptr<TlmThemeBase> Global(new TlmLiveGlobalTheme(nullptr));
  std::unique_ptr<TlmThemeBase> SongTheme(new TlmSongTheme(nullptr));
  TkvPresentation* P =
      TkvPresentationsLoader::SongToPresentation(FM, C.PresentationList(), S16(Data), 5, Global.get(), SongTheme.get());
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->SlideCount(), Slides);

  TBitmapSurface Picture(OutW * Slides, OutH);
  for (int32_t I = 0; I < Slides; ++I) {
    SCOPED_TRACE(I);
    TkvSlide* S = P->Slides(I);
    // The order matters: old preparation is dropped, resources are acquired, the slide is prepared
    // and then painted, and only then are the resources released.
    S->UnPrepared();
    S->InitResourceData();
    S->AquireResourceData();
    C.OnPrepare = [&] { S->PrepareSlide(false); };
    ASSERT_TRUE(C.PrepareOnce());
    // The callback captures the loop's local S by reference, so it must not outlive this pass.
    C.OnPrepare = nullptr;
    const std::vector<uint32_t> Px = Renderer.Render(OutW, OutH, 0xFF000000, [&] { S->Paint(false, 0); });
    S->ReleaseResourceData();
    ASSERT_EQ(Px.size(), size_t(OutW) * OutH);
    // Rows are copied singly because the picture's rows are five slides wide. For slide index 2,
    // row 10 is read from pixel 3840 and written from column 768.
    for (int32_t Y = 0; Y < OutH; ++Y)
      std::memcpy(reinterpret_cast<uint32_t*>(Picture.Scanline(Y)) + size_t(I) * OutW, &Px[size_t(Y) * OutW],
                  size_t(OutW) * 4);
    // Integer division puts the checked band at 43 to 172 of the 216 rows. A failed expectation
    // lets the loop go on, so the picture is still written for inspection.
    EXPECT_GT(lmrtest::Ink(Px, OutW, 0, OutH / 5, OutW, OutH * 4 / 5), 200) << "the slide's words";
  }
  // Going up two levels from the running executable makes the output folder independent of the
  // working directory.
  const fs::path Out = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "test-output" / "storage";
  fs::create_directories(Out);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(S16((Out / "song-slides.png").string()), Picture.Data()));
}

}  // namespace
