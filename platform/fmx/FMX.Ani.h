// Animations: an animation is a child of the object it animates and changes one of its
// properties over Duration seconds after Delay seconds, at 60 frames per second on the
// platform's timer service (IFMXTimerService), one timer for all running animations; time
// is read from the service's GetTick, so a frame that comes late moves the animation by
// the time that passed.
//
// Start: from the beginning (the end when Inverse): FirstFrame once the delay is over,
// then ProcessAnimation and OnProcess every frame. At the end: with Loop the animation
// runs again (AutoReverse turns it round each time) until stopped; without Loop it
// processes the end and finishes (DoFinish, OnFinish). A Duration of 0 (below a
// millisecond) processes the end at once and finishes without a timer. Stop jumps to the
// end and finishes; StopAtCurrent finishes where the animation is. Enabled true starts it
// (once it has a parent and is not loading), false stops it.
//
// NormalizedTime is the time through the interpolation: 0 at the start, 1 at the end,
// In, Out or InOut. Triggers: Trigger and TriggerInverse hold "Name=value" conditions
// separated by ";" ("IsMouseOver=true;IsPressed=false"); StartTrigger(Instance, Name)
// starts the animation when Name is one of the condition names (case ignored) and every
// condition holds for Instance's Boolean properties, read by reflection; TriggerInverse
// is tested first and starts the animation inverted.
//
// Starting an animation that runs over time without a timer service raises
// EUnsupportedPlatformService "Unsupported platform service: IFMXTimerService".
//
// Property animations name the property with a dotted path from the parent
// ("Position.X", "Fill.Color"), resolved by reflection when the animation starts: each
// part's property is kept for the class it was found in, and the objects along the path
// are read again at every start.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "FMX.Types.h"
#include "System.TypInfo.h"

enum class TInterpolationType : uint8_t {
  Linear,
  Quadratic,
  Cubic,
  Quartic,
  Quintic,
  Sinusoidal,
  Exponential,
  Circular,
  Elastic,
  Back,
  Bounce
};

enum class TAnimationType : uint8_t { In, Out, InOut };

// The easing functions: the value at time t of a change from b by c over d.
float InterpolateLinear(float t, float b, float c, float d);
float InterpolateSine(float t, float b, float c, float d, TAnimationType AType);
float InterpolateQuint(float t, float b, float c, float d, TAnimationType AType);
float InterpolateQuart(float t, float b, float c, float d, TAnimationType AType);
float InterpolateQuad(float t, float b, float c, float d, TAnimationType AType);
float InterpolateExpo(float t, float b, float c, float d, TAnimationType AType);
float InterpolateElastic(float t, float b, float c, float d, float a, float p, TAnimationType AType);
float InterpolateCubic(float t, float b, float c, float d, TAnimationType AType);
float InterpolateCirc(float t, float b, float c, float d, TAnimationType AType);
float InterpolateBounce(float t, float b, float c, float d, TAnimationType AType);
float InterpolateBack(float t, float b, float c, float d, float s, TAnimationType AType);
// By kind; t in [0, 1] to the eased value (0 at 0, 1 at 1).
float InterpolateNormalized(float t, TInterpolationType Interpolation, TAnimationType AType);
// A colour part of the way from Start to Stop, channel by channel.
TAlphaColor InterpolateColor(TAlphaColor Start, TAlphaColor Stop, float T);

// Whether ATrigger is one of Trigger's condition names (case ignored).
bool TriggerNames(const String& Trigger, const String& ATrigger);
// Whether ATrigger is one of Trigger's condition names and every condition holds on
// AInstance (a condition whose property is missing or not Boolean does not hold).
bool TriggerFires(TObject* AInstance, const String& Trigger, const String& ATrigger);

// A trigger string read once: its conditions in order.
struct TTriggerCondition {
  String Name;
  bool Value = false;
  // The property Name found last (every trigger of a control asks every animation of its
  // look, and a look asks instances of one class).
  mutable TPropInfoCache Prop;
};
std::vector<TTriggerCondition> ParseTrigger(const String& Trigger);
// TriggerFires on conditions already read.
bool TriggerFires(TObject* AInstance, const std::vector<TTriggerCondition>& Conditions, const String& ATrigger);

class TAnimation : public TFmxObject {
 public:
  TAnimation* AsAnimationObject() noexcept override { return this; }
  static constexpr int32_t AniFrameRate = 60;

  explicit TAnimation(TComponent* AOwner);
  ~TAnimation() override;

