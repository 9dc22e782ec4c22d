// The class registrations the main program makes at start-up: the classes its form
// streams name, registered before the first form is read. Plain C++ (no Qt), so that tests
// run the program's own registration.
#pragma once

// Registers, once, the classes of the program's form streams that no module registers when
// it is first used: the image collections (TkvImageCollection) of the forms and data
// modules, and the menu items (which the context menus copy by class); and the window of
// the database check's sort-order prompt.
void RegisterProgramClasses();

// Registers, once and before any library database opens, what the program's modules add to
// the start-up: the statements the presentation files, the loader, the ready state and the
// devices add to the library schemas; the search-index rebuild of an upgraded library; the
// take-over of an older installation's settings and its songs' slide ids; and the classes
// above (RegisterProgramClasses). The program's main and the tests that open its main window
// call this one list. Main thread.
void InitProgramModules();
