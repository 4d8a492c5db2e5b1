#include "SQLiteTableTabViewController.h"
