#include "SQLSplitOptions.h"
