// The device-independent GPU rendering vocabulary every renderer draws through: the
// interfaces of a rendering context, its host window and the objects it owns on the
// device, the state enumerations and sets, and the two factories through which all other
// code makes contexts and host windows. A back end registers its create methods at start
// up; nothing else names a back-end class. No drawing code lives here.
//
// Factories:
//  - TkvContext::Create calls the registered TkvContextCreateMethod; with none it raises
//    Exception "No default context loaded. Include KV.ContextDX9 or KV.ContextMAC in your
//    uses clause.";
//  - both TkvContextHandle::Create calls the registered method of their kind; with none
//    they raise Exception "No default context handle loaded. Include KV.ContextDX9 or
//    KV.ContextMAC in your uses clause.";
//  - a later registration replaces the earlier one; a create method may return none and
//    the factories pass that on.
// The methods are read without a lock: they are registered once at start-up, before any
// other thread runs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "FMX.Types.h"
#include "FMX.Types3D.h"
#include "KV.BitmapDataSource.h"
#include "KV.SafeIntf.h"
#include "KV.Types.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.Classes.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"
#include "System.h"

// Named here without their definitions, because the interfaces below use them only through
// pointers and references. Code that looks inside one has to include its own header.
class TCanvas;
class TCustomForm;
class TControl;
class TStream;
struct TkvBitmapData;
class TkvVertexBuffer;

// ---------------------------------------------------------------------------
// Enumerations and sets (ordinals from 0; a set's bit n is member n)
// ---------------------------------------------------------------------------

enum TkvRenderState : uint8_t {
  // States and values are two separate enumerations, so the compiler accepts a pair that makes no
  // sense, such as rsCullMode with rsvBlendOne. The caller has to keep state and value in the same
  // family.
  rsZEnable,
  rsCullMode,
  rsAlphaBlend,
  rsBlendOp,
  rsSrcBlend,
  rsDstBlend,
  rsSeparateAlphaBlend,
  rsSrcBlendAlpha,
  rsDstBlendAlpha
};
// One enumeration serves the values of every state, numbered straight through from rsvTrue at 0 to
// rsvBlendInvDstAlpha at 19. rsvTrue is 0 and rsvFalse is 1, the reverse of a C++ bool, so casting
// a bool gives the opposite value: true would become rsvFalse. Choose with a condition instead.
// The Z pair runs the other way, with rsvZFalse at 2 before rsvZTrue at 3.
enum TkvRenderStateValues : uint8_t {
  rsvTrue,
  rsvFalse,
  rsvZFalse,
  rsvZTrue,
  rsvZUseW,
  rsvCullNone,
  rsvCullCW,
  rsvCullCCW,
  rsvBlendOpNone,
  rsvBlendOpAdd,
  rsvBlendZero,
  rsvBlendOne,
  rsvBlendSrcColor,
  rsvBlendInvSrcColor,
  rsvBlendSrcAlpha,
  rsvBlendInvSrcAlpha,
  rsvBlendDstColor,
  rsvBlendInvDstColor,
  rsvBlendDstAlpha,
  rsvBlendInvDstAlpha
};
// Values are 32-bit codes understood by the texture-stage shader.
enum TkvTextureStageState : uint8_t { tssAlphaOp, tssColorOp, tssColorArg1, tssColorArg2, tssAlphaArg1, tssAlphaArg2 };
// Stage 0 only; tsamp_Filter stands for the three filters together.
enum TkvSamplerState : uint8_t {
  tsamp_AddressU,
  tsamp_AddressV,
  tsamp_Filter,
  tsamp_MagFilter,
  tsamp_MinFilter,
  tsamp_MipFilter
};
// Addressing values (0 to 2) and filter values (3 to 5) share this type, so a function taking it,
// such as SetFilterState or RenderTexture, also compiles when given an addressing value like
// tsampv_Clamp.
enum TkvSamplerStateValue : uint8_t {
  tsampv_Clamp,
  tsampv_Wrap,
  tsampv_Border,
  tsampv_Point,
  tsampv_Linear,
  tsampv_Anisotropic
};
enum TkvCameraAction : uint8_t { caNormal, caScroll, caZoom, caEndBuffering };
// Describes a whole filter (IkvContextFilter::GetFilterType), while TkvContextShaderType below
// describes one shader (IkvContextShader::GetShaderType). Both count effect as 0 and shader as 1,
// but they are distinct types, and one does not convert to the other without a cast.
enum TkvContextFilterType : uint8_t { ftEffect, ftShader };
enum TkvContextShaderType : uint8_t { stEffect, stShader };
// Used as a set, so one resource can have several at once. Members are bits: a shareable render
// target is {rtRenderTarget, rtShareable}, bits 1 and 4, which is 2 + 16 = 18. Inserting a member
// in the middle moves the bits of those after it.
enum TkvResourceType : uint8_t {
  rtTexture,
  rtRenderTarget,
  rtOffScreen,
  rtSwapChain,
  rtShareable,
  rtLockable,
  rtPrivate
};
using TkvResourceTypes = TSet<TkvResourceType>;
// Not interchangeable with TkvResourceType, although two names look alike: rfLockable is bit 0 and
// rfShareable bit 2 here, while rtLockable is bit 5 and rtShareable bit 4 there. Translate member
// by member; a copied mask would mean something else.
enum TkvResourceFlag : uint8_t { rfLockable, rfVolatile, rfShareable };
using TkvResourceFlags = TSet<TkvResourceFlag>;
enum TkvContextCap : uint8_t { ccShrinkFilter, ccSharedHandleSupport };
using TkvContextCaps = TSet<TkvContextCap>;
// Flags combine in one set given to LockRect and can be read back from the lock with GetFlags. For
// example {tlfReadOnly, tlfDoNotWait} has bits 0 and 3 set, which is 1 + 8 = 9.
enum TkvTextureLockFlag : uint8_t { tlfReadOnly, tlfDiscard, tlfNoSysLock, tlfDoNotWait, tlfNoOverwrite };
using TkvTextureLockFlags = TSet<TkvTextureLockFlag>;
// In the fixed mode the GL back end finds the display from the output rectangle and not from the
// window, see TkvContextDX9::GetAdapterOfWindow.
enum TkvContextMarshMode : uint8_t { dxmmAuto, dxmmFixed };

