// Seeded imports of files whose headers collide, repeat or differ only in letter case
// (y,y_ / ab,a_b / "a b",a_b / x,X_ / a,A / a,a / ä,Ä and others beside them) into a table
// of an open document, made as a user makes them: the file read by the document's importer
// (CSV, JSON or XML), the mapping sheet left as it proposes, OK pressed, every alert read and
// answered. The oracle reads the table with plain SELECTs and knows names only as SQLite
// does (ASCII letters folded, nothing else):
//   - every file value the sheet sends to a column lands in that column, and in no other
//     cell of the table; a column the sheet shows as skipped is what the user was told;
//   - no two file columns are sent to one table column;
//   - a file column whose header is a table column's exact name (and no other header's) is
//     sent to that column;
//   - an import refused or failed leaves the table as it was, and says so in an alert.
// A fixed set of seeds runs here; long runs:
//   IMPORT_HEADER_SEEDS=2000 IMPORT_HEADER_FIRST_SEED=1 build/tests/test_app_ImportHeaderGenerator
// (IMPORT_HEADER_VERBOSE=1 prints a line per seed).

#include "AlertTestSupport.h"
#include "DocumentWindowFixture.h"
#include "SQLiteConnection.h"
#include "SQLiteDocumentImporter.h"
#include "SQLiteImportTableColumnMappingWindowController.h"
#include "SQLiteRowsAsText.h"
#include "SQLiteTable.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <iostream>

using TestSupport::pumpUntil;
using Sheet = SQLiteImportTableColumnMappingWindowController;

namespace {

enum class Format
{
    CSV,
    JSON,
    XML
};

// One seed's import: the file's headers and rows, and the table they go into.
struct ImportCase
{
    quint64 seed = 0;
    Format format = Format::CSV;
    QStringList headers;
    QList<QStringList> rows;
    QStringList tableColumns;

    QString describe() const
    {
        static const char* const formats[] = {"CSV", "JSON", "XML"};
        return QStringLiteral("seed %1: %2 headers [%3] into t(%4)")
            .arg(seed)
            .arg(QLatin1String(formats[int(format)]), headers.join(QStringLiteral(" | ")), tableColumns.join(QStringLiteral(" | ")));
    }
};

// SQLite's rule for two names: ASCII letters folded, nothing else.
QString sqliteFolded(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

bool validXmlName(const QString& name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    return true;
}

ImportCase makeCase(quint64 seed)
{
    const quint32 seeds[2] = {quint32(seed), quint32(seed >> 32)};
    QRandomGenerator rng(seeds, 2);
    auto below = [&](int n) { return int(rng.bounded(quint32(n))); };
    static const QList<QStringList> pairs = {{"y", "y_"}, {"ab", "a_b"}, {"a b", "a_b"}, {"x", "X_"}, {"a", "A"},
                                             {"a", "a"},  {"ä", "Ä"},     {"k", QString(QChar(0x212A))}, {"é", "É"},
                                             {"s", "ſ"},  {"Name", "name"}, {"a_b", "a__b"}};
    static const QStringList extras = {"n", "Note", "y", "ab", "a", "id", "a b", "ä"};
    ImportCase c;
    c.seed = seed;
    c.format = Format(below(3));
    QStringList headers = pairs.at(below(int(pairs.size())));
    for (int i = below(3); i > 0; --i)
        headers << extras.at(below(int(extras.size())));
    for (int i = int(headers.size()) - 1; i > 0; --i)
        headers.swapItemsAt(i, below(i + 1));
    // JSON and XML hold one value a key: exact repeats are CSV's; XML names have no spaces.
    if (c.format != Format::CSV) {
        QStringList unique;
        for (const QString& h : headers)
            if (!unique.contains(h))
                unique << h;
        headers = unique;
    }
    if (c.format == Format::XML)
        for (const QString& h : headers)
            if (!validXmlName(h))
                c.format = Format::JSON;
    c.headers = headers;
    const int rows = 1 + below(3);
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int i = 0; i < headers.size(); ++i)
            row << QStringLiteral("v%1c%2r%3").arg(seed).arg(i).arg(r);
        c.rows << row;
    }
    // The table: some headers by their exact names, some by a twin, and one of its own,
    // never two names SQLite takes for one.
    QStringList columns;
    auto add = [&](const QString& name) {
        for (const QString& existing : columns)
            if (sqliteFolded(existing) == sqliteFolded(name))
                return;
        columns << name;
    };
    for (const QString& h : headers) {
        if (below(4) != 0)
            add(h);
        if (below(4) == 0)
            add(h + u'_');
    }
    add(QStringLiteral("other"));
    for (int i = int(columns.size()) - 1; i > 0; --i)
        columns.swapItemsAt(i, below(i + 1));
    c.tableColumns = columns;
    return c;
}

