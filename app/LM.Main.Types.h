// The main window's layouts and where its next go-live comes from. The ordinals are stored
// in the user settings: keep their order.
#pragma once

#include <cstdint>

enum TkvInterfaceMode : uint8_t { imSideBySide, imResourcePreview, imStacked, imStackedContiguous };
enum TkvGoLiveContext : uint8_t { glcSchedule, glcResource, glcWeb };

// Whether an item the remote clients see comes from the schedule or is the live item.
enum TkvRSRecordType : uint8_t { rsrtSchedule, rsrtLive };
