/*
 * Runs timed animations that write eased values into properties of their parent object.
 * TAnimation::Start sets the starting time and hands the animation to one shared driver, whose
 * timer measures the seconds passed and calls ProcessTick. That moves FTime, turns round or ends
 * the run, and calls ProcessAnimation, where property animations blend start and stop values by
 * NormalizedTime, which goes through the easing functions. Trigger strings, parsed once when set,
 * start animations by testing Boolean properties of an instance. The driver's list and the
 * activity counter are shared by all animations and used without locking, so this code belongs on
 * the main thread.
 */
#include "FMX.Ani.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "System.SysUtils.h"

// ===========================================================================
// Interpolation
// ===========================================================================

namespace {

constexpr float Pi = 3.14159265358979f;

// Four parabolas of the same steepness, each shifted in time and raised so that they meet at full
// height c. 7.5625 is 2.75 squared, so the first arc reaches exactly c at t = 1/2.75; at t = 1 the
// last gives 0.015625 + 0.984375 = 1.
float BounceOut(float t, float b, float c, float d) {
  t /= d;
  if (t < 1 / 2.75f) return c * (7.5625f * t * t) + b;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return c * (7.5625f * t * t + 0.75f) + b;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return c * (7.5625f * t * t + 0.9375f) + b;
  }
  t -= 2.625f / 2.75f;
  return c * (7.5625f * t * t + 0.984375f) + b;
}

// BounceOut played backwards and upside down: the remaining time d - t goes in, and the result is
// taken from c. The inner call uses a base of 0 so that b is added only once.
float BounceIn(float t, float b, float c, float d) { return c - BounceOut(d - t, 0, c, d) + b; }

// The power-of-N easing (quadratic 2 ... quintic 5).
float PowerEase(float t, float b, float c, float d, int N, TAnimationType AType) {
  switch (AType) {
    case TAnimationType::In: return c * std::pow(t / d, float(N)) + b;
    case TAnimationType::Out: {
      // u runs from -1 to 0. An odd power of it is negative and an even one positive, hence the
      // two forms. Halfway, N = 2 gives -(0.25 - 1) = 0.75 and N = 3 gives -0.125 + 1 = 0.875.
      const float u = t / d - 1;
      return (N % 2 ? c * (std::pow(u, float(N)) + 1) : -c * (std::pow(u, float(N)) - 1)) + b;
    }
    case TAnimationType::InOut: {
      // u runs from 0 to 2 so that each half of the time spans one unit: the first half eases in
      // to c / 2, and after u -= 2 the second eases out from there.
      float u = t / (d / 2);
      if (u < 1) return c / 2 * std::pow(u, float(N)) + b;
      u -= 2;
      return (N % 2 ? c / 2 * (std::pow(u, float(N)) + 2) : -c / 2 * (std::pow(u, float(N)) - 2)) + b;
    }
  }
  // Reached only for a value outside the enumeration; the easing functions then stay at the base.
  return b;
}

}  // namespace

float InterpolateLinear(float t, float b, float c, float d) { return c * t / d + b; }

float InterpolateSine(float t, float b, float c, float d, TAnimationType AType) {
  switch (AType) {
    case TAnimationType::In: return -c * std::cos(t / d * (Pi / 2)) + c + b;
    case TAnimationType::Out: return c * std::sin(t / d * (Pi / 2)) + b;
    case TAnimationType::InOut: return -c / 2 * (std::cos(Pi * t / d) - 1) + b;
  }
  return b;
}

float InterpolateQuad(float t, float b, float c, float d, TAnimationType AType) {
  return PowerEase(t, b, c, d, 2, AType);
}

float InterpolateCubic(float t, float b, float c, float d, TAnimationType AType) {
  return PowerEase(t, b, c, d, 3, AType);
}

float InterpolateQuart(float t, float b, float c, float d, TAnimationType AType) {
  return PowerEase(t, b, c, d, 4, AType);
}

float InterpolateQuint(float t, float b, float c, float d, TAnimationType AType) {
  return PowerEase(t, b, c, d, 5, AType);
}

