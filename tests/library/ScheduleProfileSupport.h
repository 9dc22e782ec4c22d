// The profile the schedule list's tests run on: the default profile (every profile accepted),
// the libraries the list attaches created where missing, and the software GPU display whose
// context renders the list's thumbnails.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "../platform/gpu/GpuTestSupport.h"
#include "KV.Context.DX9.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace schedtest {

// Sets FM to the file manager on the loaded profile and creates the databases numbered in
// Databases where missing, after the local ready-state module when LocalReadyState; then
// starts the software GPU context. Call under ASSERT_NO_FATAL_FAILURE.
inline void OpenScheduleProfile(TlmFileMgr*& FM, std::initializer_list<int32_t> Databases, bool LocalReadyState) {
  InitPresentationsFile();
  InitPresentationsLoader();
  FM = GetFileMgr();
  ASSERT_NE(FM, nullptr);
  if (!FM->ActiveProfile()) {
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    ASSERT_EQ(FM->LoadDefaultProfile(), plrLoaded);
  }
  // The profile's libraries: the thumbnail builder's caches and the attached databases.
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
  const String Data = FM->DataPath();
  ForceDirectories(Data);
  if (LocalReadyState) InitLocalReadyStateDB();
  for (int32_t I : Databases)
    if (!FileExists(Data + TlmDatabase::DBFileName(I))) {
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), String())) << I;
    }
  // The list's show controller renders thumbnails on llvmpipe.
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  StartContextDX9();
}

}  // namespace schedtest