// ---------------------------------------------------------------------------
// Interface identities
// ---------------------------------------------------------------------------

// {EFE021CE-3CA3-4347-A175-6B4F78BC5243}
inline constexpr TGUID IID_IkvContext{0xEFE021CE, 0x3CA3, 0x4347, {0xA1, 0x75, 0x6B, 0x4F, 0x78, 0xBC, 0x52, 0x43}};
// {79DEB7B6-8885-4CD6-AC64-0175000F67EF}
inline constexpr TGUID IID_IkvContextHandle{0x79DEB7B6,
                                            0x8885,
                                            0x4CD6,
                                            {0xAC, 0x64, 0x01, 0x75, 0x00, 0x0F, 0x67, 0xEF}};
// {8B441DCE-EE32-419B-8BB1-D10BEDBCA10B}
inline constexpr TGUID IID_IkvContextResource{0x8B441DCE,
                                              0xEE32,
                                              0x419B,
                                              {0x8B, 0xB1, 0xD1, 0x0B, 0xED, 0xBC, 0xA1, 0x0B}};
// {96AB2CBD-7E8F-44BA-84AF-A12EAAF37AB2}
inline constexpr TGUID IID_IkvSwapChain{0x96AB2CBD, 0x7E8F, 0x44BA, {0x84, 0xAF, 0xA1, 0x2E, 0xAA, 0xF3, 0x7A, 0xB2}};
// {1636E713-D986-4FEE-8F89-945F6F2A2F42}
inline constexpr TGUID IID_IkvTexture{0x1636E713, 0xD986, 0x4FEE, {0x8F, 0x89, 0x94, 0x5F, 0x6F, 0x2A, 0x2F, 0x42}};
// {594C2AA2-9170-4CC8-AFDC-7A988448E770}
inline constexpr TGUID IID_IkvTextureLock{0x594C2AA2, 0x9170, 0x4CC8, {0xAF, 0xDC, 0x7A, 0x98, 0x84, 0x48, 0xE7, 0x70}};
// {AFCE6CA7-8505-4FDF-B8A4-D4E7AF89933D}
inline constexpr TGUID IID_IkvContextInitParams{0xAFCE6CA7,
                                                0x8505,
                                                0x4FDF,
                                                {0xB8, 0xA4, 0xD4, 0xE7, 0xAF, 0x89, 0x93, 0x3D}};
// {A2B97049-4671-4683-A923-FB009CBB5543}
inline constexpr TGUID IID_IkvContextDims{0xA2B97049, 0x4671, 0x4683, {0xA9, 0x23, 0xFB, 0x00, 0x9C, 0xBB, 0x55, 0x43}};
// {9B42E80F-474A-42ED-A254-AE6EF6C5EBC5}
inline constexpr TGUID IID_IkvContextFilter{0x9B42E80F,
                                            0x474A,
                                            0x42ED,
                                            {0xA2, 0x54, 0xAE, 0x6E, 0xF6, 0xC5, 0xEB, 0xC5}};
// {AE2D30E0-E5A7-4E59-B4D5-F8ABA84A872A}
inline constexpr TGUID IID_IkvContextShader{0xAE2D30E0,
                                            0xE5A7,
                                            0x4E59,
                                            {0xB4, 0xD5, 0xF8, 0xAB, 0xA8, 0x4A, 0x87, 0x2A}};
// {B82166DA-34EF-47F1-A666-A526B287E7B7}
inline constexpr TGUID IID_IkvSubpictureTexture{0xB82166DA,
                                                0x34EF,
                                                0x47F1,
                                                {0xA6, 0x66, 0xA5, 0x26, 0xB2, 0x87, 0xE7, 0xB7}};
// {C28D5BAA-E133-4278-9A76-D1DD9F3140B8}
inline constexpr TGUID IID_IkvContextTBParent{0xC28D5BAA,
                                              0xE133,
                                              0x4278,
                                              {0x9A, 0x76, 0xD1, 0xDD, 0x9F, 0x31, 0x40, 0xB8}};

// The interfaces refer to one another in both directions (a context returns textures, a texture
// returns its context), so no order of definitions would do without these declarations.
class IkvContext;
class IkvContextHandle;
class IkvContextFilter;
class IkvContextShader;
class IkvSwapChain;
class IkvTexture;
class IkvTextureLock;
class TkvContextState;
// Stays an incomplete type in this header: callers can carry the pointer from SaveState to
// RestoreState but must not delete it themselves, since deleting an object of incomplete type
// skips its destructor or is undefined.
class TkvFilterState;

// ---------------------------------------------------------------------------
// Event and procedure types
// ---------------------------------------------------------------------------

using TkvContextResetEvent = std::function<bool(TObject* Sender)>;
using TkvTryLockRendererFunc = std::function<bool()>;
using TkvContextCreateMethod = std::function<Ref<IkvContext>()>;
using TkvContextHandleCreateMethod = std::function<Ref<IkvContextHandle>(uint64_t Handle, bool aWantTransparency)>;
using TkvContextHandleCreateParentMethod = std::function<Ref<IkvContextHandle>(
    TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting, bool aWantTransparency)>;

// A locked list of interface references owned by the caller (the pooled textures'
// clients).
struct TkvContextClientList {
  // The mutex makes the struct impossible to copy or move, which is why the pool functions of
  // IkvContext take it by pointer. Hold it for the whole of a walk through Items, not just for one
  // access, as another thread may grow the vector and invalidate iterators.
  std::mutex Lock;
  // guarded by Lock
  std::vector<Ref<IInterface>> Items;
};

