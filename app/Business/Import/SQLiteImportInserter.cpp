#include "SQLiteImportInserter.h"

#include "SQLiteConnection.h"
#include "SQLiteTable.h"

#include <QStringList>

#include <spdlog/spdlog.h>

std::optional<SQLiteImportInserter::Statement> SQLiteImportInserter::statementFor(const SQLiteTable& target,
                                                                                   const ColumnMapping& mapping)
{
    QStringList columns;
    QStringList placeholders;
    Statement statement;
    for (qsizetype d = 0; d < mapping.size(); ++d) {
        if (!mapping.at(d))
            continue;
        columns.append(SQLiteTable::escapeTableNamed(*mapping.at(d)));
        placeholders.append(QStringLiteral(":%1").arg(d + 1));
        statement.positions.append(d);
    }
    if (statement.positions.isEmpty())
        return std::nullopt;
    const QString verb = target.hasUniqueColumn() ? QStringLiteral("REPLACE") : QStringLiteral("INSERT");
    statement.sql = QStringLiteral("%1 INTO %2 (%3) VALUES(%4)")
                        .arg(verb, target.nameForQuery(), columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    return statement;
}

bool SQLiteImportInserter::insertRows(SQLiteConnection& connection, const Statement& statement,
                                      const QList<QVariantList>& rows, qsizetype columnCount, const Progress& progress,
                                      VTError* error)
{
    if (!connection.beginTransaction()) {
        VTError::assign(error, connection.lastError());
        return false;
    }
    QVariantList failedParameters;
    const bool ok = connection.executeUpdateBatch(statement.sql, [&](const SQLiteConnection::UpdateRunner& run) {
        QVariantList parameters;
        parameters.reserve(statement.positions.size());
        // A whole percent at a time: the sheet cannot show finer steps, and a million rows
        // must not become a million queued updates.
        qint64 reported = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const double percentage = double(i) / double(rows.size()) * 100.0;
            if (progress && qint64(percentage) != reported) {
                reported = qint64(percentage);
                progress(percentage);
            }
            const QVariantList& row = rows.at(i);
            if (row.size() != columnCount) {
                spdlog::info("Count did not match. {}", row.size());
                continue;
            }
            parameters.clear();
            for (const qsizetype d : statement.positions)
                parameters.append(row.at(d));
            if (!run(parameters)) {
                failedParameters = parameters;
                return false;
            }
        }
        return true;
    });
    if (!ok) {
        const VTError failure = connection.lastError();
        spdlog::info("Failed to execute query. Params were: {}",
                     QVariant(failedParameters).toStringList().join(QStringLiteral(", ")).toStdString());
        spdlog::info("Failed to execute. {}.", failure.localizedDescription().toStdString());
        connection.rollback();
        VTError::assign(error, failure);
        return false;
    }
    if (!connection.commit()) {
        const VTError failure = connection.lastError();
        connection.rollback();
        VTError::assign(error, failure);
        return false;
    }
    spdlog::info("Finished importing.");
    return true;
}
