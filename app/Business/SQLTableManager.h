#pragma once

#include "VTError.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

class SQLiteConnection;

// Class operations that read, generate and dump SQLite schemas.
class SQLTableManager
{
public:
    SQLTableManager() = delete;

    // Compiles the schema patterns (running their self-test) and builds the quote
    // sets; every operation that needs them calls it, so calling it is only needed to
    // surface a broken pattern early.
    static void initialize();

    // The characters that may open and close a quoted identifier: " ' ` [ and " ' ` ].
    [[nodiscard]] static const QSet<QChar>& beginQuoteCharacterSet();
    [[nodiscard]] static const QSet<QChar>& endQuoteCharacterSet();

    // Splits a declared column type such as "varchar(10)" into "varchar" and "10".
    // The size is none when the type has none ("integer") and empty for an empty
    // bracket pair ("integer[]"). A text the split cannot parse fails with domain
    // "SQLiteParse", code 200. `error` is required.
    static bool getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                            VTError* error);
    // The split a schema read uses: a declared type that getDataType cannot parse
    // (decimal(10,-2), a quoted or non-ASCII type) keeps its whole text as the type and
    // has no size, so that the read can go on. Answers whether the split parsed it.
    static bool splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size);

    // Every table (by name) and then every view (by name) of the main schema as its
    // stored CREATE statement; unless `structureOnly`, each table is followed by one
    // INSERT line per row. Failed queries leave their part out; `error` is not set.
    [[nodiscard]] static QString queryForDatabase(SQLiteConnection& database, bool structureOnly,
                                                  VTError* error = nullptr);

    // A cell value as a MySQL-style literal: NULL, numbers as written, text in single
    // quotes with backslash escapes, bytes as X'..' in lower-case hexadecimal.
    [[nodiscard]] static QString prepareObjectForInsertStatement(const QVariant& value);

    static inline const QString ParseErrorDomain = QStringLiteral("SQLiteParse");
    static constexpr int ParseErrorCode = 200;
};
