#include "SQLiteQueryViewController.h"
