#pragma once

#include "SQLiteWorkingCopy.h"
#include "SheetController.h"

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

// The versions of the open file that this session's saves kept, newest first, each with
// the time it was saved and its size. Restore ends the sheet with 1 and the chosen
// version; Cancel with 0. The sheet changes nothing itself: the document restores.
class VersionBrowserWindowController : public SheetController
{
    Q_OBJECT
public:
    using Version = SQLiteWorkingCopy::Version;

    explicit VersionBrowserWindowController(QWidget* parent = nullptr);
    ~VersionBrowserWindowController() override;

    // The versions in the order they were saved; set before the sheet is shown.
    void setVersions(const QList<Version>& versions) { m_versions = versions; }
    [[nodiscard]] const QList<Version>& versions() const { return m_versions; }
    // Says that restoring drops the document's unsaved changes.
    void setWarnsOfUnsavedChanges(bool warns) { m_warnsOfUnsavedChanges = warns; }

    // After Restore: the position in versions() of the one chosen; -1 otherwise.
    [[nodiscard]] qsizetype selectedVersion() const { return m_selectedVersion; }

    void onRestore();
    void onCancel();

    [[nodiscard]] QListWidget* versionList() const { return m_versionList; }
    [[nodiscard]] QPushButton* restoreButton() const { return m_restoreButton; }
    [[nodiscard]] QLabel* warningTextField() const { return m_warningTextField; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    [[nodiscard]] qsizetype versionAtRow(int row) const;

    QList<Version> m_versions;
    bool m_warnsOfUnsavedChanges = false;
    qsizetype m_selectedVersion = -1;
    QPointer<QListWidget> m_versionList;
    QPointer<QPushButton> m_restoreButton;
    QPointer<QLabel> m_warningTextField;
};
