#include "SQLiteTableDetailsTabViewController.h"
