// The slide's fill commands: what fills its background or its selected elements' backgrounds,
// and the media of its selected media elements.
#include "LM.Presentations.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KV.SQLDB.h"
#include "KV.Types.h"
#include "KV.Utils.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementVideo.h"

namespace {

constexpr int32_t BackgroundPart = 0;
constexpr int32_t ForegroundPart = 1;

bool IsBackgroundElement(const TkvSlideElement* E) { return E->UID() == u"BACKGROUND"; }

// The slide's lock, its update batch and its undo step, which joins the slide's last one of
// the same name while the stack lets it; closed in reverse order also when the command raises.
// Without Name no undo step is opened.
class TFillCommand {
 public:
  TFillCommand(TkvSlide* Slide, const char16_t* Name, const char16_t* Caption)
      : FLock(Slide), FBatch(Slide), FSlide(Slide), FLogged(Name != nullptr) {
    if (FLogged) FSlide->BeginUndoLog(true, Name, Caption);
  }
  ~TFillCommand() {
    if (FLogged) FSlide->EndUndoLog();
  }
  TFillCommand(const TFillCommand&) = delete;
  TFillCommand& operator=(const TFillCommand&) = delete;

 private:
  TkvSlideLock FLock;
  TkvUpdateBatch FBatch;
  TkvSlide* FSlide;
  bool FLogged;
};

// The elements a fill of the section reaches, in list order: only the background element for
// fsBackground (selected or not), else the selected others; never hidden or static ones, nor
// audio ones but for the media commands' fsMedia. Taken before the first change, since a
// change may add or remove the media title element.
std::vector<TkvSlideElement*> FillElements(TkvSlide* Slide, TkvFillSection FillSection, bool MediaCommand) {
  std::vector<TkvSlideElement*> Result;
  for (int32_t I = 0; I < Slide->ElementCount(); ++I) {
    TkvSlideElement* E = Slide->Elements(I);
    if (E->ElementType() == etAudio && !(MediaCommand && FillSection == fsMedia)) continue;
    const bool Background = IsBackgroundElement(E);
    if ((FillSection == fsBackground) != Background) continue;
    if (E->Hidden() || E->StaticElement()) continue;
    if (FillSection != fsBackground && !E->Selected() && !E->InternalSelected()) continue;
    Result.push_back(E);
    if (FillSection == fsBackground) break;
  }
  return Result;
}

// Whether E is still one of the slide's elements.
bool StillOnSlide(TkvSlide* Slide, const TkvSlideElement* E) {
  for (int32_t I = 0; I < Slide->ElementCount(); ++I)
    if (Slide->Elements(I) == E) return true;
  return false;
}

// Change runs inside an undo-logging section of the element (its setters log their undo),
// with Batch also inside an update of the element; the slide's theme is saved first.
template <class TChange>
void ChangeElement(TkvSlide* Slide, TkvSlideElement* E, bool Batch, TChange Change) {
  E->IncLoggingUndoAction();
  try {
    std::unique_ptr<TkvUpdateBatch> U;
    if (Batch) U = std::make_unique<TkvUpdateBatch>(E);
    Slide->SaveThemeIfNeeded();
    Change();
  } catch (...) {
    E->DecLoggingUndoAction();
    throw;
  }
  E->DecLoggingUndoAction();
}

// The part's own resource goes into the undo step (freed when none is logged); the part is
// left without one.
void RemovePainterResource(TkvSlideElement* E, int32_t Part) {
  E->ClearPainterResource(Part);
  (Part == BackgroundPart ? E->BackgroundPainter() : E->ForegroundPainter())->SetResource(nullptr);
}

// What the background keeps of a colour or gradient in its foreground: no background part,
// no "Background" style, no media kind and no media title.
void ClearBackgroundMedia(TkvSlide* Slide, TkvSlideElement* E) {
  E->AddMasterOverride(mofBackground, false);
  RemovePainterResource(E, BackgroundPart);
  E->ResetStyleProperties(u"Background");
  E->SetElementType(etNone);
  Slide->RemoveMediaTitle();
}

TkvSlideElementType ElementTypeOfResource(const TkvShowResource* R) {
  switch (R ? R->ResourceType() : rtNone) {
    case rtVideo: return etVideo;
    case rtImage: return etImage;
    case rtFeed: return etFeed;
    default: return etNone;
  }
}

// The uniform values of one section of the selection's styles, the command's default for a
// missing or differing one. A value that does not convert raises the variant error.
class TUniform {
 public:
  TUniform(const TkvPropertySet& Properties, TkvFillSection FillSection)
      : FProperties(Properties), FSection(FillSectionKey(FillSection)) {}