QByteArray fileBytes(const ImportCase& c)
{
    switch (c.format) {
    case Format::CSV: {
        auto line = [](const QStringList& fields) {
            QStringList out;
            for (const QString& f : fields)
                out << (f.contains(u',') || f.contains(u'"') || f.contains(u' ') ? quoted(f) : f);
            return out.join(u',') + u'\n';
        };
        QString text = line(c.headers);
        for (const QStringList& row : c.rows)
            text += line(row);
        return text.toUtf8();
    }
    case Format::JSON: {
        QStringList records;
        for (const QStringList& row : c.rows) {
            QStringList members;
            for (int i = 0; i < c.headers.size(); ++i)
                members << QString::fromUtf8(QJsonDocument(QJsonObject{{c.headers[i], row[i]}}).toJson(QJsonDocument::Compact))
                               .mid(1)
                               .chopped(1);
            records << u'{' + members.join(u',') + u'}';
        }
        return (u'[' + records.join(QStringLiteral(",\n")) + QStringLiteral("]\n")).toUtf8();
    }
    case Format::XML: {
        QString text = QStringLiteral("<rows>\n");
        for (const QStringList& row : c.rows) {
            text += QStringLiteral("<row");
            for (int i = 0; i < c.headers.size(); ++i)
                text += u' ' + c.headers[i] + QStringLiteral("=\"") + row[i] + u'"';
            text += QStringLiteral("/>\n");
        }
        return (text + QStringLiteral("</rows>\n")).toUtf8();
    }
    }
    return {};
}

