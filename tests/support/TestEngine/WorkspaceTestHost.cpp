/*
 * Sets up the process-wide registrations a workspace needs, so that tests can open real document
 * windows on the test engine. The constructor registers the connection kind and the document
 * factory; the destructor closes the documents, then clears the registrations and the saved
 * connections. As this state is shared, a second host alive at the same time would lose its
 * registrations when the first one goes.
 */
#include "WorkspaceTestHost.h"

#include "Document.h"
#include "EventPump.h"
#include "LoopbackPorts.h"
#include "NewConnectionWindowController.h"
#include "SQLDocument.h"
#include "TabuloAppStateHelper.h"
#include "TestEngine.h"
#include "TestEngineConnectionWindowController.h"
#include "TestEngineRecentConnection.h"
#include "TestEngineRecentConnectionClass.h"
#include "TableDesignerDocument.h"
#include "VTDocumentController.h"

namespace {

const QString WorkspaceType = QStringLiteral("Document");

} // namespace

WorkspaceTestHost::WorkspaceTestHost()
{
    const std::shared_ptr<TestEngineRecentConnectionClass>& kind = TestEngine::recentConnectionKind();
    const TestEngineRecentConnectionClass* raw = kind.get();
    NewConnectionWindowController::registerConnections(
        {{kind, [raw] { return new TestEngineConnectionWindowController(raw); }, QStringLiteral("Test Engine")}});

    auto& controller = VTDocumentController::sharedDocumentController();
    controller.setDocumentFactory([](const QString& type) -> VTDocument* {
        if (type == WorkspaceType)
            return new Document;
        if (type == Document::SQLDocumentType)
            return new SQLDocument;
        if (type == Document::TableDesignerDocumentType)
            return new TableDesignerDocument;
        // Other type names get no document.
        return nullptr;
    });
    // openWorkspace names no type, so it depends on this default to get a Document.
    controller.setDefaultType(WorkspaceType);
}

WorkspaceTestHost::~WorkspaceTestHost()
{
    auto& controller = VTDocumentController::sharedDocumentController();
    // Documents close first, while the factory and the connection kind are still registered, so
    // their closing code does not run against emptied registrations.
    for (VTDocument* document : controller.documents())
        document->close();
    controller.setDocumentFactory({});
    // The constructor does not set this opener; clearing it here keeps one installed during the
    // test from outliving the host.
    TabuloAppStateHelper::sharedInstance().setRecoveredTabOpener({});
    NewConnectionWindowController::registerConnections({});
    TestEngine::recentConnectionKind()->removeAllRecentConnections();
}

std::shared_ptr<TestEngineRecentConnection> WorkspaceTestHost::storeConnection(const QString& alias, const QString& database)
{
    const auto& kind = TestEngine::recentConnectionKind();
    auto record = kind->newConnection();
    record->setAlias(alias);
    record->setServerHost(QStringLiteral("127.0.0.1"));
    // A refused port: the sheet's host check answers at once, and the engine never dials.
    record->setServerPort(TestSupport::closedLoopbackPort());
    record->setUsername(QStringLiteral("ann"));
    record->setDatabase(database);
    record->setPassword(QStringLiteral("pw"));
    record->setRememberPassword(true);
    // The store takes a copy, so later changes to the returned record reach it only through
    // another UpdateRecentConnection.
    kind->UpdateRecentConnection(*record);
    return record;
}

void WorkspaceTestHost::restoreUIState()
{
    TabuloAppStateHelper::sharedInstance().restoreUIState();
}

Document* WorkspaceTestHost::openWorkspace()
{
    VTError error;
    VTDocument* document = VTDocumentController::sharedDocumentController().makeUntitledDocument(true, &error);
    // The cast gives null both when no document was made and when it is of another type; the
    // error's details are not passed on.
    return qobject_cast<Document*>(document);
}

Document* WorkspaceTestHost::openWorkspaceWithSheet()
{
    Document* document = openWorkspace();
    if (!document)
        return nullptr;
    // The sheet opens later, from the event loop, so events have to be pumped here. The controller
    // is fetched anew on each check because it may not exist during the first ones.
    const bool shown = TestSupport::pumpUntil([&] {
        return document->connectionWindowViewController() && document->connectionWindowViewController()->isVisible();
    });
    // When no sheet came, the window is not closed here; the destructor closes it with the other
    // documents.
    return shown ? document : nullptr;
}