  bool Holds(const String& Key) const { return FProperties.Contains(FSection, Key); }
  Variant Value(const String& Key, const Variant& Default) const {
    return GetSectionValueOrDefault(FProperties, FSection, Key, Default);
  }
  void Text(const String& Key, String& V) const { V = Value(Key, Variant(V)).AsString(); }
  void Int(const String& Key, int32_t& V) const { V = Value(Key, Variant(V)).AsInteger(); }
  void Int64(const String& Key, int64_t& V) const { V = Value(Key, Variant(V)).AsInt64(); }
  void Double(const String& Key, double& V) const { V = Value(Key, Variant(V)).AsDouble(); }
  void Bool(const String& Key, bool& V) const { V = Value(Key, Variant(V)).AsBoolean(); }
  TColor Color(const String& Key, TColor Default) const {
    return static_cast<TColor>(Value(Key, Variant(int64_t(Default))).AsInt64());
  }

 private:
  const TkvPropertySet& FProperties;
  String FSection;
};

// An ordinal of an enumeration from First to Last, else Fallback.
template <class TEnum>
TEnum EnumOrDefault(int32_t Value, TEnum Last, TEnum Fallback) {
  return Value >= 0 && Value <= static_cast<int32_t>(Last) ? static_cast<TEnum>(Value) : Fallback;
}

// One element's media values of the command from the set.
struct TMediaValues {
  int32_t Type = rtNone;
  String UID = NewGUIDString();
  String Title, Author, Copyright, Description, Tags, FileName, FileHash;
  int64_t FileSize = 0;
  double ModifiedDate = 0;
  int32_t Width = 0, Height = 0;
  int64_t StartPos = -1, EndPos = -1, PosterFramePos = -1, Duration = 0;
  int32_t AlphaChannelMode = 0, vStreamCount = 0, aStreamCount = 0;
  int32_t vStreamType = -1, aStreamType = -1, aStreamProfile = -1;
  int32_t FeedType = 0;
  // The receiving part's settings.
  int32_t Volume = 0;
  bool Mute = false;
  int32_t AspectRatio = arAuto;
  bool Interactive = false;
  int32_t RepeatingType = tsAutomatic;
  int32_t Rotation = 0;
};

// The feed's devices and their wanted input properties; they carry over from one element to
// the next in one command.
struct TMediaDevices {
  String VideoDeviceID, VideoDeviceName, AudioDeviceID, AudioDeviceName;
  TkvDeviceVideoProps VideoProps;
  TkvDeviceAudioProps AudioProps;
};

void TakeFromResource(TkvShowResource* R, TMediaValues& V, TMediaDevices& D) {
  if (R == nullptr) return;
  V.Type = R->ResourceType();
  V.UID = R->UID();
  V.Title = R->Title();
  V.Author = R->Author();
  V.Copyright = R->Copyright();
  V.Description = R->Description();
  V.Tags = R->Tags();
  auto* Image = dynamic_cast<TkvImageResource*>(R);
  auto* Video = dynamic_cast<TkvVideoResource*>(R);
  if (Image && (V.Type == rtVideo || V.Type == rtImage)) {
    V.FileName = Image->FileName();
    V.FileHash = Image->FileHash();
    V.FileSize = Image->FileSize();
    V.ModifiedDate = Image->ModifiedDate();
    V.Width = Image->Width();
    V.Height = Image->Height();
  }
  if (Video && (V.Type == rtVideo || V.Type == rtDVD)) {
    V.StartPos = Video->StartPos();
    V.EndPos = Video->EndPos();
    V.PosterFramePos = Video->PosterFramePos();
    V.Duration = Video->Duration();
  }
  if (Video && V.Type == rtVideo) {
    V.AlphaChannelMode = Video->AlphaChannelMode();
    V.vStreamCount = Video->vStreamCount();
    V.aStreamCount = Video->aStreamCount();
    V.vStreamType = Video->vStreamType();
    V.aStreamType = Video->aStreamType();
    V.aStreamProfile = Video->aStreamProfile();
  }
  auto* Feed = dynamic_cast<TkvFeedResource*>(R);
  if (Feed && V.Type == rtFeed) {
    V.FeedType = Feed->FeedType();
    D.VideoDeviceID = Feed->VideoDeviceID();
    D.VideoDeviceName = Feed->VideoDeviceName();
    D.AudioDeviceID = Feed->AudioDeviceID();
    D.AudioDeviceName = Feed->AudioDeviceName();
    D.VideoProps.Assign(Feed->VideoProps());
    D.AudioProps.Assign(Feed->AudioProps());
  }
}

void TakeFromPainter(TkvElementPainter* P, TMediaValues& V) {
  V.Volume = P->Volume();
  V.Mute = P->Mute();
  V.AspectRatio = P->AspectRatio();
  V.Interactive = P->Interactive();
  V.RepeatingType = P->RepeatingType();
  V.Rotation = P->Rotation();
}

// The wanted input properties of the set. A field order beyond the enumeration is unknown; a
// colour space that is not a braced GUID raises EConvertError.
void TakePropsFromSet(const TUniform& U, TMediaDevices& D) {
  // Each value goes back through its setter, in this order, also when the set does not hold
  // it; so an empty colour space is stored as the empty GUID's text, as the setter does.
  TkvDeviceVideoProps& Video = D.VideoProps;
  int32_t Connection = Video.ConnectionID();
  U.Int(u"VideoInputIndex", Connection);
  Video.SetConnectionID(Connection);
  int32_t Width = Video.Width();
  U.Int(u"CaptureWidth", Width);
  Video.SetWidth(Width);
  int32_t Height = Video.Height();
  U.Int(u"CaptureHeight", Height);
  Video.SetHeight(Height);
  int64_t FrameRate = Video.FrameRate();
  U.Int64(u"CaptureFrameRate", FrameRate);
  Video.SetFrameRate(FrameRate);
  int32_t FieldDominance = static_cast<int32_t>(Video.FieldDominance());
  U.Int(u"FieldDominance", FieldDominance);
  Video.SetFieldDominance(
      EnumOrDefault(FieldDominance, TkvFieldDominance::ProgressiveSegmented, TkvFieldDominance::Unknown));
  String ColorSpace = Video.ColorSpace();
  U.Text(u"ColorSpace", ColorSpace);
  Video.SetColorSpace(ColorSpace);
  int32_t Standard = Video.VideoStandard();
  U.Int(u"VideoStandard", Standard);
  Video.SetVideoStandard(Standard);
  int32_t AudioConnection = D.AudioProps.ConnectionID();
  U.Int(u"AudioInputIndex", AudioConnection);
  D.AudioProps.SetConnectionID(AudioConnection);
}

void TakeFromSet(const TUniform& U, TMediaValues& V, TMediaDevices& D) {
  U.Int(u"Type", V.Type);
  U.Text(u"UID", V.UID);
  U.Text(u"Title", V.Title);
  U.Text(u"Author", V.Author);
  U.Text(u"Copyright", V.Copyright);
  U.Text(u"Description", V.Description);
  U.Text(u"Tags", V.Tags);
  U.Text(u"FileName", V.FileName);
  U.Text(u"file_hash", V.FileHash);
  U.Int64(u"filesize", V.FileSize);
  U.Double(u"modified_date", V.ModifiedDate);
  U.Int(u"width", V.Width);
  U.Int(u"height", V.Height);
  U.Int64(u"StartPos", V.StartPos);
  U.Int64(u"EndPos", V.EndPos);
  U.Int64(u"PosterFramePos", V.PosterFramePos);
  U.Int64(u"duration", V.Duration);
  U.Int(u"Volume", V.Volume);
  U.Bool(u"Mute", V.Mute);
  U.Int(u"AspectRatio", V.AspectRatio);
  U.Bool(u"Interactive", V.Interactive);
  U.Int(u"RepeatingType", V.RepeatingType);
  U.Int(u"Rotation", V.Rotation);
  U.Int(u"alpha_channel_mode", V.AlphaChannelMode);
  U.Int(u"video_stream_count", V.vStreamCount);
  U.Int(u"audio_stream_count", V.aStreamCount);
  U.Int(u"video_stream_type", V.vStreamType);
  U.Int(u"audio_stream_type", V.aStreamType);
  U.Int(u"audio_stream_profile", V.aStreamProfile);
  U.Int(u"FeedType", V.FeedType);
  U.Text(u"VideoDeviceID", D.VideoDeviceID);
  U.Text(u"VideoDeviceName", D.VideoDeviceName);
  U.Text(u"AudioDeviceID", D.AudioDeviceID);
  U.Text(u"AudioDeviceName", D.AudioDeviceName);
  TakePropsFromSet(U, D);
}

// The chosen file name as it is stored: relative to the library folders.
String StoredFileName(const String& FileName) {
  if (FileName.empty()) return FileName;
  TlmFileMgr* FileMgr = GetFileMgr();
  return FileMgr ? AbsolutePathToRelativePath(*FileMgr, FileName) : FileName;
}

// N's own values, under its lock.
void FillResource(TkvShowResource* N, const TMediaValues& V, TMediaDevices& D) {
  N->Lock();
  try {
    N->SetTitle(V.Title);
    N->SetAuthor(V.Author);
    N->SetCopyright(V.Copyright);
    N->SetDescription(V.Description);
    N->SetTags(V.Tags);
    const TkvShowResourceType Type = N->ResourceType();
    if (auto* Image = dynamic_cast<TkvImageResource*>(N); Image && (Type == rtVideo || Type == rtImage)) {
      Image->SetFileName(V.FileName);
      Image->SetOrgFileName(StoredFileName(V.FileName));
      Image->SetFileHash(V.FileHash);
      Image->SetFileSize(V.FileSize);
      Image->SetModifiedDate(V.ModifiedDate);
      Image->SetWidth(V.Width);
      Image->SetHeight(V.Height);
    }
    if (auto* Video = dynamic_cast<TkvVideoResource*>(N); Video && Type == rtVideo) {
      Video->SetStartPos(V.StartPos);
      Video->SetEndPos(V.EndPos);
      Video->SetPosterFramePos(V.PosterFramePos);
      Video->SetDuration(V.Duration);
      Video->SetAlphaChannelMode(EnumOrDefault(V.AlphaChannelMode, acmSideBySide, acmAuto));
      Video->SetvStreamCount(V.vStreamCount);
      Video->SetaStreamCount(V.aStreamCount);
      Video->SetvStreamType(V.vStreamType);
      Video->SetaStreamType(V.aStreamType);
      Video->SetaStreamProfile(V.aStreamProfile);
    }
    if (auto* Feed = dynamic_cast<TkvFeedResource*>(N); Feed && Type == rtFeed) {
      Feed->SetFeedType(V.FeedType);
      Feed->SetVideoDeviceID(D.VideoDeviceID);
      Feed->SetVideoDeviceName(D.VideoDeviceName);
      Feed->SetAudioDeviceID(D.AudioDeviceID);
      Feed->SetAudioDeviceName(D.AudioDeviceName);
      Feed->SetVideoProps(&D.VideoProps);
      Feed->SetAudioProps(&D.AudioProps);
    }
    N->SetPrepared(false);
  } catch (...) {
    N->UnLock();
    throw;
  }
  N->UnLock();
}

}  // namespace