class ImportHeaderGeneratorTest : public DocumentWindowFixture<>
{
protected:
    // The case imported and judged: empty when every rule holds, else what broke.
    QStringList importAndJudge(const ImportCase& c, QString* outcome)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        {
            SQLiteConnection connection(path);
            if (!connection.open())
                return {QStringLiteral("the file could not be made")};
            QStringList columns;
            for (const QString& column : c.tableColumns)
                columns << quoted(column);
            VTError error;
            if (!connection.executeBatch("CREATE TABLE t (" + columns.join(QStringLiteral(", ")) + ");", &error))
                return {"SQLite refused the table: " + error.localizedDescription()};
            connection.close();
        }
        openInWindow(path);
        bool ended = false;
        bool imported = false;
        QObject::connect(doc->importer(), &SQLiteDocumentImporter::importEnded, [&](bool done) {
            ended = true;
            imported = done;
        });
        static const char* const names[] = {"import.csv", "import.json", "import.xml"};
        const QString file = dir.filePath(QString::fromLatin1(names[int(c.format)]));
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                return {QStringLiteral("the import file could not be written")};
            out.write(fileBytes(c));
        }
        switch (c.format) {
        case Format::CSV:
            doc->importer()->importCSVFile(file, {0, QStringLiteral(","), true});
            break;
        case Format::JSON:
            doc->importer()->importJSONFile(file);
            break;
        case Format::XML:
            doc->importer()->importXMLFile(file);
            break;
        }
        QStringList told; // every alert's text
        auto visibleAlert = [&]() -> QMessageBox* {
            for (QMessageBox* box : doc->windowForSheet()->findChildren<QMessageBox*>())
                if (box->isVisible())
                    return box;
            return nullptr;
        };
        // Answers an alert as a user who goes on where it offers to.
        auto answer = [&](QMessageBox* alert) {
            told << alert->text() + u' ' + alert->informativeText();
            const QStringList titles = TestSupport::alertButtonTitles(alert);
            for (const QString& title : {QStringLiteral("Continue"), QStringLiteral("OK"), QStringLiteral("Import")})
                if (titles.contains(title))
                    return TestSupport::pressAlertButton(alert, title);
            TestSupport::pressAlertButton(alert, titles.value(0));
        };
        Sheet* sheet = nullptr;
        if (!pumpUntil([&] {
                if (QMessageBox* alert = visibleAlert())
                    answer(alert);
                sheet = doc->importer()->importTableColumnMappingWindowController();
                return (sheet && sheet->isVisible()) || ended;
            }))
            return {QStringLiteral("neither the sheet nor an end came (hang)")};
        if (!sheet || !sheet->isVisible()) {
            *outcome = QStringLiteral("told before the sheet");
            return told.isEmpty() ? QStringList{QStringLiteral("the import ended before the sheet without a word")} : QStringList{};
        }
        sheet->tablePopupButton()->setCurrentText(QStringLiteral("t"));
        sheet->onImportTableChanged();
        const QStringList importColumns = sheet->importColumns();
        const Sheet::ColumnMapping mapping = sheet->mappedToColumns();
        QStringList broken;
        if (mapping.size() != importColumns.size())
            return {QStringLiteral("the sheet maps %1 columns of %2").arg(mapping.size()).arg(importColumns.size())};
        // The file's columns as the sheet lists them: by position for CSV, by name otherwise.
        QList<int> fileIndex;
        for (int i = 0; i < importColumns.size(); ++i) {
            const int index = c.format == Format::CSV ? (i < c.headers.size() ? i : -1) : int(c.headers.indexOf(importColumns[i]));
            fileIndex << index;
            if (index < 0 || c.headers.value(index) != importColumns[i])
                broken << "the sheet lists the file column \"" + importColumns[i] + "\", which the file has not got there";
        }
        if (importColumns.size() != c.headers.size())
            broken << QStringLiteral("the sheet lists %1 file columns, the file has %2").arg(importColumns.size()).arg(c.headers.size());
        // The sheet's mapping: one to one, exact names kept.
        QMap<QString, QString> byTarget; // folded target -> file header
        for (int i = 0; i < mapping.size(); ++i) {
            if (!mapping[i])
                continue;
            const QString target = sqliteFolded(*mapping[i]);
            if (byTarget.contains(target))
                broken << "two file columns sent to one table column: \"" + byTarget.value(target) + "\" and \"" + importColumns[i]
                              + "\" both to \"" + *mapping[i] + u'"';
            byTarget.insert(target, importColumns[i]);
            bool known = false;
            for (const QString& column : c.tableColumns)
                known = known || sqliteFolded(column) == target;
            if (!known)
                broken << "\"" + importColumns[i] + "\" sent to \"" + *mapping[i] + "\", which is not a column of t by that name";
        }
        for (int i = 0; i < importColumns.size(); ++i)
            if (c.tableColumns.contains(importColumns[i]) && importColumns.count(importColumns[i]) == 1
                && mapping[i].value_or(QString()) != importColumns[i])
                broken << "\"" + importColumns[i] + "\" is a column of t by that exact name, yet is sent to "
                              + (mapping[i] ? u'"' + *mapping[i] + u'"' : QStringLiteral("<SKIP>"));
        if (!broken.isEmpty()) {
            sheet->onCancel();
            pumpUntil([&] { return ended; });
            return broken;
        }
        sheet->onOK();
        if (!pumpUntil([&] {
                if (QMessageBox* alert = visibleAlert())
                    answer(alert);
                return ended || (sheet && !sheet->isVisible() && !visibleAlert() && ended);
            }))
            return {QStringLiteral("the import did not end (hang)")};
        const QList<QStringList> stored =
            TestSupport::rowsAsText(*doc->database(), QStringLiteral("SELECT ") + [&] {
                QStringList cols;
                for (const QString& column : c.tableColumns)
                    cols << quoted(column);
                return cols.join(QStringLiteral(", "));
            }() + QStringLiteral(" FROM t"));
        if (!imported) {
            *outcome = QStringLiteral("refused");
            if (!stored.isEmpty())
                broken << QStringLiteral("the import was not made, yet t holds %1 rows").arg(stored.size());
            if (told.isEmpty())
                broken << QStringLiteral("the import was not made, and no alert said so");
            return broken;
        }
        *outcome = QStringLiteral("imported");
        if (stored.size() != c.rows.size())
            broken << QStringLiteral("t holds %1 rows, the file %2").arg(stored.size()).arg(c.rows.size());
        // Every value sent to a column is in that column, and in no other cell.
        for (int i = 0; i < mapping.size(); ++i) {
            if (!mapping[i] || fileIndex[i] < 0)
                continue;
            int column = -1;
            for (int k = 0; k < c.tableColumns.size(); ++k)
                if (sqliteFolded(c.tableColumns[k]) == sqliteFolded(*mapping[i]))
                    column = k;
            for (const QStringList& row : c.rows) {
                const QString& value = row[fileIndex[i]];
                int cells = 0;
                bool inItsColumn = false;
                for (const QStringList& storedRow : stored)
                    for (int k = 0; k < storedRow.size(); ++k)
                        if (storedRow[k] == value) {
                            ++cells;
                            inItsColumn = inItsColumn || k == column;
                        }
                if (cells != 1 || !inItsColumn)
                    broken << "the value " + value + " of \"" + importColumns[i] + "\" (sent to \"" + *mapping[i] + "\") is in "
                                  + QString::number(cells) + " cells" + (inItsColumn ? QString() : QStringLiteral(", none of its column"));
            }
        }
        return broken;
    }
};

} // namespace

