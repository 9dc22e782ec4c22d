// The class registrations the main program makes at start-up: the classes its form
// streams name, registered before the first form is read. Plain C++ (no Qt), so that tests
// run the program's own registration.
#pragma once

// Registers, once, the classes of the program's form streams that no module registers when
// it is first used: the image collections (TkvImageCollection) of the forms and data
// modules, and the menu items (which the context menus copy by class); and the window of
// the database check's sort-order prompt.
void RegisterProgramClasses();
