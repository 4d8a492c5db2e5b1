/*
 * Turns a database's schema and a load error into a feedback record and notes it in the local log,
 * at most once per process. recordIfAllowed() checks the user's switch, reads the schema on the
 * calling thread and queues a map of plain values. On the queue, sendSchema() claims the single
 * slot, has payload() build the JSON, and logs its size beside the schema's hash.
 */
#include "SQLiteSchemaFeedback.h"

#include "ApplicationIdentity.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTDispatch.h"
#include "VTError.h"
#include "VTFormat.h"
#include "VTUserDefaults.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <spdlog/spdlog.h>

#include <atomic>

void SQLiteSchemaFeedback::recordIfAllowed(SQLiteConnection* database, const VTError& error)
{
    if (!VTUserDefaults::standardUserDefaults().boolForKey(AllowKey))
        return;
    // Both sources are read out here, so the queued block holds only values and does not depend on
    // how long `database` or `error` live. A null `database` gives an empty schema.
    const QVariantMap details{
        {QStringLiteral("schema"), database ? databaseSchema(*database) : QString()},
        {QStringLiteral("error"), error.isSet() ? QVariant(error.localizedDescription()) : QVariant()},
    };
    VTDispatch::global([details] { sendSchema(details); });
}

QString SQLiteSchemaFeedback::databaseSchema(SQLiteConnection& database)
{
    QString text;
    // The name filter leaves out SQLite's internal objects, such as sqlite_sequence and the
    // automatic indexes, whose sql is NULL.
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%' UNION ALL SELECT "
        "sql FROM sqlite_master WHERE type NOT IN ('table','view') AND name NOT LIKE 'sqlite_%'"));
    while (cursor && cursor->next())
        text += vtFormat("%@;\r\n", cursor->value(0).toString());
    return text;
}

QString SQLiteSchemaFeedback::sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray SQLiteSchemaFeedback::payload(const QVariantMap& details)
{
    const QString schemaText = details.value(QStringLiteral("schema")).toString();
    QJsonObject payload;
    const QVariant error = details.value(QStringLiteral("error"));
    // An unset error arrives as an invalid QVariant and fails the type test, so the key is absent
    // rather than empty.
    if (error.typeId() == QMetaType::QString && !error.toString().isEmpty())
        payload.insert(QStringLiteral("error"), error.toString());
    payload.insert(QStringLiteral("schema"), schemaText);
    payload.insert(QStringLiteral("hash"), sha1(schemaText));
    payload.insert(QStringLiteral("noteToUser"),
                   QStringLiteral("Schema details are sent to our server so that we can verify compatibility. No data "
                                  "from the database is sent. You may disable sending schema details by unchecking: "
                                  "'File' -> 'Send Feedback' from the main menu."));
    payload.insert(QStringLiteral("version"),
                   vtFormat("%@ - %@", ApplicationIdentity::bundleIdentifier(), ApplicationIdentity::bundleVersion()));
    return QJsonDocument(payload).toJson(QJsonDocument::Indented);
}

bool SQLiteSchemaFeedback::sendSchema(const QVariantMap& details)
{
    static std::atomic<bool> claimed{false};
    // exchange() reads and sets in one step, so of two threads arriving together just one sees
    // false and goes on.
    if (claimed.exchange(true))
        return false;
    // The program links no network client: the feedback stays in the local log, as a
    // hash and a size, never the schema text itself.
    const QByteArray body = payload(details);
    const QString schema = details.value(QStringLiteral("schema")).toString();
    const QString endpoint = VTUserDefaults::standardUserDefaults().stringForKey(EndpointKey).trimmed();
    // The size is that of the whole JSON body, while the hash covers the schema text alone.
    spdlog::info("Schema feedback kept local (schema {}, {} bytes of payload{}{}).", sha1(schema).toStdString(),
                 body.size(), endpoint.isEmpty() ? "" : "; not sent to ", endpoint.toStdString());
    return true;
}