// The exact tests at both ends are needed because the exponential never reaches zero: at t = 0, In
// would give b + c / 1024 instead of b.
float InterpolateExpo(float t, float b, float c, float d, TAnimationType AType) {
  switch (AType) {
    case TAnimationType::In: return t == 0 ? b : c * std::pow(2.f, 10 * (t / d - 1)) + b;
    case TAnimationType::Out: return t == d ? b + c : c * (-std::pow(2.f, -10 * t / d) + 1) + b;
    case TAnimationType::InOut: {
      if (t == 0) return b;
      if (t == d) return b + c;
      float u = t / (d / 2);
      if (u < 1) return c / 2 * std::pow(2.f, 10 * (u - 1)) + b;
      u -= 1;
      return c / 2 * (-std::pow(2.f, -10 * u) + 2) + b;
    }
  }
  return b;
}

float InterpolateCirc(float t, float b, float c, float d, TAnimationType AType) {
  switch (AType) {
    case TAnimationType::In: {
      const float u = t / d;
      // The max keeps the square root from a negative argument, and so from NaN, when rounding or
      // a t outside the range makes u * u exceed 1.
      return -c * (std::sqrt(std::max(0.f, 1 - u * u)) - 1) + b;
    }
    case TAnimationType::Out: {
      const float u = t / d - 1;
      return c * std::sqrt(std::max(0.f, 1 - u * u)) + b;
    }
    case TAnimationType::InOut: {
      float u = t / (d / 2);
      if (u < 1) return -c / 2 * (std::sqrt(std::max(0.f, 1 - u * u)) - 1) + b;
      u -= 2;
      return c / 2 * (std::sqrt(std::max(0.f, 1 - u * u)) + 1) + b;
    }
  }
  return b;
}

// A sine wave under an exponential envelope; a is its amplitude and p its period, and 0 for either
// picks a default. The curve overshoots, so results can lie outside b to b + c.
float InterpolateElastic(float t, float b, float c, float d, float a, float p, TAnimationType AType) {
  if (t == 0) return b;
  float u = t / (AType == TAnimationType::InOut ? d / 2 : d);
  if (u == (AType == TAnimationType::InOut ? 2.f : 1.f)) return b + c;
  if (p == 0) p = d * (AType == TAnimationType::InOut ? 0.3f * 1.5f : 0.3f);
  float s;
  // An amplitude smaller than the change could not reach the target, so it is raised to c with a
  // phase shift of a quarter period. Past this test c / a lies within -1 to 1, where asin is
  // defined.
  if (a == 0 || a < std::fabs(c)) {
    a = c;
    s = p / 4;
  } else {
    s = p / (2 * Pi) * std::asin(c / a);
  }
  switch (AType) {
    case TAnimationType::In: u -= 1; return -(a * std::pow(2.f, 10 * u) * std::sin((u * d - s) * (2 * Pi) / p)) + b;
    case TAnimationType::Out: return a * std::pow(2.f, -10 * u) * std::sin((u * d - s) * (2 * Pi) / p) + c + b;
    case TAnimationType::InOut:
      if (u < 1) {
        u -= 1;
        return -0.5f * (a * std::pow(2.f, 10 * u) * std::sin((u * d - s) * (2 * Pi) / p)) + b;
      }
      u -= 1;
      return a * std::pow(2.f, -10 * u) * std::sin((u * d - s) * (2 * Pi) / p) * 0.5f + c + b;
  }
  return b;
}

// Pulls back past the start, or overshoots the end, before settling. s sets how far; 0 selects the
// default of about 10 percent, so a true zero overshoot cannot be asked for. With the default, In
// at half time gives 0.25 * (2.70158 * 0.5 - 1.70158), about -0.088 of the change.
float InterpolateBack(float t, float b, float c, float d, float s, TAnimationType AType) {
  if (s == 0) s = 1.70158f;
  switch (AType) {
    case TAnimationType::In: {
      const float u = t / d;
      return c * u * u * ((s + 1) * u - s) + b;
    }
    case TAnimationType::Out: {
      const float u = t / d - 1;
      return c * (u * u * ((s + 1) * u + s) + 1) + b;
    }
    case TAnimationType::InOut: {
      s *= 1.525f;
      float u = t / (d / 2);
      if (u < 1) return c / 2 * (u * u * ((s + 1) * u - s)) + b;
      u -= 2;
      return c / 2 * (u * u * ((s + 1) * u + s) + 2) + b;
    }
  }
  return b;
}

