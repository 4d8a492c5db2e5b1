#pragma once

#include "VTError.h"

#include <QChar>
#include <QString>

#include <optional>

class SQLiteConnection;

// Declares a read-only table over a CSV file through the CSVFILE module. The file is
// first converted to a UTF-8 copy in a private folder of the user's data that survives
// restarts (the table reads the copy on every query, so the copy must outlive the
// document), then "CREATE VIRTUAL TABLE" names the copy with the encoding "UTF-8".
class CSVVirtualTableCreator
{
public:
    CSVVirtualTableCreator() = delete;

    // Positions of the encoding box of the panel's accessory.
    enum Encoding { AutoDetect = 0, ASCII = 1, UTF8 = 2, UTF16 = 3 };

    struct Request
    {
        QString sourcePath;
        QString tableName;
        // An index of Encoding; anything else detects.
        int encoding = AutoDetect;
        // The separator box's text: "<Auto>", "Tab", "Semicolon", one character, or any
        // other text for a comma.
        QString separatorChoice;
    };

    // The folder of the UTF-8 copies, made private (0700) when missing.
    [[nodiscard]] static QString copiesFolder(VTError* error);
    // The text of `path` read in `encoding` (AutoDetect: the byte-order mark, else
    // UTF-8, else ASCII). An undecodable file fails.
    [[nodiscard]] static std::optional<QString> readText(const QString& path, int encoding, VTError* error);
    // The separator a choice stands for, detecting it on `utf8CopyPath` for "<Auto>".
    // A single quote or a character outside ASCII is refused: the module reads one byte.
    [[nodiscard]] static std::optional<QChar> separatorForChoice(const QString& choice, const QString& utf8CopyPath,
                                                                 VTError* error);
    [[nodiscard]] static QString statement(const QString& tableName, const QString& copyPath, QChar separator);
    // All of it: read, copy, choose the separator, declare the table. Answers whether the
    // table exists now; `copyPath` (optional) receives the copy's path.
    static bool createTable(SQLiteConnection& database, const Request& request, VTError* error,
                            QString* copyPath = nullptr);

    static inline const QString ErrorDomain = QStringLiteral("CSVVirtualTable");
};
