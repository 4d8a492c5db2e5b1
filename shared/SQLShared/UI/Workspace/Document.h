#pragma once

#include "VTDocument.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

class QLabel;

class QSplitter;
class QToolBar;

// The multi-connection workspace: one document per workspace window, holding the database
// tree of server connections on the left and the tab area on the right. It is never edited
// and never saved; the documents with content are its tabs' documents. Main thread only.
class Document : public VTDocument
{
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // Builds the window and places it at the saved frame (centred for an origin of 0, 0).
    void makeWindowControllers() override;
    [[nodiscard]] QWidget* windowForSheet() const override;

    [[nodiscard]] QMainWindow* window() const { return m_window; }
    [[nodiscard]] QSplitter* actualSplitView() const { return m_actualSplitView; }

    // The record the UI-state saver stores for this window: "WindowSize", "TreeViewPosition"
    // and "Tabs".
    [[nodiscard]] QVariantMap UIState() const;

    // The workspace is never edited and never saved.
    void updateChangeCount(ChangeType) override {}
    QByteArray dataOfType(const QString&, VTError*) override { return {}; }
    bool readFromURL(const QString&, const QString&, VTError*) override { return true; }

private:
    void loadWindow();

    QPointer<QMainWindow> m_window;
    QSplitter* m_actualSplitView = nullptr;
    QWidget* m_treeSplitView = nullptr;
    QWidget* m_tabSplitView = nullptr;
    QLabel* m_documentTitleTextField = nullptr;
    QToolBar* m_mainToolbar = nullptr;
};
