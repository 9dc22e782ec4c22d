#include "LM.Main.Types.h"
