#include "SQLiteStuctureViewController.h"