// What SetRenderTarget replaced, for RestoreRenderTarget.
struct TkvContextRenderTargetInfo {
  // The counted reference keeps the replaced target alive until it is restored. Undo nested
  // switches innermost first: setting A and then B gives one record holding none and a second
  // holding A; restoring the second returns to A, and the first then returns to the swap chain. In
  // the other order drawing would end up on A.
  Ref<IkvTexture> RenderTarget;  // none = the swap chain
  TkvVectorRectF ViewPort;
  TkvVectorRectF ViewPortPost;
};

// ---------------------------------------------------------------------------
// Interfaces (operations in dispatch-slot order)
// ---------------------------------------------------------------------------

// Saved by StartBuffering, restored by EndBuffering.
struct TkvContextBufferingInfo {
  // The flag as it was before the call, saved like the other values, so an inner pair of calls can
  // return to a state that is still buffering.
  bool Buffering = false;
  TkvVectorRectF BufferSize;
  // Both zooms start at 1, the neutral scale; a record that started at 0 would shrink everything
  // to nothing if it were restored.
  float Zoom = 1;
  float BufferZoom = 1;
  TPointF CenterPos;
  TPointF ScrollPos;
  TPointF Camera;
  TPointF BufferCamera;
  // Only projection and view are kept. The record has no field for the world matrix, so code that
  // changes that one between StartBuffering and EndBuffering has to save and restore it
  // separately.
  TMatrix3D ProjMatrix;
  TMatrix3D ViewMatrix;
  TkvVectorRectF MinMaxDims;
  TkvVectorRectF ViewPort;
  TkvVectorRectF ViewPortPost;
};

// Places an element inside an aspect-corrected frame (offsets 0 and factors 1 leave it
// as it is).
struct TkvContextAspectDims {
  double xOffset = 0;
  double yOffset = 0;
  double xFactor = 1;
  double yFactor = 1;
  double xFactorTar = 1;
  double yFactorTar = 1;
};

