#include "SQLiteDataViewController.h"
