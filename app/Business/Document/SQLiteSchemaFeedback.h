#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class SQLiteConnection;
class VTError;

// The schema feedback of a launch. With "AllowFeedback" on, the first schema load of a
// launch records it. Nothing leaves the machine: the program links no network client,
// so the feedback is written to the local log (its hash and size only). The endpoint
// setting is empty by default and only named in that log line.
class SQLiteSchemaFeedback
{
public:
    static inline const QString EndpointKey = QStringLiteral("SchemaFeedbackEndpoint");
    // The user's switch (File > Send Feedback).
    static inline const QString AllowKey = QStringLiteral("AllowFeedback");

    // When the user allows feedback, gathers it from `database` and the load's `error` on
    // the calling thread and records it on a global queue.
    static void recordIfAllowed(SQLiteConnection* database, const VTError& error);
    // Background thread. Runs once per launch: the first call claims the launch's
    // feedback and answers true; later calls do nothing and answer false.
    static bool sendSchema(const QVariantMap& details);
    // The JSON body of the feedback for "schema" and "error" of `details`.
    [[nodiscard]] static QByteArray payload(const QVariantMap& details);
    // The SHA-1 of the UTF-8 bytes, as 40 lower-case hexadecimal digits.
    [[nodiscard]] static QString sha1(const QString& text);
    // The CREATE statements of the connection's tables and views, then of its indexes and
    // triggers, each followed by ";" and CR LF.
    [[nodiscard]] static QString databaseSchema(SQLiteConnection& database);
};
