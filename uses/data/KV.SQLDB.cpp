#include "KV.SQLDB.h"
