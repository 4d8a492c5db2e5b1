#pragma once

#include <QString>

class QWidget;

// The save panel of a database document: it offers the database file types, proposes
// the file's own name (a new database's display name, or a converted Access file's
// base name, with the first database extension) and answers the chosen path, or an
// empty one when the user cancels.
class SQLiteSavePanel
{
public:
    [[nodiscard]] static QString askForPath(QWidget* parent, const QString& filePath, const QString& displayName,
                                            bool isAccess);
};
