#pragma once

#include "VTError.h"

#include <QList>
#include <QString>
#include <QStringList>

class SQLiteConnection;

// What a schema edit must leave as it found it: whether every view and trigger of the
// main schema compiles, and the answers of PRAGMA integrity_check and foreign_key_check.
// A view compiles when "SELECT * FROM view LIMIT 0" prepares; a trigger when the
// INSERT, UPDATE and DELETE of its table (or view) prepare with it as they do without
// it, the table's other triggers taken away in a savepoint that is rolled back. Nothing
// is ever run to its end.
class SQLiteSchemaHealth
{
public:
    // The domain and code of a failed check: userInfo "object" names the object.
    static inline const QString ErrorDomain = QStringLiteral("SQLiteRebuild");
    static constexpr int BrokenObjectErrorCode = 304;
    static constexpr int ChangedCheckErrorCode = 305;

    struct ObjectState
    {
        QString type; // "view" or "trigger"
        QString name;
        QString tableName;
        QString sql;
        // SQLite's error when the object does not compile; empty when it does.
        QString error;
    };

    // Reads the state; the checks of the whole file only with `withIntegrity`.
    [[nodiscard]] static SQLiteSchemaHealth read(SQLiteConnection& database, bool withIntegrity);

    [[nodiscard]] const QList<ObjectState>& objects() const { return m_objects; }
    [[nodiscard]] const ObjectState* object(const QString& type, const QString& name) const;

    // The objects that compiled in `before` and do not in `after` (an object no longer
    // there does not count), in schema order.
    [[nodiscard]] static QList<ObjectState> newlyBroken(const SQLiteSchemaHealth& before,
                                                       const SQLiteSchemaHealth& after);
    // Whether `after` is as sound as `before`: no view or trigger newly broken, an
    // integrity check still "ok" when it was, and no foreign-key violation that was not
    // there before. When
    // not, `error` names the first object and SQLite's error, or the check that changed.
    [[nodiscard]] static bool holds(const SQLiteSchemaHealth& before, const SQLiteSchemaHealth& after,
                                    VTError* error);

private:
    QList<ObjectState> m_objects;
    bool m_withIntegrity = false;
    QString m_integrity;
    QStringList m_foreignKeyViolations;
};
