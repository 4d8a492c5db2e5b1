#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class DatabaseConnectionDetails;
class TabDocument;
class TabModel;
class TabProtocol;
class VTQueryLoader;

// The content of one workspace tab: its model for the tab bar, its document, and the
// connection it works on.
class TabViewController : public QWidget
{
    Q_OBJECT
public:
    explicit TabViewController(QWidget* parent = nullptr);
    ~TabViewController() override;

    // Not owned: the tab area, which clears it before going away.
    [[nodiscard]] TabProtocol* delegate() const { return m_delegate; }
    void setDelegate(TabProtocol* delegate) { m_delegate = delegate; }
    [[nodiscard]] const std::shared_ptr<TabModel>& tabModel() const { return m_tabModel; }
    void setTabModel(const std::shared_ptr<TabModel>& model) { m_tabModel = model; }
    [[nodiscard]] TabDocument* document() const;
    void setDocument(TabDocument* document);
    // A copy of what was given; null until a connection is given.
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_details; }
    virtual void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // The tab stopped or started being the selected one.
    virtual void hasLostFocus();
    virtual void hasReceivedFocus();

    // What the tab area and the workspace ask of a query tab; any other tab ignores them.
    // The text the tab opens with, and a loader whose text replaces it (run when asked).
    virtual void setCurrentQuery(const QString& query);
    virtual void setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader, bool executeOnQueryLoaded);
    virtual void focusQuery();
    // The window's editing commands, routed to the selected tab.
    virtual void onExecute();
    virtual void onCommentUncomment();
    virtual void onFormatQuery();
    virtual void onUppercaseText();
    virtual void onLowercaseText();
    // The tab's document is closing: stop running work and remove what the tab keeps on
    // disk (a query tab cancels its query and deletes its recovery file).
    virtual void cleanup();

private:
    TabProtocol* m_delegate = nullptr;
    std::shared_ptr<TabModel> m_tabModel;
    QPointer<TabDocument> m_document;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
};