float InterpolateBounce(float t, float b, float c, float d, TAnimationType AType) {
  switch (AType) {
    case TAnimationType::In: return BounceIn(t, b, c, d);
    case TAnimationType::Out: return BounceOut(t, b, c, d);
    case TAnimationType::InOut:
      // Each half runs a full bounce at double speed and half height. The inner calls use a base
      // of 0, since b must not be halved with the rest.
      if (t < d / 2) return BounceIn(t * 2, 0, c, d) * 0.5f + b;
      return BounceOut(t * 2 - d, 0, c, d) * 0.5f + c * 0.5f + b;
  }
  return b;
}

// Time is clamped, but the result is not: Elastic and Back go below 0 or above 1 on the way, and
// callers have to cope with that. Linear ignores AType.
float InterpolateNormalized(float t, TInterpolationType Interpolation, TAnimationType AType) {
  t = std::clamp(t, 0.f, 1.f);
  switch (Interpolation) {
    case TInterpolationType::Linear: return InterpolateLinear(t, 0, 1, 1);
    case TInterpolationType::Quadratic: return InterpolateQuad(t, 0, 1, 1, AType);
    case TInterpolationType::Cubic: return InterpolateCubic(t, 0, 1, 1, AType);
    case TInterpolationType::Quartic: return InterpolateQuart(t, 0, 1, 1, AType);
    case TInterpolationType::Quintic: return InterpolateQuint(t, 0, 1, 1, AType);
    case TInterpolationType::Sinusoidal: return InterpolateSine(t, 0, 1, 1, AType);
    case TInterpolationType::Exponential: return InterpolateExpo(t, 0, 1, 1, AType);
    case TInterpolationType::Circular: return InterpolateCirc(t, 0, 1, 1, AType);
    // The zeros select the default amplitude and period.
    case TInterpolationType::Elastic: return InterpolateElastic(t, 0, 1, 1, 0, 0, AType);
    case TInterpolationType::Back: return InterpolateBack(t, 0, 1, 1, 0, AType);
    case TInterpolationType::Bounce: return InterpolateBounce(t, 0, 1, 1, AType);
  }
  return t;
}

TAlphaColor InterpolateColor(TAlphaColor Start, TAlphaColor Stop, float T) {
  TAlphaColor R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const float A = float((Start >> Shift) & 0xFF), B = float((Stop >> Shift) & 0xFF);
    // T may lie outside 0 to 1 with Elastic and Back; without the clamp a channel would spill into
    // its neighbours. From 0x00 to 0xFF, T = -0.1 gives -25.5, held at 0, and T = 0.5 gives 127.5,
    // rounded to 128.
    const float V = std::clamp(A + (B - A) * T, 0.f, 255.f);
    R |= TAlphaColor(std::lround(V)) << Shift;
  }
  return R;
}

// ===========================================================================
// Triggers
// ===========================================================================

bool TriggerNames(const String& Trigger, const String& ATrigger) {
  // The bound includes Pos == size, where substr still yields an empty part; End + 1 then goes
  // past the size and ends the loop.
  for (size_t Pos = 0; Pos <= Trigger.size();) {
    size_t End = Trigger.find(u';', Pos);
    if (End == String::npos) End = Trigger.size();
    const String Part = Trigger.substr(Pos, End - Pos);
    // Only names are compared, not values: "IsMouseOver=true;IsPressed=false" matches "ispressed".
    // An empty ATrigger is refused, as it would otherwise match an empty part.
    if (!ATrigger.empty() && SameText(Trim(Part.substr(0, Part.find(u'='))), ATrigger)) return true;
    Pos = End + 1;
  }
  return false;
}

