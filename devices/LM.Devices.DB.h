// The device tables of the media database: which capture devices, set up how, a feed
// uses on each computer that shares the library.
#pragma once

class TStringList;

class TlmDeviceDB {
 public:
  TlmDeviceDB() = delete;
  // Appends the CREATE statements of device_video, device_audio and device_link with
  // their indexes, one clause a line.
  static void BuildSQL(TStringList& SQL);
};

// The module's start-up step: registers BuildSQL with the library databases, which
// append it to the schema of Media.db. Called once at start (and by the tests).
void InitDevicesDB() noexcept;
