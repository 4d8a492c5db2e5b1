/*
 * Describes a connection of the engine and creates the objects that belong to it, such as its
 * client, dialog, tree root and import helper. The database name becomes a file path through the
 * data folder at the time of the call, so changing the folder affects existing details as well.
 * Quoting rules come from the SQLite client's class.
 */
#include "TestEngineConnectionDetails.h"

#include "SQLiteClient.h"
#include "TestEngine.h"
#include "TestEngineClient.h"
#include "TestEngineConnectionWindowController.h"
#include "TestEngineImportHelper.h"
#include "TestEngineRecentConnectionClass.h"
#include "TestEngineServerRoot.h"
#include "TestEngineTableDesignerViewController.h"
#include "DatabaseTreeContextHelper.h"
#include "VTSSHTunnelModel.h"

#include <QDir>

TestEngineConnectionDetails::TestEngineConnectionDetails() = default;

std::shared_ptr<DatabaseConnectionDetails> TestEngineConnectionDetails::copy() const
{
    // The copy constructor is private, out of reach for make_shared, so the object is created with
    // new here. The copy keeps the same m_kind pointer, which these details don't own.
    return std::shared_ptr<TestEngineConnectionDetails>(new TestEngineConnectionDetails(*this));
}

QString TestEngineConnectionDetails::description() const
{
    return QStringLiteral("TestEngine %1@%2:%3/%4").arg(username(), host()).arg(port()).arg(database());
}

// The description covers user, host, port and database, so comparing it compares all four. Details
// of another class are never equal.
bool TestEngineConnectionDetails::isEqualToDatabaseConnectionDetails(const DatabaseConnectionDetails& other) const
{
    const auto* same = dynamic_cast<const TestEngineConnectionDetails*>(&other);
    if (!same || same->description() != description() || same->password() != password())
        return false;
    const auto& mine = sshTunnelModel();
    const auto& theirs = same->sshTunnelModel();
    // Reached with at least one tunnel absent: equal if both are, different if just one is.
    if (!mine || !theirs)
        return !mine && !theirs;
    return mine->sshHost() == theirs->sshHost() && mine->sshPort() == theirs->sshPort()
           && mine->sshUsername() == theirs->sshUsername();
}

std::shared_ptr<VTDatabaseClient> TestEngineConnectionDetails::createNewClient() const
{
    // The client gets a copy because connecting may rewrite host and port to a tunnel's local end;
    // these details keep the address the user entered.
    return std::make_shared<TestEngineClient>(copy());
}

const VTDatabaseClientClass& TestEngineConnectionDetails::databaseClientClass() const
{
    return SQLiteClient::clientClass();
}

const SQLRecentConnectionClass& TestEngineConnectionDetails::recentConnectionClass() const
{
    // The shared kind is held by a static pointer, so the returned reference stays valid after
    // this call.
    return m_kind ? *m_kind : *TestEngine::recentConnectionKind();
}

quint64 TestEngineConnectionDetails::defaultPort() const
{
    return TestEngine::DefaultPort;
}

std::unique_ptr<ConnectionWindowController> TestEngineConnectionDetails::createConnectionWindowController() const
{
    // The cast gives null for a kind of another class, and the dialog then falls back to the
    // engine's shared kind.
    return std::make_unique<TestEngineConnectionWindowController>(
        dynamic_cast<const TestEngineRecentConnectionClass*>(&recentConnectionClass()));
}

QString TestEngineConnectionDetails::databasePath() const
{
    // Folder /tmp/x and database a.db give /tmp/x/a.db; an absolute database name is returned
    // unchanged, without the folder.
    return QDir(TestEngine::dataFolder()).filePath(database());
}

std::shared_ptr<DatabaseImportHelper> TestEngineConnectionDetails::createDatabaseImportHelper() const
{
    return std::make_shared<TestEngineImportHelper>();
}

std::shared_ptr<DatabaseTreeEntryServerRoot> TestEngineConnectionDetails::createRootDatabaseTreeNode() const
{
    return std::make_shared<TestEngineServerRoot>();
}

std::unique_ptr<DatabaseTreeContextHelper>
TestEngineConnectionDetails::createDatabaseTreeContextHelper(DatabaseTreeViewController* treeController) const
{
    return std::make_unique<DatabaseTreeContextHelper>(treeController);
}

std::unique_ptr<TableDesignerViewController> TestEngineConnectionDetails::createTableDesignerViewController() const
{
    return std::make_unique<TestEngineTableDesignerViewController>();
}