TEST_F(ImportHeaderGeneratorTest, CollidingRepeatedAndCaseTwinHeadersLoseNoValueOverAFixedSetOfSeeds)
{
    const quint64 first = qEnvironmentVariableIsSet("IMPORT_HEADER_FIRST_SEED")
                            ? qEnvironmentVariable("IMPORT_HEADER_FIRST_SEED").toULongLong()
                            : 1;
    const int count = qEnvironmentVariableIsSet("IMPORT_HEADER_SEEDS") ? qEnvironmentVariableIntValue("IMPORT_HEADER_SEEDS") : 24;
    const bool verbose = qEnvironmentVariableIsSet("IMPORT_HEADER_VERBOSE");
    QMap<QString, int> tally;
    int failing = 0;
    for (quint64 seed = first; seed < first + quint64(count); ++seed) {
        const ImportCase c = makeCase(seed);
        QString outcome = QStringLiteral("broken");
        const QStringList broken = importAndJudge(c, &outcome);
        if (doc) {
            if (!doc->isClosed())
                doc->close();
            delete doc;
            doc = nullptr;
            loads = 0;
        }
        ++tally[broken.isEmpty() ? outcome : QStringLiteral("broken")];
        if (verbose)
            std::cout << c.describe().toStdString() << ": " << (broken.isEmpty() ? outcome : QStringLiteral("broken")).toStdString()
                      << std::endl;
        if (!broken.isEmpty()) {
            ++failing;
            ADD_FAILURE() << c.describe().toStdString() << "\n  file:\n" << fileBytes(c).toStdString() << "  "
                          << broken.join(QStringLiteral("\n  ")).toStdString();
            if (failing >= 5)
                break;
        }
    }
    QStringList counts;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        counts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    std::cout << "seeds " << first << " to " << first + quint64(count) - 1 << ": " << counts.join(QStringLiteral(", ")).toStdString()
              << std::endl;
}