// Blank parts are dropped, so an empty string or a trailing ";" adds no condition. Any value other
// than "true", and a name without "=", reads as false: "A;B=true" gives A false and B true.
std::vector<TTriggerCondition> ParseTrigger(const String& Trigger) {
  std::vector<TTriggerCondition> Conditions;
  size_t Pos = 0;
  while (Pos <= Trigger.size()) {
    size_t End = Trigger.find(u';', Pos);
    if (End == String::npos) End = Trigger.size();
    const String Part = Trim(Trigger.substr(Pos, End - Pos));
    Pos = End + 1;
    if (Part.empty()) continue;
    const size_t Eq = Part.find(u'=');
    const String Value = Eq == String::npos ? String() : Trim(Part.substr(Eq + 1));
    Conditions.push_back({Trim(Part.substr(0, Eq)), SameText(Value, u"true"), {}});
  }
  return Conditions;
}

bool TriggerFires(TObject* AInstance, const std::vector<TTriggerCondition>& Conditions, const String& ATrigger) {
  if (!AInstance || ATrigger.empty()) return false;
  // The trigger must be among the names, so a change of an unrelated property starts nothing. An
  // empty condition list also ends here, rather than counting as fulfilled by the loop below.
  if (std::none_of(Conditions.begin(), Conditions.end(),
                   [&ATrigger](const TTriggerCondition& C) { return SameText(C.Name, ATrigger); }))
    return false;
  for (const TTriggerCondition& C : Conditions) {
    // Prop is mutable so that this lookup can keep what it found although the conditions are
    // const.
    const TPropInfo* P = C.Prop.Find(AInstance, C.Name);
    if (!P || P->PropType != TypeInfoBoolean() || !P->GetOrd) return false;
    if ((GetOrdProp(AInstance, P) != 0) != C.Value) return false;
  }
  return true;
}

// Parses the string at every call, so lookups are not kept between calls; animations use the
// overload above with their stored conditions.
bool TriggerFires(TObject* AInstance, const String& Trigger, const String& ATrigger) {
  if (!AInstance || ATrigger.empty()) return false;
  return TriggerFires(AInstance, ParseTrigger(Trigger), ATrigger);
}

// ===========================================================================
// The animation clock
// ===========================================================================

namespace {

// Drives the running animations from one timer of the platform's timer service, made
// when the first animation starts and destroyed when the last one stops.
class TAniDriver {
 public:
  ~TAniDriver() { KillTimer(); }

  // The list holds plain pointers and owns nothing: an animation must be removed before it is
  // destroyed. Adding one twice has no effect. The timer is made before the list is touched, so
  // the exception leaves the list as it was.
  void Add(TAnimation* A) {
    if (std::find(FList.begin(), FList.end(), A) != FList.end()) return;
    if (!FTimer) {
      Ref<IFMXTimerService> Service;
      if (!TPlatformServices::Current().SupportsPlatformService<IFMXTimerService>(Service))
        throw EUnsupportedPlatformService(u"Unsupported platform service: IFMXTimerService");
      FService = Service;
      // Taken afresh with each new timer, so the time during which nothing ran is not charged to
      // the first frame.
      FLastTick = Service->GetTick();
      // The integer division gives 16. The interval need not be exact, because Tick measures the
      // time that really passed.
      FTimer = Service->CreateTimer(1000 / TAnimation::AniFrameRate, [this] { Tick(); });
    }
    FList.push_back(A);
  }

  void Remove(TAnimation* A) {
    FList.erase(std::remove(FList.begin(), FList.end(), A), FList.end());
    if (FList.empty()) KillTimer();
  }

 private:
  void Tick() {
    const double Now = FService->GetTick();
    const float Delta = float(Now - FLastTick);
    FLastTick = Now;
    // Handlers called from ProcessTick may add or remove animations, which would invalidate
    // iterators into FList. Ones added meanwhile get their first tick next time.
    const std::vector<TAnimation*> Running = FList;
    for (TAnimation* A : Running)
      // An animation a handler stopped or freed meanwhile is skipped.
      if (std::find(FList.begin(), FList.end(), A) != FList.end()) A->ProcessTick(Delta);
  }

