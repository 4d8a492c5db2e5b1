#pragma once

#include "DatabaseConnectionDetails.h"

// Connection details of the test engine: host, port and user are only part of the
// connection's name; `database` is the name of a file in the engine's data folder.
class TestEngineConnectionDetails : public DatabaseConnectionDetails
{
public:
    TestEngineConnectionDetails();

    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> copy() const override;
    // "TestEngine user@host:port/database": never the password, nor the tunnel's.
    [[nodiscard]] QString description() const override;
    // The same connection with the same password and tunnel.
    [[nodiscard]] bool isEqualToDatabaseConnectionDetails(const DatabaseConnectionDetails& other) const override;

    // A new TestEngineClient with a copy of these details.
    [[nodiscard]] std::shared_ptr<VTDatabaseClient> createNewClient() const override;
    // The SQLite client's quoting.
    [[nodiscard]] const VTDatabaseClientClass& databaseClientClass() const override;
    // The kind these details were made for; the engine's shared kind unless set.
    [[nodiscard]] const SQLRecentConnectionClass& recentConnectionClass() const override;
    void setRecentConnectionClass(const SQLRecentConnectionClass* kind) { m_kind = kind; }
    [[nodiscard]] quint64 defaultPort() const override;
    // A TestEngineConnectionWindowController for the kind of these details.
    [[nodiscard]] std::unique_ptr<ConnectionWindowController> createConnectionWindowController() const override;
    // A TestEngineTableDesignerViewController.
    [[nodiscard]] std::unique_ptr<TableDesignerViewController> createTableDesignerViewController() const override;
    // A TestEngineImportHelper.
    [[nodiscard]] std::shared_ptr<DatabaseImportHelper> createDatabaseImportHelper() const override;

    // A TestEngineServerRoot, not loaded yet.
    [[nodiscard]] std::shared_ptr<DatabaseTreeEntryServerRoot> createRootDatabaseTreeNode() const override;
    // The shared helper: the engine's menus have no commands of their own.
    [[nodiscard]] std::unique_ptr<DatabaseTreeContextHelper>
    createDatabaseTreeContextHelper(DatabaseTreeViewController* treeController) const override;

    // The file `database` names in the data folder.
    [[nodiscard]] QString databasePath() const;

private:
    TestEngineConnectionDetails(const TestEngineConnectionDetails& other) = default;

    const SQLRecentConnectionClass* m_kind = nullptr;
};
