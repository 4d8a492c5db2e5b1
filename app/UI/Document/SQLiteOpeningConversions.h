#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class MDBConverterWindowController;
class SQLiteDocument;
class VTError;

// A document's opening of a file that is no SQLite 3 database: an Access file is converted
// under the converter sheet, an SQLite 2 file is upgraded in place once the user agrees.
class SQLiteOpeningConversions : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteOpeningConversions(SQLiteDocument& document);

    // Converts the document's Access file under the converter sheet. `converted` receives
    // the converted database's path; Cancel closes the document, a failed conversion fails
    // its opening.
    void convertAccessFile(std::function<void(const QString& path)> converted);
    // Ends a conversion still running; its sheet reports nothing more.
    void dismissAccessConverter();
    // The converter sheet while it is shown.
    [[nodiscard]] MDBConverterWindowController* mdbConverterWindowController() const
    {
        return m_mdbConverterWindowController;
    }

    // Asks whether the document's SQLite 2 file may be upgraded, and upgrades it. NO when
    // the opening must stop: the user cancelled (the document closes) or the upgrade failed
    // (the opening fails with its error).
    bool upgradeSQLite2File();
    // The same before the document has a window: the question goes on the window the
    // open came from (the active one). NO when the opening must stop: the user cancelled
    // (`error` stays unset, so nothing more is said) or the upgrade failed (`error`).
    bool upgradeSQLite2FileBeforeWindow(VTError* error);

private:
    // Asks on `window` (none: the whole application) whether the file may be upgraded.
    [[nodiscard]] static bool askToUpgradeSQLite2File(QWidget* window);

    SQLiteDocument& m_document;
    QPointer<MDBConverterWindowController> m_mdbConverterWindowController;
};