  // May be called repeatedly: a zero FTimer means there is no timer, and Add uses the same test to
  // make one. The timer is destroyed before the service reference is let go.
  void KillTimer() {
    if (FTimer && FService) FService->DestroyTimer(FTimer);
    FTimer = 0;
    FService = nullptr;
  }

  std::vector<TAnimation*> FList;
  TFmxHandle FTimer = 0;
  Ref<IFMXTimerService> FService;
  double FLastTick = 0;
};

TAniDriver& AniDriver() {
  static TAniDriver Driver;
  return Driver;
}

}  // namespace

// ===========================================================================
// TAnimation
// ===========================================================================

namespace {
uint64_t GActivity = 0;  // the last activity stamp handed out (main thread)
}  // namespace

uint64_t TAnimation::CurrentActivityStamp() { return GActivity; }

// Incremented before use, so the first stamp is 1 and the initial 0 of an animation that has done
// nothing stays below every stamp handed out.
void TAnimation::Stamp() { FActivityStamp = ++GActivity; }

TAnimation::TAnimation(TComponent* AOwner) : TFmxObject(AOwner) {}

// Takes the pointer out of the driver's list, which would otherwise be ticked after the object is
// gone. OnFinish is not raised.
TAnimation::~TAnimation() {
  if (FRunning) AniDriver().Remove(this);
}

void TAnimation::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  // Only the flag is kept while loading or without a parent; Loaded or ParentChanged starts the
  // animation later. The flag stays true after a run finishes, so setting it to true again does
  // not restart the animation.
  if (ComponentState().Contains(csLoading) || !Parent()) return;
  if (Value)
    Start();
  else
    Stop();
}

void TAnimation::Loaded() {
  TFmxObject::Loaded();
  if (FEnabled && Parent()) Start();
}

void TAnimation::ParentChanged() {
  TFmxObject::ParentChanged();
  if (!Parent()) {
    // The parent is gone, so the run ends without writing a final value; OnFinish is still raised.
    StopAtCurrent();
    return;
  }
  if (FEnabled && !FRunning && !ComponentState().Contains(csLoading)) Start();
}

float TAnimation::NormalizedTime() const {
  // Duration 0 is at its end at once: the start when inverted.
  if (FDuration <= 0) return FInverse ? 0.f : 1.f;
  if (FDelayTime > 0) return 0;
  return InterpolateNormalized(FTime / FDuration, FInterpolation, FAnimationType);
}

void TAnimation::DoProcess() {
  if (OnProcess) OnProcess(this);
}

void TAnimation::DoFinish() {
  if (OnFinish) OnFinish(this);
}

// Starting a running animation begins again from the start, without OnFinish for the run cut
// short.
void TAnimation::Start() {
  Stamp();
  if (FRunning) {
    AniDriver().Remove(this);
    FRunning = false;
    // With AutoReverse the run may be on its way back with FInverse flipped; the saved direction
    // is the one it was started with.
    FInverse = FAutoReverse ? FSavedInverse : FInverse;
  }
  FSavedInverse = FInverse;
  if (std::fabs(FDuration) < 0.001f) {
    // The delay is not waited for here. It has to be cleared because NormalizedTime returns 0
    // while a delay is left, which would give a duration such as 0.0005 its start value instead of
    // its end. Loop is not looked at either, so such an animation finishes at once.
    FDelayTime = 0;
    FTime = FInverse ? 0 : std::max(0.f, FDuration);
    FRunning = true;
    FirstFrame();
    ProcessAnimation();
    DoProcess();
    FRunning = false;
    DoFinish();
    return;
  }
  FTime = FInverse ? FDuration : 0;
  FDelayTime = FDelay;
  FFirstFrameDone = false;
  // Comes before FRunning is set: Add throws without a timer service, and the animation must then
  // not count as running.
  AniDriver().Add(this);
  FRunning = true;
  // Without a delay the first value is written now instead of a tick later, so the old value does
  // not show for a frame.
  if (FDelay <= 0) {
    FDelayTime = 0;
    FFirstFrameDone = true;
    FirstFrame();
    ProcessAnimation();
    DoProcess();
  }
}

