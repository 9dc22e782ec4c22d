#include "KV.CriticalSection.h"
