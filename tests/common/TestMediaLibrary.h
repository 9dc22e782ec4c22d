// Test support: a profile whose media library ("Media.db" with the device tables, this
// computer in "Computers.db") and library folders are real, with media files written by the
// test itself: pictures through the bitmap codecs and videos through libavformat and
// libavcodec (MPEG-4 part 2 in MP4, a few grey frames), and media rows in plain SQL.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace lmrtest {

// Writes a Width x Height video of Frames grey frames at 25 fps; false when the encoder or the
// file refused.
inline bool WriteTestVideo(const std::string& Path, int Width, int Height, int Frames = 3) {
  AVFormatContext* Format = nullptr;
  if (avformat_alloc_output_context2(&Format, nullptr, "mp4", Path.c_str()) < 0 || !Format) return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> FormatOwner(Format, [](AVFormatContext* F) {
    if (F->pb) avio_closep(&F->pb);
    avformat_free_context(F);
  });
  const AVCodec* Codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!Codec) return false;
  AVCodecContext* Enc = avcodec_alloc_context3(Codec);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> EncOwner(
      Enc, [](AVCodecContext* C) { avcodec_free_context(&C); });
  Enc->width = Width;
  Enc->height = Height;
  Enc->pix_fmt = AV_PIX_FMT_YUV420P;
  Enc->time_base = AVRational{1, 25};
  Enc->framerate = AVRational{25, 1};
  Enc->gop_size = 12;
  if (Format->oformat->flags & AVFMT_GLOBALHEADER) Enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(Enc, Codec, nullptr) < 0) return false;
  AVStream* Stream = avformat_new_stream(Format, nullptr);
  if (!Stream || avcodec_parameters_from_context(Stream->codecpar, Enc) < 0) return false;
  Stream->time_base = Enc->time_base;
  if (avio_open(&Format->pb, Path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(Format, nullptr) < 0) return false;

  AVFrame* Frame = av_frame_alloc();
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> FrameOwner(Frame, [](AVFrame* F) { av_frame_free(&F); });
  AVPacket* Packet = av_packet_alloc();
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> PacketOwner(Packet, [](AVPacket* P) { av_packet_free(&P); });
  Frame->format = Enc->pix_fmt;
  Frame->width = Width;
  Frame->height = Height;
  if (av_frame_get_buffer(Frame, 0) < 0) return false;
  auto Drain = [&]() -> bool {
    for (;;) {
      const int R = avcodec_receive_packet(Enc, Packet);
      if (R == AVERROR(EAGAIN) || R == AVERROR_EOF) return true;
      if (R < 0) return false;
      av_packet_rescale_ts(Packet, Enc->time_base, Stream->time_base);
      Packet->stream_index = Stream->index;
      if (av_interleaved_write_frame(Format, Packet) < 0) return false;
    }
  };
  for (int I = 0; I < Frames; ++I) {
    if (av_frame_make_writable(Frame) < 0) return false;
    for (int Plane = 0; Plane < 3; ++Plane) {
      const int H = Plane == 0 ? Height : Height / 2;
      for (int Y = 0; Y < H; ++Y)
        memset(Frame->data[Plane] + size_t(Y) * size_t(Frame->linesize[Plane]), 128, size_t(Frame->linesize[Plane]));
    }
    Frame->pts = I;
    if (avcodec_send_frame(Enc, Frame) < 0 || !Drain()) return false;
  }
  if (avcodec_send_frame(Enc, nullptr) < 0 || !Drain()) return false;
  return av_write_trailer(Format) >= 0;
}

// Writes a Width x Height picture of one colour (0xAARRGGBB); the codec follows the extension.
inline bool WriteTestPicture(const std::string& Path, int Width, int Height, uint32_t Color) {
  TBitmapSurface Pixels(Width, Height);
  Pixels.Clear(Color);
  return TBitmapCodecManager::SaveToFile(UTF8ToUTF16(Path), Pixels.Data());
}

// A fresh profile with its own library folder: "Media.db" with the device tables, and this
// computer as row 1 of "Computers.db". The profile is let go at the end.
class TMediaLibrary {
 public:
  TMediaLibrary() {
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    static int Counter = 0;
    const std::string Name = "MediaLib" + std::to_string(++Counter);
    const std::string Lib = MakeTempDir("medialibrary");
    WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
                   "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Lib + "\r\nOptions=Main\r\n");
    EXPECT_EQ(FM->LoadProfileByName(UTF8ToUTF16(Name)), 0);
    ForceDirectories(FM->DataPath());
    const String Data = IncludeTrailingPathDelimiter(FM->DataPath());
    EXPECT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", u""));
    EXPECT_TRUE(TlmDatabase::CreateDB(14, Data + u"Computers.db", u""));
    DB = std::make_unique<TkvSQLDB>(Data + u"Media.db", false, String());
    for (const String& Folder : {FM->ResVideoPath(), FM->ResImagePath(), FM->ResAudioPath()}) ForceDirectories(Folder);
  }
  ~TMediaLibrary() {
    DB.reset();
    FM->SetActiveProfile(nullptr);
  }
  TMediaLibrary(const TMediaLibrary&) = delete;
  TMediaLibrary& operator=(const TMediaLibrary&) = delete;

  // The media row RowID of Type (1 video, 2 picture, 3 feed, 4 disc, 5 audio) for Path +
  // FileName as stored (a folder token such as "<images>" with the rest), with its stored
  // size and usage type (automatic unless given).
  void AddMedia(int64_t RowID, int32_t Type, const String& Path, const String& FileName, int32_t Width = 0,
                int32_t Height = 0, int32_t UsageType = 0) {
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO media (rowid, media_type, media_uid, title, path, filename, width, height, "
                  u"usage_type) VALUES (%d, %d, %s, %s, %s, %s, %d, %d, %d)",
                  {RowID, Type, QuotedStr(u"M" + IntToStr(RowID)), QuotedStr(u"Item " + IntToStr(RowID)),
                   QuotedStr(Path), QuotedStr(FileName), Width, Height, UsageType}));
  }
  // The file's place in a library folder (Folder: the folder as the profile gives it).
  static std::string In(const String& Folder, const std::string& Name) { return UTF16ToUTF8(Folder) + Name; }

  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvSQLDB> DB;
};

}  // namespace lmrtest