void TAnimation::ProcessTick(float DeltaTime) {
  // A paused animation stays in the driver's list, but its ticks are dropped, so it resumes at the
  // same FTime however long the pause was. It gets no new stamp meanwhile.
  if (!FRunning || FPause) return;
  Stamp();
  // With 0.01 s of delay left, a tick of 0.016 s ends the delay and passes 0.006 s on to the
  // animation.
  if (FDelayTime > 0) {
    FDelayTime -= DeltaTime;
    if (FDelayTime > 0) return;
    // The time past the delay counts toward the animation.
    DeltaTime = -FDelayTime;
    FDelayTime = 0;
  }
  if (!FFirstFrameDone) {
    FFirstFrameDone = true;
    FirstFrame();
  }
  FTime += FInverse ? -DeltaTime : DeltaTime;
  bool Done = false;
  if (FTime >= FDuration || FTime <= 0) {
    const bool AtEnd = FTime >= FDuration;
    // The time past the end carries over into the next round.
    const float Over = AtEnd ? FTime - FDuration : -FTime;
    // FInverse equals the saved direction only on the way out, so without Loop the run turns round
    // once and ends on its return. With a Duration of 1, reaching 1.02 turns back from 0.98.
    if (FAutoReverse && (FLoop || FInverse == FSavedInverse)) {
      FInverse = !FInverse;
      FTime = std::clamp(AtEnd ? FDuration - Over : Over, 0.f, FDuration);
    } else if (FLoop) {
      // Reaching 1.02 of 1 goes on at 0.02, or -0.02 at 0.98 when inverted. The clamp covers a
      // tick longer than a whole round; the excess is dropped.
      FTime = std::clamp(AtEnd ? Over : FDuration - Over, 0.f, FDuration);
    } else {
      // Set exactly to the end, so the last ProcessAnimation writes the final value and not one
      // short of or beyond it.
      FTime = AtEnd ? FDuration : 0;
      Done = true;
    }
  }
  ProcessAnimation();
  DoProcess();
  if (Done) {
    // Everything is put in order before DoFinish, so an OnFinish handler finds the animation
    // stopped and may start it again.
    AniDriver().Remove(this);
    FRunning = false;
    if (FAutoReverse) FInverse = FSavedInverse;
    DoFinish();
  }
}

// Jumps to where a run without Loop would have ended: FDuration normally, 0 when inverted, 0 with
// AutoReverse, and FDuration with both. That value is written and OnProcess raised before
// OnFinish. Does nothing when not running.
void TAnimation::Stop() {
  if (!FRunning) return;
  Stamp();
  AniDriver().Remove(this);
  FInverse = FSavedInverse;
  // NormalizedTime would return 0 as long as a delay is left, whatever FTime says.
  FDelayTime = 0;
  // The end: with AutoReverse that is where the animation started.
  FTime = FAutoReverse != FInverse ? 0 : FDuration;
  // Stopped during the delay, the start value has not been read yet. With AutoReverse and
  // StartFromCurrent, the write below would otherwise put an outdated start value into the
  // property.
  if (!FFirstFrameDone) {
    FFirstFrameDone = true;
    FirstFrame();
  }
  ProcessAnimation();
  DoProcess();
  FRunning = false;
  DoFinish();
}

// Leaves the property at the value written last: neither ProcessAnimation nor OnProcess runs, only
// OnFinish.
void TAnimation::StopAtCurrent() {
  if (!FRunning) return;
  Stamp();
  AniDriver().Remove(this);
  FRunning = false;
  if (FAutoReverse) FInverse = FSavedInverse;
  DoFinish();
}

void TAnimation::SetTrigger(const String& Value) {
  Stamp();
  FTrigger = Value;
  FTriggerConditions = ParseTrigger(Value);
}

void TAnimation::SetTriggerInverse(const String& Value) {
  Stamp();
  FTriggerInverse = Value;
  FTriggerInverseConditions = ParseTrigger(Value);
}

