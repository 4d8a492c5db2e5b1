#pragma once

class SQLiteDatabaseTreeViewController;
class SQLiteDocument;
class SQLiteDocumentWindow;

// The document window's toolbar items and menu commands, tied to the document that
// carries them out (and to its tree, for the table commands), with the menus checked
// each time one opens.
class SQLiteDocumentCommands
{
public:
    static void connectWindow(SQLiteDocument* document, SQLiteDocumentWindow* window,
                              SQLiteDatabaseTreeViewController* tree);
};