void TkvSlide::SetSelectedFillOff(TkvFillSection FillSection) {
  TFillCommand Command(this, u"sl-selected-fill-off", u"Slide Selected Fill Off");
  for (TkvSlideElement* E : FillElements(this, FillSection, false)) {
    ChangeElement(this, E, false, [&] {
      E->AddMasterOverride(mofBackground, false);
      RemovePainterResource(E, BackgroundPart);
      if (FillSection == fsBackground) {
        RemovePainterResource(E, ForegroundPart);
        E->AddMasterOverride(mofForeground, false);
        E->SetElementType(etNone);
        RemoveMediaTitle();
      }
      E->Changed();
    });
  }
}

void TkvSlide::SetSelectedFillColor(TkvFillSection FillSection, const TkvPropertySet& Properties) {
  TFillCommand Command(this, u"sl-selected-fill-color", u"Slide Selected Fill Color");
  const TUniform U(Properties, FillSection);
  const bool Background = FillSection == fsBackground;
  for (TkvSlideElement* E : FillElements(this, FillSection, false)) {
    ChangeElement(this, E, true, [&] {
      RemovePainterResource(E, Background ? ForegroundPart : BackgroundPart);
      const TColor Color = U.Color(u"Color", clNone);
      TkvPresentationsLoaderOps::SetElementColor(E, Color, !Background, true);
      if (Background) ClearBackgroundMedia(this, E);
    });
  }
}

