#include "ProgramClasses.h"

#include "FMX.Menus.h"
#include "KV.ImageList.h"
#include "LMform.ConvertDBLocaleDlgWin.FMX.h"

void RegisterProgramClasses() {
  RegisterImageListClasses();
  // Menu items are copied by class (the context menus append the window's own items).
  RegisterFmxMenusClasses();
  // The sort-order prompt of the database check shows its window.
  InitConvertDBLocaleDlgWin();
}
