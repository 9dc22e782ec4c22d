// The main of the test executables that need nothing before their tests but the shared
// set-up. Its own file, so that an executable with a main of its own does not link it.
#include "TestRoot.h"

int main(int argc, char** argv) { return lmrtest::RunTestMain(argc, argv); }
