#pragma once

#include "PreviewWindowController.h"
#include "SheetController.h"

#include <QList>
#include <QPushButton>
#include <QTableView>
#include <QPointer>

#include <memory>

class SQLiteChange;
class SQLiteChangeListModel;
class SQLiteDocument;

// The sheet that lists the changes a rename brings to other schema objects before it
// is carried out: per change the object, what happens to it, and an "apply" switch.
// The first change is selected when the sheet opens.
// Preview shows the selected change's SQL before and after, and accepting the preview
// replaces the change's new SQL. OK ends with 1 and Cancel with 0; the caller then reads
// the same change objects.
class ConfirmChangesWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit ConfirmChangesWindowController(QWidget* parent = nullptr);
    ~ConfirmChangesWindowController() override;

    [[nodiscard]] const QList<std::shared_ptr<SQLiteChange>>& changes() const { return m_changes; }
    void setChanges(const QList<std::shared_ptr<SQLiteChange>>& changes);
    // May stay unset.
    [[nodiscard]] SQLiteDocument* sqlDocument() const;
    void setSqlDocument(SQLiteDocument* document);

    void onAccept();
    void onCancel();
    // Opens the preview of the selected change on this sheet.
    void onPreview();
    // Preview is enabled exactly while a row is selected.
    void tableViewSelectionDidChange();

    [[nodiscard]] QTableView* changesTableView() const { return m_changesTableView; }
    [[nodiscard]] QPushButton* previewButton() const { return m_previewButton; }
    [[nodiscard]] SQLiteChangeListModel* model() const { return m_model; }
    [[nodiscard]] PreviewWindowController* previewWindowController() const { return m_previewWindowController; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    // Selects the first row, when there is one, and sets Preview to match.
    void selectFirstChange();

    QList<std::shared_ptr<SQLiteChange>> m_changes;
    QPointer<SQLiteDocument> m_sqlDocument;
    SQLiteChangeListModel* m_model = nullptr;
    QPointer<QTableView> m_changesTableView;
    QPointer<QPushButton> m_previewButton;
    QPointer<PreviewWindowController> m_previewWindowController;
};
