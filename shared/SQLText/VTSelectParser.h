#pragma once

#include "VTRange.h"
#include "VTSelectTokenField.h"
#include "VTSelectTokenTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class SQLMetadataTokenizerOptions;

// Lists the result fields and source tables of one SELECT statement, each with the
// alias written after AS. A small state machine over the SQL tokenizer's tokens:
// before SELECT, in the field list, in the table list, done (at WHERE, GROUP,
// HAVING, ORDER, LIMIT or SAMPLE_SIZE). It reads the text as written and checks
// nothing: a text that does not begin with SELECT simply yields nothing.
//
// Commas and keywords inside an open field or table are ignored while any round,
// square or curly bracket is open, so that function arguments, bracketed names and
// subqueries stay in one piece.
//
// A parser is made for one text and parsed once; a second parse continues from the
// state the first left and appends to its results.
class VTSelectParser
{
public:
    enum State : int {
        StateBeforeSelect = 0,
        StateFields = 1,
        StateTables = 2,
        StateDone = 3,
    };

    // `preParserOptions` is not copied: the caller keeps it alive while parsing.
    VTSelectParser(const QString& selectString, const SQLMetadataTokenizerOptions& preParserOptions);
    VTSelectParser(const VTSelectParser&) = delete;
    VTSelectParser& operator=(const VTSelectParser&) = delete;

    // Runs the whole parse; always true. Afterwards columns() and tables() hold the
    // results, also when the parse was cancelled half-way.
    bool parse();
    // May be called from any thread; the parse stops at the next token or element.
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // The steps of the parse.

    // Feeds the elements of one code token (words and the one-unit symbols of the
    // SQL highlighter's word split) to processToken(); answers as the last one did.
    bool parseElements(const QString& tokenText, qsizetype queryOffset);
    // One step of the state machine for one element at `calculatedOffset` in the whole
    // text; false before SELECT and once the table list has ended.
    bool processToken(const QString& element, qsizetype calculatedOffset);
    // Turn a range of the parsed text into a result. A range that does not lie
    // within the text (as a second parse can produce) adds nothing.
    void addFieldToken(VTRange range);
    void addTableToken(VTRange range);
    // Splits a field's or table's text into its words before and after AS, dropping
    // the join words LEFT, RIGHT, INNER, OUTER and NATURAL. A quoted string, variable
    // or number is taken whole and ends the split. Always true.
    bool parseRawField(const QString& rawField, QStringList& beforeAsEntries, QStringList& afterAsEntries);

    [[nodiscard]] const QList<VTSelectTokenField>& columns() const { return m_columns; }
    void setColumns(const QList<VTSelectTokenField>& columns) { m_columns = columns; }
    [[nodiscard]] const QList<VTSelectTokenTable>& tables() const { return m_tables; }
    void setTables(const QList<VTSelectTokenTable>& tables) { m_tables = tables; }
    [[nodiscard]] const SQLMetadataTokenizerOptions& sqlParserOptions() const { return *m_sqlParserOptions; }
    void setSqlParserOptions(const SQLMetadataTokenizerOptions& options) { m_sqlParserOptions = &options; }

    [[nodiscard]] State state() const { return m_state; }

private:
    [[nodiscard]] bool isExemptByBrackets() const;
    void updateDepths(const QString& element);
    [[nodiscard]] bool isValidRange(VTRange range) const;
    // The text of a field or table element split into its name and its alias; false
    // (nothing read) for a range outside the text.
    bool readNamedToken(VTRange range, QString* text, QString* name, QString* alias);

    QString m_selectString;
    const SQLMetadataTokenizerOptions* m_sqlParserOptions;
    // Fields and tables in the order they were found.
    QList<std::shared_ptr<VTSelectToken>> m_tokens;
    std::atomic<bool> m_cancelled{false};
    State m_state = StateBeforeSelect;
    qsizetype m_fieldStart = VTNotFound;
    qsizetype m_tableStart = VTNotFound;
    quint64 m_roundDepth = 0;
    quint64 m_squareDepth = 0;
    quint64 m_curlyDepth = 0;
    QList<VTSelectTokenField> m_columns;
    QList<VTSelectTokenTable> m_tables;
};
