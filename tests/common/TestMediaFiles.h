// Test support: small media files written by the ffmpeg command from its own test sources
// (a colour test pattern and a sine tone), kept in the build folder beside the test program so
// that each is written once. Nothing third-party is committed: every file is made here.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace lmrtest {

struct TMediaFixture {
  const char* Name;               // file name, its extension as a player would see it
  std::vector<std::string> Args;  // ffmpeg's arguments between the inputs and the output
};

namespace media_detail {

inline std::vector<std::string> Pattern(const char* Size, int Rate, const char* Seconds) {
  return {"-f", "lavfi", "-i",
          std::string("testsrc=size=") + Size + ":rate=" + std::to_string(Rate) + ":duration=" + Seconds};
}

inline std::vector<std::string> Tone(const char* Seconds, int Rate = 44100) {
  return {"-f", "lavfi", "-i",
          std::string("sine=frequency=440:sample_rate=") + std::to_string(Rate) + ":duration=" + Seconds};
}

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> Parts) {
  std::vector<std::string> R;
  for (const auto& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// 320 x 240 at 25 fps: the test pattern, given the frame number as a code top left by
// CodeFilter: ten 16 x 16 blocks from x = 0 (bit 0) to x = 144 (bit 9), white for 1 on a black
// bar; the filters in Extra follow. The filter goes after all inputs.
inline std::vector<std::string> CodedPattern(const char* Seconds) {
  return {"-f", "lavfi", "-i", std::string("testsrc=size=320x240:rate=25:duration=") + Seconds};
}

inline std::vector<std::string> CodeFilter(const std::string& Extra = {}) {
  std::string Vf = "drawbox=x=0:y=0:w=160:h=16:color=black:t=fill";
  for (int I = 0; I < 10; ++I)
    Vf += ",drawbox=x=" + std::to_string(16 * I) + ":y=0:w=16:h=16:color=white:t=fill:enable='mod(floor(n/" +
          std::to_string(1 << I) + "),2)'";
  return {"-vf", Vf + Extra};
}

// A 100 ms 1 kHz beep at the start of every second, silence between.
inline std::vector<std::string> Beeps(const char* Seconds) {
  return {"-f", "lavfi", "-i",
          std::string("aevalsrc=if(lt(mod(t\\,1)\\,0.1)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100:d=") + Seconds};
}

inline const std::vector<std::string> H264 = {"-c:v", "libx264", "-preset",  "ultrafast",
                                              "-g",   "12",      "-pix_fmt", "yuv420p"};

}  // namespace media_detail

// Every fixture: H.264 + AAC in MP4 and MKV, MPEG-2 + MP2 in a program and a transport stream,
// MP3 with a cover picture, an animated GIF, MPEG-1 video, WMV2 + WMA2 in ASF, audio 20 ms and
// 2 s longer than the video, an MP4 named ".mp3", and the frame-code files.
inline const std::vector<TMediaFixture>& MediaFixtures() {
  using namespace media_detail;
  static const std::vector<TMediaFixture> F = {
      {"h264_aac.mp4", Join({Pattern("160x120", 25, "1"), Tone("1"), H264, {"-c:a", "aac", "-f", "mp4"}})},
      {"h264_aac.mkv", Join({Pattern("160x120", 25, "1"), Tone("1"), H264, {"-c:a", "aac", "-f", "matroska"}})},
      {"mpeg2_mp2.mpg",
       Join({Pattern("160x120", 25, "1"), Tone("1"), {"-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2", "-f", "vob"}})},
      {"mpeg2_mp2.ts", Join({Pattern("160x120", 25, "1"),
                             Tone("1"),
                             {"-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2", "-f", "mpegts"}})},
      {"cover.mp3", Join({Tone("1"),
                          Pattern("64x64", 1, "1"),
                          {"-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "png",
                           "-disposition:v", "attached_pic", "-id3v2_version", "3", "-f", "mp3"}})},
      {"anim.gif", Join({Pattern("64x48", 10, "1"), {"-f", "gif"}})},
      {"mpeg1.mpg", Join({Pattern("160x120", 25, "1"), {"-c:v", "mpeg1video", "-f", "mpeg"}})},
      {"wmv2_wma.wmv", Join({Pattern("160x120", 25, "4"),
                             Tone("4"),
                             {"-c:v", "wmv2", "-g", "25", "-c:a", "wmav2", "-b:a", "64k", "-f", "asf"}})},
      {"audio_20ms_longer.mp4",
       Join({Pattern("160x120", 25, "1"), Tone("1.02", 48000), H264, {"-c:a", "aac", "-f", "mp4"}})},
      {"audio_2s_longer.mp4",
       Join({Pattern("160x120", 25, "1"), Tone("3", 48000), H264, {"-c:a", "aac", "-f", "mp4"}})},
      {"video.mp3", Join({Pattern("160x120", 25, "1"), Tone("1"), H264, {"-c:a", "aac", "-f", "mp4"}})},
      // The frame-code pattern with beeps: stereo, 5.1, VP9 with an
      // alpha plane (half transparent), and the beeps alone.
      {"coded.mp4", Join({CodedPattern("3"),
                          Beeps("3"),
                          CodeFilter(),
                          H264,
                          {"-crf", "12", "-c:a", "aac", "-ac", "2", "-f", "mp4"}})},
      {"coded_51.mp4", Join({CodedPattern("2"),
                             Beeps("2"),
                             CodeFilter(),
                             H264,
                             {"-crf", "12", "-c:a", "aac", "-ac", "6", "-f", "mp4"}})},
      {"coded_vp9alpha.webm",
       Join({CodedPattern("1"),
             CodeFilter(",format=rgba,colorchannelmixer=aa=0.5"),
             {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", "yuva420p", "-f", "webm"}})},
      {"beeps.m4a", Join({Beeps("2"), {"-c:a", "aac", "-f", "mp4"}})},
  };
  return F;
}

// Runs ffmpeg with Args; true when it exits with 0.
inline bool RunFFmpeg(const std::vector<std::string>& Args) {
  std::vector<std::string> All = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  All.insert(All.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (auto& A : All) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid;
  if (posix_spawnp(&Pid, "ffmpeg", nullptr, nullptr, Argv.data(), environ) != 0) return false;
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// The folder of the media fixtures in the build folder.
inline std::string MediaFixtureDir() {
  const auto Dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "media-fixtures";
  std::filesystem::create_directories(Dir);
  return Dir.string();
}

// The path of a file made by ffmpeg with Args, written first when it is not there yet (to a
// name of this process, then renamed, so that processes running side by side never see half a
// file). Empty when ffmpeg fails.
inline std::string FixtureOnce(const std::string& Name, std::vector<std::string> Args) {
  const std::string Path = MediaFixtureDir() + "/" + Name;
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  Args.push_back(Tmp);
  if (!RunFFmpeg(Args)) return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

// The path of fixture Name (one of MediaFixtures), made once as FixtureOnce makes it.
inline std::string MediaFixture(const std::string& Name) {
  for (const TMediaFixture& F : MediaFixtures())
    if (Name == F.Name) return FixtureOnce(F.Name, F.Args);
  return {};
}

// Five seconds of 1080p30 H.264 (a key frame a second) for the benchmarks, made once.
inline std::string Bench1080p30File() {
  return FixtureOnce("bench-1080p30-5s.mp4",
                     {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=5", "-c:v", "libx264", "-preset",
                      "veryfast", "-g", "30", "-pix_fmt", "yuv420p", "-f", "mp4"});
}

}  // namespace lmrtest