void TkvSlide::SetSelectedFillGradient(TkvFillSection FillSection, const TkvPropertySet& Properties) {
  TFillCommand Command(this, u"sl-selected-fill-gradient", u"Slide Selected Fill Gradient");
  const TUniform U(Properties, FillSection);
  const bool Background = FillSection == fsBackground;
  for (TkvSlideElement* E : FillElements(this, FillSection, false)) {
    TkvElementPainter* Painter = Background ? E->ForegroundPainter() : E->BackgroundPainter();
    int32_t Angle = 0;
    bool Mirror = false;
    TColor From = 0xFF0000, To = 0;
    if (auto* Current = dynamic_cast<TkvGradientResource*>(Painter->Resource())) {
      TkvGradientColors Stops;
      Current->GetGradientColors(Stops);
      if (Stops.Count() > 0) {
        Angle = Current->Angle();
        Mirror = Stops.Count() == 2;
        From = AlphaColorToGDIColor(Stops.GetItems(0)->ColorFrom);
        To = AlphaColorToGDIColor(Stops.GetItems(0)->ColorTo);
      }
    }
    Angle = U.Value(u"GradientAngle", Variant(Angle)).AsInteger();
    Mirror = U.Value(u"GradientMirror", Variant(Mirror)).AsBoolean();
    if (U.Holds(u"$GradientSwapColors")) {
      std::swap(From, To);
    } else {
      From = U.Color(u"GradientFromColor", From);
      To = U.Color(u"GradientToColor", To);
    }
    ChangeElement(this, E, true, [&] {
      RemovePainterResource(E, Background ? ForegroundPart : BackgroundPart);
      TkvPresentationsLoaderOps::SetElementGradient(E, Angle, Mirror, From, To, !Background, true);
      if (Background) ClearBackgroundMedia(this, E);
    });
  }
}

