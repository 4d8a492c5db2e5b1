#pragma once

#include "VTDocument.h"

#include <memory>

class DatabaseConnectionDetails;
class TabDocumentHost;

// A document shown as one tab of a workspace window rather than in a window of its own.
class TabDocument : public VTDocument
{
    Q_OBJECT
public:
    explicit TabDocument(QObject* parent = nullptr);
    ~TabDocument() override;

    // Not owned: the workspace document, which outlives its tabs.
    [[nodiscard]] TabDocumentHost* parentDocument() const { return m_parentDocument; }
    void setParentDocument(TabDocumentHost* parent) { m_parentDocument = parent; }

    // The tab stopped or started being the selected one.
    virtual void hasLostFocus();
    virtual void hasReceivedFocus();

    // Its own window, else the workspace's, else the application's active window.
    [[nodiscard]] QWidget* windowForSheet() const override;
    // Leaves the workspace window, then closes.
    void close() override;

    [[nodiscard]] virtual QString tabTitle() const;
    [[nodiscard]] virtual std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const;

private:
    TabDocumentHost* m_parentDocument = nullptr;
};
