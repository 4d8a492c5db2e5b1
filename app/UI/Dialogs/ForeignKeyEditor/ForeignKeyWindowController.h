#pragma once

#include "SheetController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include <memory>

class QToolButton;
class SQLiteDocument;
class SQLiteForeignKeyColumnModel;
class SQLiteSegmentedControl;
class SQLiteTable;
class SQLiteTableForeignKey;

// The sheet that edits one foreign key of a working copy of a table: its target table,
// its pairs of local and target columns and the actions after the reference. The key is
// changed in place, so cancelling means the caller drops the copy. Nothing is checked
// before the sheet ends: a target name that matches no table leaves the key without one.
class ForeignKeyWindowController : public SheetController
{
    Q_OBJECT
public:
    enum Segment { AddSegment = 0, RemoveSegment = 1 };

    explicit ForeignKeyWindowController(QWidget* parent = nullptr);
    ~ForeignKeyWindowController() override;

    // The source of the tables and views a key can aim at.
    [[nodiscard]] SQLiteDocument* sqlDocument() const;
    void setSqlDocument(SQLiteDocument* document);
    // The working copy that owns the key.
    [[nodiscard]] const std::shared_ptr<SQLiteTable>& localTable() const { return m_localTable; }
    void setLocalTable(const std::shared_ptr<SQLiteTable>& table);
    [[nodiscard]] const std::shared_ptr<SQLiteTableForeignKey>& foreignKey() const { return m_foreignKey; }
    void setForeignKey(const std::shared_ptr<SQLiteTableForeignKey>& key);

    // Stores the action text as the key's extra data and ends with 1.
    void onAccept();
    void onCancel();
    // The target table becomes the table named by the combo box's text (none when no
    // table has that name); the target column names stay as chosen.
    void onTargetTable();
    void comboBoxSelectionDidChange();
    void onColumnSegment(int segment);
    void updateUI();

    // The document's first table or view named `name`, ignoring case; null when none.
    [[nodiscard]] std::shared_ptr<SQLiteTable> tableForTableName(const QString& name) const;

    [[nodiscard]] SQLiteForeignKeyColumnModel* model() const { return m_model; }
    [[nodiscard]] QComboBox* tableComboBox() const { return m_tableComboBox; }
    [[nodiscard]] QComboBox* localTableComboBox() const { return m_localTableComboBox; }
    [[nodiscard]] QLineEdit* actionTextField() const { return m_actionTextField; }
    [[nodiscard]] QTableView* foreignKeyDataTableView() const { return m_foreignKeyDataTableView; }
    [[nodiscard]] QToolButton* segment(int segment) const;

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    [[nodiscard]] int selectedRow() const;

    QPointer<SQLiteDocument> m_sqlDocument;
    std::shared_ptr<SQLiteTable> m_localTable;
    std::shared_ptr<SQLiteTableForeignKey> m_foreignKey;
    SQLiteForeignKeyColumnModel* m_model = nullptr;
    QPointer<QComboBox> m_tableComboBox;
    QPointer<QComboBox> m_localTableComboBox;
    QPointer<QLineEdit> m_actionTextField;
    QPointer<QTableView> m_foreignKeyDataTableView;
    QPointer<SQLiteSegmentedControl> m_segmentedControl;
};