void TkvSlide::SetSelectedFillMedia(TkvFillSection FillSection, const TkvPropertySet& Properties) {
  const bool Replace = FillSection == fsMedia;
  TFillCommand Command(this, Replace ? u"sl-replace-media" : u"sl-selected-fill-media",
                       Replace ? u"Slide Replace Selected Media" : u"Slide Selected Fill Media");
  const TUniform U(Properties, FillSection);
  const bool Foreground = FillSection == fsBackground || Replace;
  TMediaDevices Devices;
  for (TkvSlideElement* E : FillElements(this, FillSection, true)) {
    if (!StillOnSlide(this, E)) continue;
    TkvElementPainter* Painter = Foreground ? E->ForegroundPainter() : E->BackgroundPainter();
    TMediaValues V;
    TakeFromResource(Painter->Resource(), V, Devices);
    TakeFromPainter(Painter, V);
    TakeFromSet(U, V, Devices);
    // An ordinal beyond the kinds is none; a kind that is not media becomes an empty image.
    const TkvShowResourceType Type = EnumOrDefault(V.Type, rtBuildVideo, rtNone);
    if (Type != rtVideo && Type != rtImage && Type != rtFeed) {
      V.Type = rtImage;
      V.UID = NewGUIDString();
      V.Title.clear();
      V.FileName.clear();
    }
    TkvPresentation* P = Presentation();
    const auto NewType = static_cast<TkvShowResourceType>(V.Type);
    std::unique_ptr<TkvShowResource> N(P ? P->CreateResource(NewType, V.UID)
                                         : TkvPresentationsLoaderOps::CreateResource(NewType, V.UID));
    // Without a resource the element keeps what it shows.
    if (!N) continue;
    ChangeElement(this, E, false, [&] {
      E->AddMasterOverride(mofBackground, false);
      if (Foreground) {
        E->AddMasterOverride(mofForeground, false);
        E->SetElementType(ElementTypeOfResource(N.get()));
      }
      FillResource(N.get(), V, Devices);
      Painter->SetVolume(V.Volume);
      Painter->SetMute(V.Mute);
      Painter->SetAspectRatio(EnumOrDefault(V.AspectRatio, arZoom, arAuto));
      Painter->SetRotation(V.Rotation);
      if (Foreground) {
        RemovePainterResource(E, ForegroundPart);
        if (FillSection == fsBackground) TkvPresentationsLoaderOps::CreateBlackBars(E, N->ResourceType());
      } else {
        RemovePainterResource(E, BackgroundPart);
      }
      TkvShowResource* Made = N.release();
      Painter->SetResource(Made);
      Painter->SetRepeatingType(EnumOrDefault(V.RepeatingType, tsFalse, tsAutomatic));
      Painter->SetInteractive(V.Interactive);
      if (Foreground) SetMediaTitle(Made->Title());
      E->Changed();
    });
  }
}

