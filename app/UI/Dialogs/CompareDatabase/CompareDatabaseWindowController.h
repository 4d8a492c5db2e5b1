#pragma once

#include "HighligherDelegate.h"
#include "SQLHighligherDelegate.h"
#include "SQLiteSchemaComparison.h"
#include "SheetController.h"
#include "VTError.h"
#include "VTTextDiff.h"

#include <QColor>
#include <QPointer>

#include <memory>

class QPushButton;
class SQLiteConnection;
class SQLiteDocument;
class VTTextView;

// The schema of the open database (left) beside the schema of another file (right), and
// the merged text of both (below): what only the open database has is marked red, what
// only the other file has green. The sheet changes neither database; OK ends it.
//
// Both schemas are read when the window loads, off the GUI thread (SQLiteSchemaComparison);
// until then the editors are empty. A database that cannot be read ends the sheet with 0
// and comparisonError() says why, so that no schema is ever compared with an empty one.
class CompareDatabaseWindowController : public SheetController,
                                        public HighligherDelegate,
                                        public SQLHighligherDelegate
{
    Q_OBJECT
public:
    explicit CompareDatabaseWindowController(QWidget* parent = nullptr);
    ~CompareDatabaseWindowController() override;

    // The colours of text only in the first text (red) and only in the second (green),
    // both at half opacity.
    [[nodiscard]] static QColor deletionColor();
    [[nodiscard]] static QColor insertionColor();

    // Set before the sheet is shown.
    void setSqlDocument(SQLiteDocument* document) { m_sqlDocument = document; }
    [[nodiscard]] SQLiteDocument* sqlDocument() const { return m_sqlDocument; }
    void setSourceDatabase(std::shared_ptr<SQLiteConnection> database) { m_sourceDatabase = std::move(database); }
    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& sourceDatabase() const { return m_sourceDatabase; }
    void setTargetDatabase(std::shared_ptr<SQLiteConnection> database) { m_targetDatabase = std::move(database); }
    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& targetDatabase() const { return m_targetDatabase; }

    // The runs of the comparison; empty until both schemas are read.
    [[nodiscard]] const QList<VTTextDiff::Run>& diffArray() const { return m_diffArray; }
    [[nodiscard]] bool isCompared() const { return m_compared; }
    [[nodiscard]] const VTError& comparisonError() const { return m_comparisonError; }

    [[nodiscard]] VTTextView* leftTextView() const { return m_leftTextView; }
    [[nodiscard]] VTTextView* rightTextView() const { return m_rightTextView; }
    [[nodiscard]] VTTextView* mergedTextView() const { return m_mergedTextView; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }

    void onOK();

    // Marks the differences again after a highlighting pass over the right or the merged
    // text; the marks replace the earlier ones.
    void highlighterFinishedHighlighting(VTSyntaxHighlighter* highlighter, VTRange range) override;
    void highlightMerged();
    // Marks the left and right texts.
    void highlightSides();

    QStringList tableNames() override;
    QStringList columnNames() override;
    std::optional<QStringList> userFunctions() override { return QStringList(); }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void prepareTextView(VTTextView* textView);
    void comparisonFinished(const SQLiteSchemaComparison::Result& result);

    QPointer<SQLiteDocument> m_sqlDocument;
    std::shared_ptr<SQLiteConnection> m_sourceDatabase;
    std::shared_ptr<SQLiteConnection> m_targetDatabase;
    QList<VTTextDiff::Run> m_diffArray;
    bool m_compared = false;
    VTError m_comparisonError;

    VTTextView* m_leftTextView = nullptr;
    VTTextView* m_rightTextView = nullptr;
    VTTextView* m_mergedTextView = nullptr;
    QPushButton* m_okButton = nullptr;
};
