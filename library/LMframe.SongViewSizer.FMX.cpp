#include "LMframe.SongViewSizer.FMX.h"
