// The interface of a locked resource that lends its pixel memory (a locked texture).
#pragma once

#include <cstdint>

#include "FMX.Types.h"
#include "System.h"

// {6AFD9E76-6ACF-424F-B4DD-89AF6E54180F}
inline constexpr TGUID IID_IkvBitmapDataSource{0x6AFD9E76,
                                               0x6ACF,
                                               0x424F,
                                               {0xB4, 0xDD, 0x89, 0xAF, 0x6E, 0x54, 0x18, 0x0F}};

class IkvBitmapDataSource : public virtual IInterface {
 public:
  // The memory of the locked resource: row 0's address, the signed pitch, size, format.
  virtual void GetBitmapData(void*& Data, int32_t& Pitch, int32_t& Width, int32_t& Height,
                             TPixelFormat& PixelFormat) = 0;
};
