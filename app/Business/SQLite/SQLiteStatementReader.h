#pragma once

#include <QString>
#include <QStringView>

// Reads SQL text the way SQLite's own tokenizer does (block comments do not nest;
// '...' is a string, "...", `...` and [...] are names), for the questions SQLite's
// interface cannot answer about a statement.
class SQLiteStatementReader
{
public:
    SQLiteStatementReader() = delete;

    // Where the quoted text, name or comment that starts at `i` ends; `i` itself when
    // nothing of the kind starts there.
    [[nodiscard]] static qsizetype skipQuotedOrComment(QStringView text, qsizetype i);
    [[nodiscard]] static bool isSQLiteSpace(QChar c);

    // Whether the code (not its strings, names or comments) joins or unites row
    // sources: a JOIN, UNION, INTERSECT or EXCEPT, or a FROM list of several items
    // separated by commas. Errs on the side of YES.
    [[nodiscard]] static bool combinesRowSources(QStringView sql);
};
