#include "KV.UndoIntf.h"