void TAnimation::StartTrigger(TFmxObject* AInstance, const String& ATrigger) {
  if (!AInstance) return;
  // TriggerInverse is tried first and returns, so Trigger is not looked at when both would fire.
  if (!FTriggerInverse.empty() && TriggerFires(AInstance, FTriggerInverseConditions, ATrigger)) {
    FInverse = true;
    Start();
    return;
  }
  if (!FTrigger.empty() && TriggerFires(AInstance, FTriggerConditions, ATrigger)) {
    FInverse = false;
    Start();
  }
}

// Goes by the names alone: the values of the conditions are not checked, and naming either trigger
// is enough.
void TAnimation::StopTrigger(TFmxObject* AInstance, const String& ATrigger) {
  if (!AInstance) return;
  if (TriggerNames(FTrigger, ATrigger) || TriggerNames(FTriggerInverse, ATrigger)) Stop();
}

// ===========================================================================
// Property animations
// ===========================================================================

void TCustomPropertyAnimation::SetPropertyName(const String& Value) {
  Stamp();
  FPropertyName = Value;
  // The old target belongs to the old name. Until the next Start resolves the new path,
  // ProcessAnimation finds no property and writes nothing.
  FInstance = nullptr;
  FPropInfo = nullptr;
  FPath = TPropertyPathCache(Value);
}

// Both pointers are cleared first, so a path that fails leaves no earlier target behind.
bool TCustomPropertyAnimation::FindProperty() {
  FInstance = nullptr;
  FPropInfo = nullptr;
  const TPropertyPath Path = FPath.Resolve(Parent());
  if (!Path) return false;
  FInstance = Path.Instance;
  FPropInfo = Path.PropInfo;
  return true;
}

// The target is cleared before the inherited call, because that call may Start the animation and
// resolve it under the new parent; clearing afterwards would throw the new target away.
void TCustomPropertyAnimation::ParentChanged() {
  FInstance = nullptr;
  FPropInfo = nullptr;
  TAnimation::ParentChanged();
}

void TCustomPropertyAnimation::Start() {
  // The result is not needed: with an unresolved path the animation still runs and raises its
  // events, but writes nothing.
  FindProperty();
  TAnimation::Start();
}

// Runs after the delay, so the value is read when movement begins. It overwrites FStartFloat, and
// StartValue reports the value read from then on.
void TFloatAnimation::FirstFrame() {
  if (FStartFromCurrent && PropInfo() && PropInfo()->Kind() == tkFloat)
    FStartFloat = float(GetFloatProp(Instance(), PropInfo()));
}

// From 10 to 20, a NormalizedTime of 0.25 writes 12.5. The result is not clamped, so an overshoot
// of -0.1 writes 9. A missing, read-only or non-float property is passed over silently.
void TFloatAnimation::ProcessAnimation() {
  if (!PropInfo() || PropInfo()->Kind() != tkFloat || !PropInfo()->Writable()) return;
  SetFloatProp(Instance(), PropInfo(), FStartFloat + (FStopFloat - FStartFloat) * NormalizedTime());
}

void TColorAnimation::FirstFrame() {
  if (FStartFromCurrent && PropInfo() && PropInfo()->IsOrdinal())
    FStartColor = TAlphaColor(GetOrdProp(Instance(), PropInfo()));
}

// The colour is written as an ordinal, so any writable ordinal property is accepted, and its value
// is treated as four 8-bit channels.
void TColorAnimation::ProcessAnimation() {
  if (!PropInfo() || !PropInfo()->IsOrdinal() || !PropInfo()->Writable()) return;
  SetOrdProp(Instance(), PropInfo(), int64_t(InterpolateColor(FStartColor, FStopColor, NormalizedTime())));
}

// ===========================================================================
// Tree-wide triggers
// ===========================================================================

void StartTriggerAnimation(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger) {
  if (!AObject) return;
  // A handler may change the children: walk a copy.
  for (TFmxObject* Child : TFmxChildrenSnapshot(AObject)) {
    // An animation is asked itself and its own children are not searched; other children are
    // walked recursively. AInstance is passed down unchanged, so nested animations test the same
    // object.
    if (TAnimation* A = Child->AsAnimationObject())
      A->StartTrigger(AInstance, ATrigger);
    else
      StartTriggerAnimation(Child, AInstance, ATrigger);
  }
}