void TkvSlide::SetSelectedFillMedia(TkvFillSection FillSection, TkvSQLDB* DB, int64_t RowID) {
  const bool Replace = FillSection == fsMedia;
  TFillCommand Command(this, Replace ? u"sl-replace-media" : u"sl-selected-fill-media",
                       Replace ? u"Slide Replace Selected Media" : u"Slide Selected Fill Media");
  const bool Foreground = FillSection == fsBackground || Replace;
  for (TkvSlideElement* E : FillElements(this, FillSection, true)) {
    if (!StillOnSlide(this, E)) continue;
    std::unique_ptr<TkvShowResource> N(TkvPresentationsLoaderOps::MediaDBToResource(GetFileMgr(), DB, RowID));
    // A row gone (or a kind the loader cannot make) leaves the element as it was.
    if (!N) continue;
    TkvElementPainter* Painter = Foreground ? E->ForegroundPainter() : E->BackgroundPainter();
    ChangeElement(this, E, false, [&] {
      E->AddMasterOverride(mofBackground, false);
      if (Foreground) {
        E->AddMasterOverride(mofForeground, false);
        E->SetElementType(ElementTypeOfResource(N.get()));
      }
      N->Lock();
      N->SetPrepared(false);
      N->UnLock();
      if (Foreground) {
        RemovePainterResource(E, ForegroundPart);
        if (FillSection == fsBackground) TkvPresentationsLoaderOps::CreateBlackBars(E, N->ResourceType());
      } else {
        RemovePainterResource(E, BackgroundPart);
      }
      N->AssignTo(Painter);
      TkvShowResource* Made = N.release();
      Painter->SetResource(Made);
      if (Foreground) SetMediaTitle(Made->Title());
      E->Changed();
    });
  }
}

void TkvSlide::SetSelectedFillOpacity(TkvFillSection FillSection, const TkvPropertySet& Properties) {
  TFillCommand Command(this, nullptr, nullptr);
  const TUniform U(Properties, FillSection);
  for (TkvSlideElement* E : FillElements(this, FillSection, false)) {
    SaveThemeIfNeeded();
    if (FillSection == fsBackground) {
      E->SetOpacity(U.Value(u"Opacity", Variant(E->Opacity())).AsInteger());
    } else {
      TkvElementPainter* Painter = E->BackgroundPainter();
      Painter->SetOpacity(U.Value(u"Opacity", Variant(Painter->Opacity())).AsInteger());
    }
  }
}
