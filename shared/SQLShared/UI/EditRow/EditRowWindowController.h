#pragma once

#include "SheetController.h"
#include "VTEditRowColumn.h"
#include "VTError.h"

#include <QByteArray>
#include <QFileDialog>
#include <QPointer>

#include <memory>
#include <optional>

class EditRowColumnsTableModel;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;
class VTEditRowHelper;
class VTScaledImageView;

// The sheet that edits every column of one row at once, or fills in a new row: the
// columns on the left, the selected column's value on the right as text (or a picture)
// and as a hex dump, with Null, import from and export to a file.
//
// The opener asks its connection details for an edit-row helper, sets its details, table
// and (when editing) the row's values, sets it here before the window loads and shows the
// sheet; on code 1 it reads back the current value of every column marked modified.
//
// The helper loads its columns and writes the row on the shared thread pool. The sheet
// keeps its own copy of the column records for the table and the user's edits: it takes
// the helper's records when they have loaded and hands its copy to the helper when the
// user accepts, so the table never reads what the queue writes.
class EditRowWindowController : public SheetController
{
    Q_OBJECT
public:
    enum Tab { RawTab = 0, HexTab = 1 };

    explicit EditRowWindowController(QWidget* parent = nullptr);
    ~EditRowWindowController() override;

    [[nodiscard]] const std::shared_ptr<VTEditRowHelper>& editRowHelper() const { return m_editRowHelper; }
    void setEditRowHelper(std::shared_ptr<VTEditRowHelper> helper) { m_editRowHelper = std::move(helper); }

    // The bytes an export writes for a value: "NULL" for a missing or NULL value, bytes
    // as they are, numbers and text as UTF-8; nullopt (logged) for anything else.
    [[nodiscard]] static std::optional<QByteArray> previewData(const std::optional<QVariant>& value);

    // Whether the columns are still loading, or the row is being written.
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isApplying() const { return m_applying; }
    // The sheet's records as the user left them.
    [[nodiscard]] const QList<VTEditRowColumn>& columns() const;
    // The selected row of the columns table, -1 for none.
    [[nodiscard]] int selectedRow() const;

    // Widgets; null until the window is loaded.
    [[nodiscard]] QTableView* columnsTableView() const { return m_columnsTableView; }
    [[nodiscard]] EditRowColumnsTableModel* columnsModel() const { return m_model; }
    [[nodiscard]] QTabBar* tabBar() const { return m_tabBar; }
    [[nodiscard]] QStackedWidget* tabView() const { return m_tabView; }
    [[nodiscard]] QPlainTextEdit* previewTextView() const { return m_previewTextView; }
    [[nodiscard]] VTScaledImageView* previewImageView() const { return m_previewImageView; }
    [[nodiscard]] QPlainTextEdit* hexTextView() const { return m_hexTextView; }
    [[nodiscard]] QPushButton* nullButton() const { return m_nullButton; }
    [[nodiscard]] QPushButton* clearButton() const { return m_clearButton; }
    [[nodiscard]] QPushButton* importButton() const { return m_importButton; }
    [[nodiscard]] QPushButton* exportButton() const { return m_exportButton; }
    [[nodiscard]] QPushButton* acceptButton() const { return m_acceptButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QProgressBar* loadingProgressIndicator() const { return m_loadingProgressIndicator; }
    [[nodiscard]] QLabel* loadingTextField() const { return m_loadingTextField; }
    // The open or save panel of an import or export while it is shown.
    [[nodiscard]] QFileDialog* filePanel() const;

    // Escape and the close button cancel, except while the row is being written: the
    // write cannot be called back, so the sheet waits for its answer.
    void reject() override;

public slots:
    void onAccept();
    void onCancel();
    void onImport();
    void onExport();
    void onNull();
    // Drops this sheet's edit of the selected column: its value as loaded, not modified.
    void onClear();

    // What the panels' OK runs. Import: the file's bytes become the value (UTF-8 text
    // that is a number in the C locale a number, other text text, other bytes bytes).
    // Export: previewData() written atomically, then the file is revealed; nothing is
    // written when there are no bytes. Both do nothing when no row is selected.
    void importValueFromFile(const QString& path);
    void exportValueToFile(const QString& path);

protected:
    void buildWindow() override;
    void windowDidLoad() override;
    // Shows an exported file in the desktop's file browser.
    virtual void revealInFileBrowser(const QString& path);

private:
    void initializeTabs();
    // An open or save panel as a sheet on this one; `chosen` gets the file of its OK.
    void showFilePanel(const QString& title, QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode,
                       void (EditRowWindowController::*chosen)(const QString&));
    void columnsDidLoad(bool loaded, const VTError& error, const std::optional<QList<VTEditRowColumn>>& columns);
    void changesDidApply(const VTError& error);
    void tableViewSelectionDidChange();
    void updateSelection();
    void textDidChange();
    // Replaces the selected record, marks it modified and enables Accept.
    void setSelectedValue(const std::optional<QVariant>& value);
    void setPreviewText(const QString& text, bool grey = false);
    void setHexText(const QByteArray& bytes);
    void setEditingEnabled(bool enabled);
    void updateAcceptButton();

    std::shared_ptr<VTEditRowHelper> m_editRowHelper;
    EditRowColumnsTableModel* m_model = nullptr;
    // The records as loaded, for Clear.
    QList<VTEditRowColumn> m_loadedColumns;
    bool m_loading = false;
    bool m_applying = false;
    // Set while the sheet itself writes the preview, so only the user's typing edits.
    bool m_settingPreview = false;

    QTableView* m_columnsTableView = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QStackedWidget* m_rawView = nullptr;
    QPlainTextEdit* m_previewTextView = nullptr;
    VTScaledImageView* m_previewImageView = nullptr;
    QPlainTextEdit* m_hexTextView = nullptr;
    QPushButton* m_nullButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_loadingProgressIndicator = nullptr;
    QLabel* m_loadingTextField = nullptr;
    QPointer<QFileDialog> m_filePanel;
};