void StopTriggerAnimation(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger) {
  if (!AObject) return;
  // Stopping raises OnProcess and OnFinish, whose handlers may change the children, so this walk
  // uses a copy too.
  for (TFmxObject* Child : TFmxChildrenSnapshot(AObject)) {
    if (auto* A = dynamic_cast<TAnimation*>(Child))
      A->StopTrigger(AInstance, ATrigger);
    else
      StopTriggerAnimation(Child, AInstance, ATrigger);
  }
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxAniClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxTypesClasses();
  // The names follow the order of the enumerators, so a new kind has to be added at the same place
  // in both.
  const TTypeInfo* Interp = RegisterEnumTypeInfo(
      u"TInterpolationType", {u"Linear", u"Quadratic", u"Cubic", u"Quartic", u"Quintic", u"Sinusoidal", u"Exponential",
                              u"Circular", u"Elastic", u"Back", u"Bounce"});
  const TTypeInfo* AniType = RegisterEnumTypeInfo(u"TAnimationType", {u"In", u"Out", u"InOut"});
  // The defaults given here agree with the member initialisers of the class, such as 0.2 for
  // Duration; change both together.
  Publish<TAnimation, TFmxObject>()
      .Enum(u"AnimationType", AniType, &TAnimation::AnimationType, &TAnimation::SetAnimationType, TAnimationType::In)
      .Ordinal(u"AutoReverse", &TAnimation::AutoReverse, &TAnimation::SetAutoReverse, false)
      .Float(u"Delay", &TAnimation::Delay, &TAnimation::SetDelay)
      .Float(u"Duration", &TAnimation::Duration, &TAnimation::SetDuration, 0.2)
      .Ordinal(u"Enabled", &TAnimation::Enabled, &TAnimation::SetEnabled, false)
      .Enum(u"Interpolation", Interp, &TAnimation::Interpolation, &TAnimation::SetInterpolation,
            TInterpolationType::Linear)
      .Ordinal(u"Inverse", &TAnimation::Inverse, &TAnimation::SetInverse, false)
      .Ordinal(u"Loop", &TAnimation::Loop, &TAnimation::SetLoop, false)
      .Str(u"Trigger", &TAnimation::Trigger, &TAnimation::SetTrigger)
      .Str(u"TriggerInverse", &TAnimation::TriggerInverse, &TAnimation::SetTriggerInverse)
      .Event(u"OnProcess", &TAnimation::OnProcess)
      .Event(u"OnFinish", &TAnimation::OnFinish);
  Publish<TCustomPropertyAnimation, TAnimation>().Str(u"PropertyName", &TCustomPropertyAnimation::PropertyName,
                                                      &TCustomPropertyAnimation::SetPropertyName);
  Publish<TFloatAnimation, TCustomPropertyAnimation>()
      .Float(u"StartValue", &TFloatAnimation::StartValue, &TFloatAnimation::SetStartValue)
      .Float(u"StopValue", &TFloatAnimation::StopValue, &TFloatAnimation::SetStopValue)
      .Ordinal(u"StartFromCurrent", &TFloatAnimation::StartFromCurrent, &TFloatAnimation::SetStartFromCurrent, false);
  Publish<TColorAnimation, TCustomPropertyAnimation>()
      .Enum(u"StartValue", AlphaColorTypeInfo(), &TColorAnimation::StartValue, &TColorAnimation::SetStartValue,
            TAlphaColor(0xFFFFFFFF))
      .Enum(u"StopValue", AlphaColorTypeInfo(), &TColorAnimation::StopValue, &TColorAnimation::SetStopValue,
            TAlphaColor(0xFFFFFFFF))
      .Ordinal(u"StartFromCurrent", &TColorAnimation::StartFromCurrent, &TColorAnimation::SetStartFromCurrent, false);
  // Only these two are registered by name: TAnimation and TCustomPropertyAnimation leave
  // ProcessAnimation pure and cannot be created.
  RegisterClass<TFloatAnimation>(u"TFloatAnimation");
  RegisterClass<TColorAnimation>(u"TColorAnimation");
}
