#pragma once

#include "SQLRecentConnection.h"

class TestEngineRecentConnectionClass;

// A saved connection of the test engine. Its database name travels in the session
// parameters under "database".
class TestEngineRecentConnection : public SQLRecentConnection
{
public:
    static inline const QString DatabaseParameter = QStringLiteral("database");

    // A record stored by `kind`, which must outlive it.
    explicit TestEngineRecentConnection(const TestEngineRecentConnectionClass* kind);

    [[nodiscard]] std::shared_ptr<SQLRecentConnection> copy() const override;
    [[nodiscard]] const SQLRecentConnectionClass& recentConnectionClass() const override;
    // The host as typed, with ":port" when a port is set.
    [[nodiscard]] QString hostDisplay() const override;
    // Details with the record's host, port, user, password, database and tunnel, naming
    // the record's kind.
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> createDatabaseConnectionDetails() const override;

    [[nodiscard]] QString database() const;
    void setDatabase(const QString& database);

private:
    TestEngineRecentConnection(const TestEngineRecentConnection& other) = default;

    const TestEngineRecentConnectionClass* m_kind;
};
