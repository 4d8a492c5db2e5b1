#pragma once

#include <QString>

#include <memory>

class Document;
class TestEngineRecentConnection;

// A host application of the workspace for tests: it registers the test engine's kind of
// saved connections with the new-connection window and the workspace's document types
// (the workspace, "SQLDocument" and "TableDesignerDocument") with the shared document
// controller, and opens workspace windows. Registrations are
// undone when the host goes.
class WorkspaceTestHost
{
public:
    WorkspaceTestHost();
    ~WorkspaceTestHost();

    WorkspaceTestHost(const WorkspaceTestHost&) = delete;
    WorkspaceTestHost& operator=(const WorkspaceTestHost&) = delete;

    // Saves a connection of the engine's kind to `database` in the engine's data folder,
    // with a remembered password; the host is a loopback address.
    std::shared_ptr<TestEngineRecentConnection> storeConnection(const QString& alias, const QString& database);

    // Reopens the recovery files as tabs, as a host does once at start.
    void restoreUIState();
    // A new workspace window, shown; its connection sheet opens 0.6 s later.
    Document* openWorkspace();
    // A new workspace window once its first connection sheet shows; null when none came.
    Document* openWorkspaceWithSheet();
};
