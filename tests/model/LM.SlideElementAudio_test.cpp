// The audio kind: the video resource under classes of its own, made by the loader, showing
// the controller's audio icon in the editor and never reading a poster-frame position.
#include <gtest/gtest.h>

#include "KV.DataSet.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementAudio.h"
#include "TestShowController.h"

TEST(AudioResource, TheLoaderMakesItsClassesAndItReadsNoPosterFrame) {
  std::unique_ptr<TkvShowResource> R(TkvPresentationsLoaderOps::CreateResource(rtAudio, u"beeps"));
  auto* Audio = dynamic_cast<TkvAudioResource*>(R.get());
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Audio->ResourceType(), rtAudio);

  // The resource row, the kind's row and the package's file row.
  TkvDataSet Base, Kind, File;
  Base.AddRecord();
  Kind.AddRecord();
  File.AddRecord();
  Kind.AddField(u"poster_frame_pos", dtInt64)->SetAsInt64(42);
  Kind.AddField(u"start_pos", dtInt64)->SetAsInt64(7);
  Audio->Assign(nullptr, {&Base, &Kind, &File}, false, nullptr, u"", u"");
  EXPECT_EQ(Audio->PosterFramePos(), -1) << "a sound has no poster frame";
  EXPECT_EQ(Audio->StartPos(), 7);

  // The editor shows the controller's audio icon as the element's picture.
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmEdit;
  TkvSlideElement Element(nullptr);
  Element.SetElementType(etAudio);
  std::unique_ptr<TkvShowResourceData> Data(new TkvAudioResourceData(C.ResourceDataList()));
  Data->Assign(Audio);
  bool Prepared = false;
  C.OnPrepare = [&] { Prepared = Data->Prepare(false, &Element, Audio); };
  ASSERT_TRUE(C.PrepareOnce());
  C.OnPrepare = nullptr;
  EXPECT_TRUE(Prepared);
  ASSERT_TRUE(C.AudioIconTexture());
  EXPECT_EQ(Data->PosterFrameTexture(), C.AudioIconTexture());
  EXPECT_TRUE(Data->UsePosterFrame());
  EXPECT_EQ(Data->ResourceType(), rtAudio);
}
