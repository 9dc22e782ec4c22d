#include "ProgramClasses.h"

#include "FMX.Menus.h"
#include "KV.ImageList.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Devices.DB.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.RebuildKeys.h"
#include "LMform.ConvertDBLocaleDlgWin.FMX.h"

void RegisterProgramClasses() {
  RegisterImageListClasses();
  // Menu items are copied by class (the context menus append the window's own items).
  RegisterFmxMenusClasses();
  // The sort-order prompt of the database check shows its window.
  InitConvertDBLocaleDlgWin();
}

void InitProgramModules() {
  // Modules that add statements to the library schemas register them first.
  InitPresentationsFile();
  InitPresentationsLoader();
  InitLocalReadyStateDB();
  InitDevicesDB();
  // The upgrade of a library written with an older search index rebuilds it.
  InitRebuildKeys();
  // Older installations: their settings taken over at the first start, their songs given
  // slide ids when their library is upgraded.
  InitConvertSettings();
  InitSongSlideCount();
  // The classes the form streams name.
  RegisterProgramClasses();
}
