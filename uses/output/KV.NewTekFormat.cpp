/*
 * Answers the settings and the list position of a picture format from constant tables tied
 * together by position alone. kFormats is indexed by the enum value, while NewTekFormatOrder and
 * NewTekFormatCaptions share the order of the options list. A new format therefore needs an entry
 * in all three and a higher NewTekFormatCount.
 */
#include "KV.NewTekFormat.h"

namespace {

struct TFormatRow {
  int32_t XRes, YRes, RateN, RateD;
};

// Frames a second are RateN / RateD: 30000 / 1250 = 24, 30000 / 1200 = 25, 30000 / 1001 = about
// 29.97.
constexpr TFormatRow kFormats[NewTekFormatCount] = {
    {1920, 1080, 30000, 1001},  // ntfNTSC1920x1080_29
    {1920, 1080, 30000, 1250},  // ntfNTSC1920x1080_24
    {1280, 720, 60000, 1001},   // ntfNTSC1280x720_60
    {720, 480, 30000, 1001},    // ntfNTSC720x480_29
    {1920, 1080, 30000, 1200},  // ntfPAL1920x1080_25
    {1280, 720, 60000, 1200},   // ntfPAL1280x720_50
    {720, 576, 30000, 1200},    // ntfPAL720x576_25
    {1920, 1080, 60000, 1001},  // ntfNTSC1920x1080_60
    {1920, 1080, 60000, 1200},  // ntfPAL1920x1080_50
};

}  // namespace

const TkvNewTekFormat NewTekFormatOrder[NewTekFormatCount] = {
    ntfNTSC1920x1080_60, ntfNTSC1920x1080_29, ntfNTSC1920x1080_24, ntfNTSC1280x720_60, ntfNTSC720x480_29,
    ntfPAL1920x1080_50,  ntfPAL1920x1080_25,  ntfPAL1280x720_50,   ntfPAL720x576_25};

const char16_t* const NewTekFormatCaptions[NewTekFormatCount] = {
    u"NTSC 1920 x 1080 60 Hz", u"NTSC 1920 x 1080 29 Hz", u"NTSC 1920 x 1080 24 Hz",
    u"NTSC 1280 x 720  60 Hz", u"NTSC  720 x 480  29 Hz", u"PAL  1920 x 1080 50 Hz",
    u"PAL  1920 x 1080 25 Hz", u"PAL  1280 x 720  50 Hz", u"PAL   720 x 576  25 Hz"};

TkvNewTekSettings NewTekFormatToSettings(int32_t Format) {
  const TFormatRow& R = kFormats[Format >= 0 && Format < NewTekFormatCount ? Format : 0];
  TkvNewTekSettings S;
  S.xres = R.XRes;
  S.yres = R.YRes;
  S.frame_rate_n = R.RateN;
  S.frame_rate_d = R.RateD;
  S.progressive = false;
  S.aspect_ratio = float(R.XRes) / float(R.YRes);
  S.audio_enabled = true;
  S.no_channels = 2;
  S.sample_rate = 48000;
  return S;
}

// 0 is also the place of the first listed format, so it does not by itself show that Format is
// missing.
int32_t NewTekFormatToIndex(int32_t Format) {
  for (int32_t i = 0; i < NewTekFormatCount; ++i)
    if (NewTekFormatOrder[i] == Format) return i;
  return 0;
}
