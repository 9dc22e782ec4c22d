#include "ProgramClasses.h"

#include "FMX.Menus.h"
#include "KV.ImageList.h"

void RegisterProgramClasses() {
  RegisterImageListClasses();
  // Menu items are copied by class (the context menus append the window's own items).
  RegisterFmxMenusClasses();
}