// The geometry and camera of a context; see KV.ContextDims for the spaces.
class IkvContextDims : public virtual IInterface {
 public:
  virtual bool GetBuffering() = 0;
  virtual TkvVectorRectF GetBufferSize() = 0;
  virtual double GetOutputAspect() = 0;
  virtual bool GetOutputSizeSet() = 0;
  virtual void SetOutputSizeLow(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF GetOutputSizeLow() = 0;
  virtual void SetOutputSize(const TkvVectorRectF& Value) = 0;
  virtual bool GetSimpleOutput() = 0;
  virtual void SetSimpleOutput(bool Value) = 0;
  virtual float GetScreenWidth() = 0;
  virtual float GetScreenHeight() = 0;
  virtual float GetActualScreenWidth() = 0;
  virtual float GetActualScreenHeight() = 0;
  virtual float GetScale() = 0;
  virtual float GetZoom() = 0;
  virtual void SetZoom(float Value) = 0;
  virtual bool GetZoomAuto() = 0;
  virtual void SetZoomAuto(bool Value) = 0;
  virtual float GetZoomBorder() = 0;
  virtual void SetZoomBorder(float Value) = 0;
  virtual float GetZoomMax() = 0;
  virtual void SetZoomMax(float Value) = 0;
  virtual float GetZoomMin() = 0;
  virtual void SetZoomMin(float Value) = 0;
  virtual TkvVectorRectF GetViewPort() = 0;
  virtual void SetViewPort(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF GetViewPortPost() = 0;
  virtual void SetViewPortPost(const TkvVectorRectF& Value) = 0;
  virtual void UpdateCameraPos(TkvCameraAction CameraAction) = 0;
  virtual double GetAspectRatio() = 0;
  virtual TPointF GetCamera() = 0;
  virtual TkvVectorRectF GetClipRect() = 0;
  virtual TkvVectorRectF GetDisplayArea() = 0;
  virtual TPointF GetScrollPos() = 0;
  virtual void SetScrollPos(const TPointF& Value) = 0;
  // The matrices are returned by value. Changing a returned matrix has no effect on the context
  // until it is handed back through the matching setter.
  virtual TMatrix3D GetProjMatrix() = 0;
  virtual void SetProjMatrix(const TMatrix3D& Value) = 0;
  virtual TMatrix3D GetViewMatrix() = 0;
  virtual void SetViewMatrix(const TMatrix3D& Value) = 0;
  virtual TMatrix3D GetWorldMatrix() = 0;
  virtual void SetWorldMatrix(const TMatrix3D& Value) = 0;
  // Has no setter, because it is the product of the three matrices above; change one of those to
  // change it.
  virtual TMatrix3D GetWorldViewProj() = 0;
  // Each of these events is a single property and not a list of listeners. Code that installs a
  // handler while another may be set should read the old one first and call it from its own.
  virtual TNotifyEvent GetOnProjMatrixChanged() = 0;
  virtual void SetOnProjMatrixChanged(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnViewMatrixChanged() = 0;
  virtual void SetOnViewMatrixChanged(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnWorldMatrixChanged() = 0;
  virtual void SetOnWorldMatrixChanged(TNotifyEvent Value) = 0;
  virtual bool SetScreenSizeLow(float Width, float Height, float Scale) = 0;
  virtual void SetScreenSize(float Width, float Height, float Scale) = 0;
  virtual void OutputSizeChanged() = 0;
  virtual bool SetMinMaxDims(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF CalculateMinMaxDims(bool aWantPadding) = 0;
  virtual void ResetAllMatrix() = 0;
  virtual void ResetViewMatrix() = 0;
  virtual void ResetProjMatrix() = 0;
  virtual void ResetWorldMatrix() = 0;
  // The conversions come in overloads for rectangles and for points. A class that overrides only
  // one overload of a name hides the others of that name for calls made through the class, though
  // not through the interface.
  virtual TkvVectorRectF WorldToScreen(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF WorldToScreenPos(const TkvVectorRectF& Value) = 0;
  virtual TPointF WorldToScreenPos(const TPointF& Value) = 0;
  virtual TkvVectorRectF ScreenToWorld(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ScreenToWorldPos(const TkvVectorRectF& Value) = 0;
  virtual TPointF ScreenToWorldPos(const TPointF& Value) = 0;
  virtual TPointF ScreenToWorldDims(const TPointF& Value) = 0;
  virtual TPointF ScreenToWorldDimsLow(float Width, float Height) = 0;
  virtual TkvVectorRectF ScreenToWorldPaint(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ScreenToWorldPaintNPA(const TkvVectorRectF& Value) = 0;
  virtual TPointF ScreenToWorldPaintPos(const TPointF& Value) = 0;
  virtual TPointF ScreenToWorldPaintDims(const TPointF& Value) = 0;
  virtual TkvVectorRectF ElementToWorld(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ElementToWorld(const TkvVectorRectF& ElementDims, const TkvContextAspectDims& AspectDims) = 0;
  virtual TkvVectorRectF ElementToWorldPaint(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ElementToWorldPaint(const TkvVectorRectF& ElementDims,
                                             const TkvContextAspectDims& AspectDims) = 0;
  // There is no form without AspectDims, unlike ElementToWorld. A caller with no aspect correction
  // passes a default TkvContextAspectDims, whose offsets of 0 and factors of 1 change nothing.
  virtual TkvVectorRectF WorldToElement(const TkvVectorRectF& Value, const TkvContextAspectDims& AspectDims) = 0;
  virtual TPointF WorldValToElement(const TPointF& Value) = 0;
  virtual TPointF ValToWorld(const TPointF& Value) = 0;
  virtual TPointF ValToWorldDims(const TPointF& Value) = 0;
  // ValueZoomed says whether the value passed in already includes the zoom, and ResultZoomed in
  // the reverse conversions says whether the result should. Use matching flags for a round trip,
  // otherwise the zoom is applied on one way only.
  virtual TPointF ValToElement(const TPointF& Value, bool ValueZoomed) = 0;
  virtual TPointF MouseValToElement(const TPointF& Value, bool ValueZoomed) = 0;
  virtual TPointF ElementToValPt(const TPointF& Value, bool ResultZoomed) = 0;
  virtual TPointF ElementToVal(const TPointF& Value, bool ResultZoomed) = 0;
  virtual TkvVectorRectF ScreenToElement(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ScreenToElementFull(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ElementToScreen(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF ElementToScreenFull(const TkvVectorRectF& Value) = 0;
  virtual TPointF MouseToElement(const TPointF& Value) = 0;
  virtual TkvVectorRectF ElementToMouse(const TkvVectorRectF& Value) = 0;
  // The saved state travels through the caller. Keep the returned record and give that same one to
  // EndBuffering, on early exits and exceptions too, as nothing in this interface calls it
  // automatically.
  virtual TkvContextBufferingInfo StartBuffering(const TkvVectorRectF& BufferSize) = 0;
  virtual void EndBuffering(const TkvContextBufferingInfo& BufferingInfo) = 0;
};

class IkvContextInitParams : public virtual IInterface {
 public:
  // Together these settings are a request made before the device exists: they are handed to the
  // context with SetInitParams and read when its device and main swap chain are made.
  virtual TkvContextMarshMode GetMarshMode() = 0;
  virtual void SetMarshMode(TkvContextMarshMode Value) = 0;
  // A wish and not a promise. The process-wide FlipModeOff flag, set from a marker file or after a
  // flip-model swap chain fails, overrules it in the GL back end.
  virtual bool GetWantFlipMode() = 0;
  virtual void SetWantFlipMode(bool Value) = 0;
  virtual bool GetWantRetraceCheck() = 0;
  virtual void SetWantRetraceCheck(bool Value) = 0;
  // The window whose swap chain becomes the main swap chain; none = no main swap chain.
  virtual Ref<IkvContextHandle> GetOutputHandle() = 0;
  virtual void SetOutputHandle(const Ref<IkvContextHandle>& Value) = 0;
  // Takes over the values of Src while the two objects stay separate. Copying the Ref instead
  // would leave both holders with one shared object, where a later change by one shows up in the
  // other.
  virtual void Assign(const Ref<IkvContextInitParams>& Src) = 0;
};

// Virtual inheritance runs through all these interfaces so that a class implementing several of
// them contains just one IInterface. Without it there would be one copy per path, and converting
// the object to IInterface would be ambiguous.
class IkvContextResource : public virtual IInterface {
 public:
  virtual Ref<IkvContext> GetContext() = 0;
  virtual TkvResourceTypes GetResourceTypes() = 0;
  virtual TkvResourceFlags GetResourceFlags() = 0;
  // A reference that is not none does not prove that the resource can be used: the object can
  // outlive its device object when the device is lost or freed. Test this after a reset before
  // drawing with a texture kept from earlier.
  virtual bool GetValid() = 0;        // the device object exists
  // Safer as a cache key than the object's address, since the address of a freed resource may be
  // given to the next one.
  virtual int64_t GetUniqueID() = 0;  // unique within the process
  virtual void DeviceLost() = 0;
  virtual void DeviceRestored() = 0;
};

class IkvTexture : public virtual IkvContextResource {
 public:
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual TPixelFormat GetPixelFormat() = 0;
  virtual int32_t GetRefCount() = 0;
  // Counts sharers of the device storage, not holders of this object. In the GL back end the
  // texture's own reference is left out, so 0 means that no other texture shares the storage, and
  // two textures opened on one resource report 1 each.
  virtual int32_t GetRefCountOS() = 0;
  // Rect none = the whole texture; none when the lock failed.
  virtual Ref<IkvTextureLock> LockRect(const TRect* Rect, TkvTextureLockFlags Flags) = 0;
  // No buffer size is passed, so the caller answers for it. Rows start Pitch bytes apart: for 100
  // x 50 pixels of 4 bytes with a pitch of 512, the last row begins at 49 * 512 = 25088 and its
  // pixels end at 25488, which the buffer must cover.
  virtual void UpdateTexture(const void* Bits, int32_t Pitch) = 0;
  // This texture is the source and the argument the destination. The context's own CopyTo names
  // the destination first and the source second, so take care when changing a call from one to the
  // other.
  virtual void CopyTo(const Ref<IkvTexture>& DstTexture) = 0;
  virtual void CopyTo(TObject* Dst) = 0;
  virtual void SaveToFile(const String& FileName) = 0;
};

// Releasing the last reference unlocks the texture.
class IkvTextureLock : public virtual IkvBitmapDataSource {
 public:
  // Valid only as long as the lock lives. Keep the lock's Ref for as long as the pointer is used;
  // a pointer taken from a temporary lock dangles at the end of the statement.
  virtual void* GetData() = 0;
  // The distance in bytes from one row to the next. Step by this and not by width times pixel
  // size, as rows may have padding at their end.
  virtual int32_t GetPitch() = 0;
  virtual Ref<IkvTexture> GetTexture() = 0;
  virtual TkvTextureLockFlags GetFlags() = 0;
};

class IkvSwapChain : public virtual IkvContextResource {
 public:
  virtual Ref<IkvContextHandle> GetHandle() = 0;
  virtual void SetHandle(const Ref<IkvContextHandle>& Value) = 0;
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual float GetScale() = 0;
  virtual bool GetWantFlipMode() = 0;
  virtual bool GetWantRetraceCheck() = 0;
  // The back buffer: what is drawn into it becomes visible in the window only with Present.
  virtual Ref<IkvTexture> GetTexture() = 0;
  virtual TNotifyEvent GetOnPresentCallBack() = 0;
  virtual void SetOnPresentCallBack(TNotifyEvent Value) = 0;
  virtual void InitSwapChain(const Ref<IkvContextHandle>& Handle) = 0;
  virtual void Resize(float aWidth, float aHeight, float aScale) = 0;
  // A present that is not a fast pass is paced against the previous one. With an interval of 16
  // ms, a call 5 ms after the last present waits about 11 ms more, while a fast pass goes out at
  // once. Avoid the paced form on a thread that must not wait.
  virtual bool Present(bool FastPass) = 0;
};

class IkvContextHandle : public virtual IInterface {
 public:
  virtual bool GetInited() = 0;
  virtual void SetInited(bool Value) = 0;
  virtual uint64_t GetHandle() = 0;  // 0 = none
  virtual void SetHandle(uint64_t Value) = 0;
  virtual TCustomForm* GetParent() = 0;
  virtual TControl* GetControl() = 0;
  // Held without a reference.
  virtual IkvSwapChain* GetSwapChain() = 0;
  // A counted reference here, facing the swap chain's reference to its handle, could keep both
  // alive for ever. The price is that nobody clears the pointer automatically: it has to be set to
  // null before the swap chain goes, or GetSwapChain returns a dangling pointer.
  virtual void SetSwapChain(IkvSwapChain* Value) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual float GetWidth() = 0;
  virtual float GetHeight() = 0;
  virtual TSizeF GetSize() = 0;
  virtual float GetScale() = 0;
  virtual bool GetWantBKPainting() = 0;
  virtual void SetWantBKPainting(bool Value) = 0;
  virtual TAlphaColor GetBKPaintColor() = 0;
  virtual void SetBKPaintColor(TAlphaColor Value) = 0;
  virtual bool GetTransparent() = 0;
  virtual void SetTransparent(bool Value) = 0;
  virtual bool GetVisible() = 0;
  virtual void SetVisible(bool Value) = 0;
  virtual bool GetWantSetRedrawMessage() = 0;
  virtual void SetWantSetRedrawMessage(bool Value) = 0;
  virtual void UpdateSize(bool aForce) = 0;
  virtual void LockOSPaint() = 0;
  virtual void UnLockOSPaint() = 0;
  // Only a true result means that the lock is held. Call UnLockRenderer after true and not after
  // false.
  virtual bool TryLockRenderer() = 0;
  virtual void LockRenderer() = 0;
  virtual void UnLockRenderer() = 0;
  // The try, lock and unlock events stand for the operations of one lock, so assign them as a
  // group and have them act on the same lock object.
  virtual TkvTryLockRendererFunc GetOnTryLockRenderer() = 0;
  virtual void SetOnTryLockRenderer(TkvTryLockRendererFunc Value) = 0;
  virtual TNotifyEvent GetOnLockRenderer() = 0;
  virtual void SetOnLockRenderer(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnUnLockRenderer() = 0;
  virtual void SetOnUnLockRenderer(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnNeedUpdate() = 0;
  virtual void SetOnNeedUpdate(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnSafePaint() = 0;
  virtual void SetOnSafePaint(TNotifyEvent Value) = 0;
  virtual void Invalidate() = 0;
  virtual void SafePaint() = 0;
  virtual bool GetFMXNativePainting() = 0;
  virtual bool SwitchToFMXNativePainting(std::function<void()> aTextureChangedCallBack) = 0;
  virtual void PaintToCanvas(TCanvas* Canvas) = 0;
  virtual void RetainHandle() = 0;
  virtual void ReleaseHandle() = 0;
  virtual void UpdateNativeBounds(float aWidth, float aHeight, float aScale, bool aForce) = 0;
};

class IkvContextShader : public virtual IInterface {
 public:
  virtual TkvContextShaderType GetShaderType() = 0;
  virtual TContextShaderKind GetKind() = 0;
  // For the GL back end this is an index into the handle table of one context, whose slot 0 is
  // never used. It therefore means nothing to another context, even one of the same share group.
  virtual uint64_t GetHandle() = 0;  // 0 = not compiled
  // Stores the number only. Writing 0 here without FinalizeShader loses track of the table slot
  // and the programs linked from the shader.
  virtual void SetHandle(uint64_t Value) = 0;
  // The first source of that architecture, else an undefined one.
  virtual TContextShaderSource GetSourceByArch(TContextShaderArch Arch) = 0;
};

class IkvContextFilter : public virtual IInterface {
 public:
  virtual Ref<IkvContext> GetContext() = 0;
  virtual uint64_t GetHandle() = 0;
  virtual void SetHandle(uint64_t Value) = 0;
  virtual Ref<IkvContextShader> GetVertexShader() = 0;
  virtual Ref<IkvContextShader> GetPixelShader() = 0;
  // Passes are numbered from 0, so a filter with 2 passes is drawn with BeginPass(0), draw,
  // EndPass, then BeginPass(1), draw, EndPass.
  virtual int32_t GetPassCount() = 0;
  virtual TkvContextFilterType GetFilterType() = 0;
  // Lets a caller ask first whether a filter has a value of this name, as different filters have
  // different sets of values.
  virtual bool GetValueExists(const String& Index) = 0;
  virtual Ref<IkvTexture> GetFilterValuesAsTexture(const String& Index) = 0;
  virtual void SetFilterValuesAsTexture(const String& Index, const Ref<IkvTexture>& Value) = 0;
  virtual TPoint GetFilterValuesAsPoint(const String& Index) = 0;
  virtual void SetFilterValuesAsPoint(const String& Index, const TPoint& Value) = 0;
  virtual TPointF GetFilterValuesAsPointF(const String& Index) = 0;
  virtual void SetFilterValuesAsPointF(const String& Index, const TPointF& Value) = 0;
  virtual float GetFilterValuesAsFloat(const String& Index) = 0;
  virtual void SetFilterValuesAsFloat(const String& Index, float Value) = 0;
  virtual bool GetFilterValuesAsBoolean(const String& Index) = 0;
  virtual void SetFilterValuesAsBoolean(const String& Index, bool Value) = 0;
  virtual TAlphaColor GetFilterValuesAsColor(const String& Index) = 0;
  virtual void SetFilterValuesAsColor(const String& Index, TAlphaColor Value) = 0;
  virtual int32_t GetFilterValuesAsInteger(const String& Index) = 0;
  virtual void SetFilterValuesAsInteger(const String& Index, int32_t Value) = 0;
  // Draw only after a true result, and finish the pass with EndPass before beginning the next.
  virtual bool BeginPass(int32_t Pass) = 0;
  virtual void EndPass() = 0;
  virtual void UpdateFilterVariables() = 0;
  virtual void ReleaseTextures() = 0;
  virtual TkvFilterState* SaveState() = 0;
  // Takes the caller's pointer variable by reference, so the call can change it; the result of
  // SaveState must be kept in a variable and cannot be passed on directly as a temporary.
  virtual void RestoreState(TkvFilterState*& State) = 0;
  virtual void CreateDefaultVertexShader() = 0;
  // Each value type has a name of its own here, so the type is chosen by the call and not by
  // overload resolution as in IkvContext::SetShaderVariable.
  virtual void SetShaderInteger(TContextShaderKind Kind, const String& Name, int32_t Value) = 0;
  virtual void SetShaderFloat(TContextShaderKind Kind, const String& Name, float Value) = 0;
  virtual void SetShaderBoolean(TContextShaderKind Kind, const String& Name, bool Value) = 0;
  virtual void SetShaderColor(TContextShaderKind Kind, const String& Name, TAlphaColor Value) = 0;
  virtual void SetShaderTexture(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Value) = 0;
  virtual void SetShaderPoint(TContextShaderKind Kind, const String& Name, const TPoint& Value) = 0;
  virtual void SetShaderPointF(TContextShaderKind Kind, const String& Name, const TPointF& Value) = 0;
};

// A decoded subtitle picture of the media player.
class IkvSubpictureTexture : public virtual IInterface {
 public:
  virtual Ref<IkvTexture> GetTexture() = 0;
  virtual int64_t GetStartFrameTime() = 0;
  virtual int64_t GetEndFrameTime() = 0;
  virtual bool GetHasSubframes() = 0;
  virtual int32_t GetActiveSubframe() = 0;
  // Answers twice: the result is the visibility at FrameTime, and MSToChange is written through
  // its reference, so the caller needs a variable for it even when only the result matters.
  virtual bool GetVisibility(int64_t FrameTime, uint32_t& MSToChange) = 0;
};

// The entry type of the texture pool; no operations of its own.
class IkvContextTBParent : public virtual IInterface {};

// Bitmap parameters (Source, Dst) take a TkvBitmap or a TBitmapSurface; other objects
// are ignored.
class IkvContext : public virtual IInterface {
 public:
  virtual Ref<IkvContext> GetSharedContext() = 0;
  virtual TkvContextCaps GetDeviceCaps() = 0;
  virtual bool GetValid() = 0;
  virtual Ref<IkvContextInitParams> GetInitParams() = 0;
  virtual void SetInitParams(const Ref<IkvContextInitParams>& Value) = 0;
  virtual Ref<IkvContextDims> GetDims() = 0;
  virtual bool GetResetNeeded() = 0;
  virtual uint32_t GetVertRetrace() = 0;
  // A time in milliseconds, whereas GetVertRetrace is a rate in hertz. At 60 Hz a frame lasts
  // 16.67 ms, and the whole number used by default is 16.
  virtual uint32_t GetVertRetractInterval() = 0;
  virtual TkvSafeIntf<IkvSwapChain> GetMainSwapChain() = 0;
  virtual void SetMainSwapChain(const TkvSafeIntf<IkvSwapChain>& Value) = 0;
  virtual TkvSafeIntf<IkvSwapChain> GetSwapChain() = 0;
  virtual void SetSwapChain(const TkvSafeIntf<IkvSwapChain>& Value) = 0;
  // None means that drawing goes to the swap chain, so a null result is a normal state and must
  // not be treated as a failure.
  virtual Ref<IkvTexture> GetRenderTarget() = 0;
  virtual TkvVectorRectF GetViewPort() = 0;
  virtual void SetViewPort(const TkvVectorRectF& Value) = 0;
  virtual TkvVectorRectF GetViewPortPost() = 0;
  virtual void SetViewPortPost(const TkvVectorRectF& Value) = 0;
  virtual Ref<IkvContextFilter> GetCurrentFilter() = 0;
  virtual TkvContextResetEvent GetOnReset() = 0;
  virtual void SetOnReset(TkvContextResetEvent Value) = 0;
  virtual TNotifyEvent GetOnDeviceLost() = 0;
  virtual void SetOnDeviceLost(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnDeviceChanged() = 0;
  virtual void SetOnDeviceChanged(TNotifyEvent Value) = 0;
  // Check the result: without a GL context the device is not made and this context stays invalid.
  // Passing a shared context lets the two draw each other's textures; none makes a context with no
  // such partner named.
  virtual bool InitContext(const Ref<IkvContext>& SharedContext) = 0;
  virtual bool ResetContext() = 0;
  virtual bool Reset() = 0;
  virtual bool ResetNow() = 0;
  virtual bool ResetLow() = 0;
  // Run by every BeginScene, so ordinary drawing code recovers from a lost device without calling
  // it. It belongs on the painting thread, because it may replace the device that drawing uses.
  virtual bool ResetIfNeeded() = 0;
  virtual Ref<IkvSwapChain> CreateSwapChain(const Ref<IkvContextHandle>& Handle, bool WantFlipMode,
                                            bool WantRetraceCheck) = 0;
  // Adjusts both sizes in place to ones the device accepts. The GL back end leaves them as they
  // are.
  virtual void TextureDims(uint32_t& Width, uint32_t& Height) = 0;
  // Takes the size by value, for callers with constants or who do not need the final size.
  // CreateTexture below takes it by reference.
  virtual Ref<IkvTexture> CreateTexture2(uint32_t TextureWidth, uint32_t TextureHeight, TPixelFormat PF,
                                         TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) = 0;
  // The sizes go in and out: the back end may change them while making the texture. Compute
  // texture coordinates from the values after the call, not from the ones asked for.
  virtual Ref<IkvTexture> CreateTexture(uint32_t& TextureWidth, uint32_t& TextureHeight, TPixelFormat PF,
                                        TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) = 0;
  virtual Ref<IkvTexture> CreateTexture(TStream& Stream, TkvResourceTypes ResourceTypes,
                                        const Ref<IkvTexture>& SharedTexture) = 0;
  virtual Ref<IkvTexture> CreateTexture(TObject* Source, TkvResourceTypes ResourceTypes,
                                        const Ref<IkvTexture>& SharedTexture) = 0;
  virtual void CleanUpRenderTargetBuffer() = 0;
  virtual Ref<IkvTexture> GetRenderTargetFromBuffer(uint32_t TextureWidth, uint32_t TextureHeight,
                                                    TkvContextClientList* ClientList) = 0;
  virtual Ref<IkvTexture> GetTextureFromBuffer(uint32_t TextureWidth, uint32_t TextureHeight,
                                               TkvResourceTypes ResourceTypes, TkvContextClientList* ClientList) = 0;
  virtual Ref<IkvTexture> GetTextureFromBuffer(TObject* Source, TkvResourceTypes ResourceTypes,
                                               TkvContextClientList* ClientList) = 0;
  virtual void RenderTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                             TkvSamplerStateValue Filter) = 0;
  virtual void RenderTexture(const Ref<IkvTexture>& Texture, const TkvVectorRectF& PaintRectF,
                             TkvSamplerStateValue Filter) = 0;
  virtual void RenderTexture(const Ref<IkvTexture>& Texture, const TkvVectorRectF& PaintRect,
                             const TkvVectorRectF& DstRect, bool UseShrinkFilter, bool AlphaOnly, int32_t Mask) = 0;
  virtual void RenderTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                             const TkvVectorRectF& DstRect, bool UseShrinkFilter, bool AlphaOnly, int32_t Mask,
                             int32_t Alpha) = 0;
  virtual void RenderTextureAlphaChannel(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                                         const TkvVectorRectF& DstRect, int32_t Alpha,
                                         TkvVideoAlphaChannelMode AlphaChannelMode) = 0;
  virtual void UpdateTexture(const Ref<IkvTexture>& Texture, const void* Bits, int32_t Pitch) = 0;
  virtual void CopyTo(const Ref<IkvTexture>& DstTexture, const TkvBitmapData& SrcBD) = 0;
  // The destination comes first in every CopyTo here. Two textures have the same type, so swapped
  // arguments compile and overwrite the source. A back end overriding some overloads needs a using
  // declaration to keep the others callable, as TkvContextDX9 has.
  virtual void CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture) = 0;
  virtual void CopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) = 0;
  // The copy takes its size from SrcRect and has no destination size, so nothing is scaled: a
  // source rectangle from (10, 10) to (40, 30) with origin (5, 5) fills (5, 5) to (35, 25).
  virtual void CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture, const TRect& SrcRect,
                      const TPoint& DstOrigin) = 0;
  virtual void CopyTo(const Ref<IkvTexture>& Dst, TObject* Src) = 0;
  virtual void CrossCopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) = 0;
  virtual void ResetStates() = 0;
  virtual void ResetAllMatrix() = 0;
  virtual void ResetWorldMatrix() = 0;
  virtual void ResetSwapChain() = 0;
  virtual void Resize(float Width, float Height, float Scale) = 0;
  // On true the caller holds the paint lock and owes an UnLockPaint; on false it must neither draw
  // nor unlock.
  virtual bool TryLockPaint() = 0;
  // Has to come before any drawing. In the GL back end the GL context is current on a thread only
  // while that thread holds this lock, so drawing calls made without it have no context to work
  // on.
  virtual void LockPaint() = 0;
  virtual void UnLockPaint() = 0;
  virtual TkvContextState* SaveState() = 0;
  // Re-applies, frees the state and clears the variable.
  virtual void RestoreState(TkvContextState*& State) = 0;
  // May replace the device before the scene starts, so look up device-dependent values after this
  // call and not before. Draw only when it answers true.
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void Clear(TAlphaColor AColor) = 0;
  virtual void Clear(TAlphaColor AColor, const TkvVectorRectF& aRect) = 0;
  virtual void FillRect(TAlphaColor Color, const TkvVectorRectF& Rect) = 0;
  virtual void BlendRect(TAlphaColor Color, const TkvVectorRectF& Rect) = 0;
  virtual void BeginBoost() = 0;
  virtual void EndBoost() = 0;
  virtual bool Present(bool FastPass) = 0;
  virtual void EndRenderLoop(bool WantFlush) = 0;
  virtual bool BeginFilterPass(const Ref<IkvContextFilter>& Filter, int32_t Pass) = 0;
  virtual void EndFilterPass() = 0;
  virtual bool InitShader(const Ref<IkvContextShader>& Shader) = 0;
  // May be called from a thread that is not painting: if another thread holds the paint lock, the
  // GL back end queues the handle and frees the slot and programs at the start of the next paint.
  virtual void FinalizeShader(const Ref<IkvContextShader>& Shader) = 0;
  // Has nothing left to do in the GL back end, where the values reach the uniforms at each draw.
  // Callers should still make the call, since another back end may depend on it.
  virtual void CommitFilterVariables() = 0;
  // The C++ type of the argument selects the overload: 1 sets an integer, 1.0f a float and true a
  // boolean. A plain 1.0 is a double, which converts equally well to several of them and does not
  // compile.
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, int32_t Value) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, float Value) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, bool Value) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, TAlphaColor Value) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Texture) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, const TPoint& Value) = 0;
  virtual void SetShaderVariable(TContextShaderKind Kind, const String& Name, const TPointF& Value) = 0;
  virtual void SetRenderState(TkvRenderState State, TkvRenderStateValues Value) = 0;
  virtual void SetTextureStageState(TkvTextureStageState State, uint32_t Value) = 0;
  virtual void SetTFactorColor(TAlphaColor Color) = 0;
  virtual void SetSamplerState(TkvSamplerState State, TkvSamplerStateValue Value) = 0;
  virtual void SetTexture(int32_t Stage, const Ref<IkvTexture>& Texture) = 0;
  virtual void DrawPrimitive(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) = 0;
  virtual void PaintFrame(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth) = 0;
  virtual void PaintLine(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth) = 0;
  // Keep the returned record and pass it to RestoreRenderTarget; it is the only place in this
  // interface that ties the former target to its view ports.
  virtual TkvContextRenderTargetInfo SetRenderTarget(const Ref<IkvTexture>& Value) = 0;
  virtual void RestoreRenderTarget(const TkvContextRenderTargetInfo& Value) = 0;
  virtual TkvSamplerStateValue SetFilterState(TkvSamplerStateValue Value) = 0;
  virtual void PaintTexture(const TkvVectorRectF& PaintRect, const Ref<IkvTexture>& Texture, TAlphaColor FillColor,
                            bool Filtered, int32_t Rotation, const TkvVectorRectF& RotationRect, bool aIsFlipped) = 0;
  virtual bool SameDevice(const Ref<IkvContext>& Context) = 0;
};

// Snapshot made by SaveState and consumed by RestoreState; a back end may return a
// subclass.
class TkvContextState : public TObject {
 public:
  TkvSamplerStateValue FilterState = tsampv_Linear;
  // Of the three matrices only the world matrix is saved here. A change of view or projection
  // survives RestoreState, unlike with StartBuffering and EndBuffering, which keep those two and
  // leave out this one.
  TMatrix3D WorldMatrix;
  TkvVectorRectF ViewPort;
  TkvVectorRectF ViewPortPost;
  // The states that were set, in the order of their numbers.
  std::vector<std::pair<TkvRenderState, TkvRenderStateValues>> RenderStateList;
  // Stored as pairs so that a state nobody set is simply absent. An array of plain values could
  // not tell such a state from one set to tsampv_Clamp, which is 0.
  std::vector<std::pair<TkvSamplerState, TkvSamplerStateValue>> SamplerStateList;
  std::vector<std::pair<TkvTextureStageState, uint32_t>> TextureStageStateList;
  TAlphaColor TFactorColor = 0;
  // The counted reference keeps the filter alive while the snapshot exists, even if its other
  // owners let go of it in the meantime.
  Ref<IkvContextFilter> Filter;
  // -1 stands for no pass, because 0 is already the first pass.
  int32_t FilterPass = -1;
};

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

class TkvContext {
 public:
  // The class is only a name for its static functions. What Create returns is an IkvContext made
  // by the registered method, never an object of this class.
  TkvContext() = delete;
  static Ref<IkvContext> Create();
  // Registering an empty method takes the factory back to its initial state, in which Create
  // throws.
  static void RegisterDefaultCreateMethod(TkvContextCreateMethod CreateMethod);
};

// Base of the host-window implementations besides its class operations.
class TkvContextHandle : public TInterfacedObject {
 public:
  static Ref<IkvContextHandle> Create(uint64_t Handle, bool aWantTransparency);
  // Has a method slot separate from the overload above. A back end must register both kinds; with
  // only one registered, the other overload still throws.
  static Ref<IkvContextHandle> Create(TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting,
                                      bool aWantTransparency);
  static void RegisterDefaultCreateMethod(TkvContextHandleCreateMethod CreateMethod);
  static void RegisterDefaultCreateMethodParent(TkvContextHandleCreateParentMethod CreateMethod);
};
