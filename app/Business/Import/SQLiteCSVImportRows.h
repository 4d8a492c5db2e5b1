#pragma once

#include "CSVImportFile.h"
#include "SQLiteImportRowSource.h"

#include <QString>
#include <QStringList>

#include <memory>

// The rows of a CSV file for the document's import, never all held at once. Reading
// makes the file's UTF-8 copy (the shared reading steps) in the working folder, reads it
// once for the first record and the counts, and keeps it: the insertion reads it again
// and binds each field's bytes as they are. The copy goes with this object.
//
// Records of another length than the first are left out (the rows the mapping sheet
// counts are the others), and notice() says how many and where the first few are; the
// texts "NULL" and "<NULL>" in any case become NULL. A file past a bound of the import
// (VTImportLimits: a value's bytes, a row's cells or bytes, the rows) is refused where it
// passes it, and memory that runs out ends the reading with an error, never the program.
class SQLiteCSVImportRows : public SQLiteImportRowSource
{
public:
    ~SQLiteCSVImportRows() override;

    // Reads `path` in the encoding of the panel's box (0 automatic, 1 ASCII, 2 UTF-8,
    // 3 UTF-16, 4 UTF-16LE, 5 UTF-16BE) with the separator its text stands for; bytes
    // that do not fit the encoding refuse the file, or are replaced with U+FFFD. None with
    // the reason when the file cannot be read, copied or parsed, or passes a bound.
    [[nodiscard]] static std::shared_ptr<SQLiteCSVImportRows>
    read(const QString& path, int encoding, const QString& separatorText, bool firstRowContainsColumnNames,
         VTError* error, CSVImportFile::InvalidBytes invalidBytes = CSVImportFile::InvalidBytes::Refuse);

    // Every record of the file, the first included.
    [[nodiscard]] qsizetype recordCount() const { return m_recordCount; }
    [[nodiscard]] const QStringList& firstRecord() const { return m_firstRecord; }
    [[nodiscard]] bool firstRowContainsColumnNames() const { return m_skipsFirstRecord; }
    // The rows handed over, before those of another length are dropped.
    [[nodiscard]] qsizetype handedOverRowCount() const { return m_recordCount - (m_skipsFirstRecord && m_recordCount > 0); }
    [[nodiscard]] qsizetype columnCount() const { return m_firstRecord.size(); }
    // Empty, or what the user is told of the rows left out: how many, and the lines the
    // first few begin at.
    [[nodiscard]] const QString& notice() const { return m_notice; }

    // The rows of the first record's length, in order.
    [[nodiscard]] qsizetype rowCount() const override { return m_rowCount; }
    bool forEachRow(const RowBlock& block, VTError* error) const override;

private:
    SQLiteCSVImportRows() = default;
    [[nodiscard]] static std::shared_ptr<SQLiteCSVImportRows>
    readCopy(const QString& path, int encoding, const QString& separatorText, bool firstRowContainsColumnNames,
             VTError* error, CSVImportFile::InvalidBytes invalidBytes);

    // The file as messages name it.
    QString m_who;
    QString m_notice;
    QString m_copyPath;
    QChar m_separator;
    bool m_skipsFirstRecord = false;
    QStringList m_firstRecord;
    qsizetype m_recordCount = 0;
    qsizetype m_rowCount = 0;
};