  float Duration() const { return FDuration; }
  void SetDuration(float Value) { FDuration = Value; }
  float Delay() const { return FDelay; }
  void SetDelay(float Value) { FDelay = Value; }
  TInterpolationType Interpolation() const { return FInterpolation; }
  void SetInterpolation(TInterpolationType Value) { FInterpolation = Value; }
  TAnimationType AnimationType() const { return FAnimationType; }
  void SetAnimationType(TAnimationType Value) { FAnimationType = Value; }
  bool Inverse() const { return FInverse; }
  void SetInverse(bool Value) { FInverse = Value; }
  bool Loop() const { return FLoop; }
  void SetLoop(bool Value) { FLoop = Value; }
  bool AutoReverse() const { return FAutoReverse; }
  void SetAutoReverse(bool Value) { FAutoReverse = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const String& Trigger() const { return FTrigger; }
  void SetTrigger(const String& Value);
  const String& TriggerInverse() const { return FTriggerInverse; }
  void SetTriggerInverse(const String& Value);
  bool Running() const { return FRunning; }
  bool Pause() const { return FPause; }
  void SetPause(bool Value) { FPause = Value; }
  // Seconds into the animation (past the delay).
  float CurrentTime() const { return FTime; }
  float NormalizedTime() const;

  virtual void Start();
  virtual void Stop();
  virtual void StopAtCurrent();
  void StartTrigger(TFmxObject* AInstance, const String& ATrigger);
  void StopTrigger(TFmxObject* AInstance, const String& ATrigger);
  // Trigger and TriggerInverse as read.
  const std::vector<TTriggerCondition>& TriggerConditions() const { return FTriggerConditions; }
  const std::vector<TTriggerCondition>& TriggerInverseConditions() const { return FTriggerInverseConditions; }
  // Takes a new value, above every earlier one of any animation, whenever the animation
  // starts, stops or processes a frame: an animation whose stamp is at most the
  // CurrentActivityStamp() read at some moment has done nothing since (main thread).
  uint64_t ActivityStamp() const { return FActivityStamp; }
  static uint64_t CurrentActivityStamp();
  // One frame of DeltaTime seconds (the timer calls it; tests may too).
  void ProcessTick(float DeltaTime);

  TNotifyEvent OnProcess;
  TNotifyEvent OnFinish;

 protected:
  // A new activity stamp (ActivityStamp): the animation did, or will do, something else.
  void Stamp();
  virtual void FirstFrame() {}
  virtual void ProcessAnimation() = 0;
  virtual void DoProcess();
  virtual void DoFinish();
  void Loaded() override;
  void ParentChanged() override;

 private:
  friend void RegisterFmxAniClasses();
  float FDuration = 0.2f;
  float FDelay = 0;
  float FDelayTime = 0;
  float FTime = 0;
  TInterpolationType FInterpolation = TInterpolationType::Linear;
  TAnimationType FAnimationType = TAnimationType::In;
  bool FInverse = false;
  bool FSavedInverse = false;
  bool FLoop = false;
  bool FAutoReverse = false;
  bool FEnabled = false;
  bool FRunning = false;
  bool FPause = false;
  bool FFirstFrameDone = false;
  String FTrigger;
  String FTriggerInverse;
  // Both read once when set: every trigger of a control asks every animation of its look.
  std::vector<TTriggerCondition> FTriggerConditions;
  std::vector<TTriggerCondition> FTriggerInverseConditions;
  uint64_t FActivityStamp = 0;
};

// An animation of the property PropertyName names, from the parent.
class TCustomPropertyAnimation : public TAnimation {
 public:
  explicit TCustomPropertyAnimation(TComponent* AOwner) : TAnimation(AOwner) {}

  const String& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const String& Value);
  // Resolves the path again, then starts.
  void Start() override;

 protected:
  // Resolves PropertyName from the parent; false when the path names nothing.
  bool FindProperty();
  // The object holding the property and the property (valid after FindProperty).
  TObject* Instance() const { return FInstance; }
  const TPropInfo* PropInfo() const { return FPropInfo; }
  void ParentChanged() override;

 private:
  String FPropertyName;
  // PropertyName read once, each part with the property it found last.
  TPropertyPathCache FPath;
  TObject* FInstance = nullptr;
  const TPropInfo* FPropInfo = nullptr;
};

// A float property from StartValue to StopValue (from its value at the start with
// StartFromCurrent).
class TFloatAnimation : public TCustomPropertyAnimation {
 public:
  explicit TFloatAnimation(TComponent* AOwner) : TCustomPropertyAnimation(AOwner) {}

  float StartValue() const { return FStartFloat; }
  void SetStartValue(float Value) { FStartFloat = Value; }
  float StopValue() const { return FStopFloat; }
  void SetStopValue(float Value) { FStopFloat = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }

 protected:
  void FirstFrame() override;
  void ProcessAnimation() override;

 private:
  float FStartFloat = 0;
  float FStopFloat = 0;
  bool FStartFromCurrent = false;
};

// An alpha-colour property (an ordinal) from StartValue to StopValue, channel by channel.
class TColorAnimation : public TCustomPropertyAnimation {
 public:
  explicit TColorAnimation(TComponent* AOwner) : TCustomPropertyAnimation(AOwner) {}

  TAlphaColor StartValue() const { return FStartColor; }
  void SetStartValue(TAlphaColor Value) { FStartColor = Value; }
  TAlphaColor StopValue() const { return FStopColor; }
  void SetStopValue(TAlphaColor Value) { FStopColor = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }

 protected:
  void FirstFrame() override;
  void ProcessAnimation() override;

 private:
  TAlphaColor FStartColor = 0xFFFFFFFF;
  TAlphaColor FStopColor = 0xFFFFFFFF;
  bool FStartFromCurrent = false;
};

// Starts (StartTrigger) every animation among AObject's descendants for ATrigger, with
// AInstance's properties; StopTriggerAnimation stops those whose triggers name it.
void StartTriggerAnimation(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger);
void StopTriggerAnimation(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger);

// Registers and publishes the animations, once.
void RegisterFmxAniClasses();
