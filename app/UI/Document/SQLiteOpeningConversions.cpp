/*
 * Gets a document past a file that has to be converted before it can be opened as SQLite 3. The
 * Access path is asynchronous: a sheet runs the conversion and its handler either passes on the
 * new path, fails the opening or closes the document. The SQLite 2 path blocks on a question,
 * upgrades the file at its own path and answers with a bool. The converter pointer is the only
 * state, and it is set just while a conversion sheet is under way.
 */
#include "SQLiteOpeningConversions.h"

#include "MDBConverterWindowController.h"
#include "NSAlertSynchronousSheet.h"
#include "SQLite2Helper.h"
#include "SQLiteDocument.h"
#include "VTDispatch.h"

#include <QApplication>
#include <QMessageBox>

#include <spdlog/spdlog.h>

SQLiteOpeningConversions::SQLiteOpeningConversions(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
{
}

void SQLiteOpeningConversions::convertAccessFile(std::function<void(const QString& path)> converted)
{
    auto* converter = new MDBConverterWindowController(m_document.windowForSheet());
    m_mdbConverterWindowController = converter;
    converter->setMdbURL(m_document.filePath());
    converter->beginSheetModalForWindow(
        m_document.windowForSheet(), [this, converter, converted = std::move(converted)](qint64 returnCode) {
            // Path and error are copied out first, because the converter is given up before either
            // is used.
            const QString path = converter->mdbURL();
            const VTError error = converter->conversionError();
            converter->deleteLater();
            // Cleared before the outcome is reported: closing the document from here must not find
            // a converter to dismiss.
            m_mdbConverterWindowController = nullptr;
            // Of the other return codes, one with an error set is a failed conversion and one
            // without is the user's cancel.
            if (returnCode == 1)
                converted(path);
            else if (error.isSet())
                m_document.failOpening(error);
            else
                m_document.close();
        });
}

void SQLiteOpeningConversions::dismissAccessConverter()
{
    // The sheet lives on until its window is deleted, later: it must neither report to a
    // document that has gone nor leave its conversion running.
    if (MDBConverterWindowController* converter = m_mdbConverterWindowController) {
        m_mdbConverterWindowController = nullptr;
        // The handler goes before onCancel(), so that the cancel cannot call back into the
        // document.
        converter->setHandler(nullptr);
        converter->onCancel();
        converter->deleteLater();
    }
}

bool SQLiteOpeningConversions::askToUpgradeSQLite2File(QWidget* window)
{
    spdlog::info("Is sqlite2 databse. should upgrade it.");
    QMessageBox box(window);
    box.setWindowModality(Qt::WindowModal);
    box.setText(QStringLiteral("SQLite 2 Database"));
    box.setInformativeText(QStringLiteral(
        "This database appears to be an SQLite 2 database. In order to use it, it must be converted to "
        "SQLite 3. If you wish to revert to an SQLite 2 database in the future, you may use the 'Export as "
        "SQLite 2' feature. Please ensure you have a backup before upgrading any databases."));
    box.addButton(QStringLiteral("Upgrade"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // The call blocks until the sheet is answered; only 1000 counts as consent, every other answer
    // as a refusal.
    return SynchronousSheet::runModalSheetForWindow(&box, window) == 1000;
}

bool SQLiteOpeningConversions::upgradeSQLite2File()
{
    SQLiteDocument* document = &m_document;
    if (!askToUpgradeSQLite2File(document->windowForSheet())) {
        // The close is posted, not run here, so that the caller first gets its false and can
        // unwind. The failure below is posted for the same reason.
        VTDispatch::main([document] { document->close(); }, document);
        return false;
    }
    VTError upgradeError;
    SQLite2Helper::upgradeDatabaseToV3(document->filePath(), &upgradeError);
    if (upgradeError.isSet()) {
        VTDispatch::main([document, upgradeError] { document->failOpening(upgradeError); }, document);
        return false;
    }
    return true;
}

bool SQLiteOpeningConversions::upgradeSQLite2FileBeforeWindow(VTError* error)
{
    // A refusal returns before `error` is touched, which is how the caller tells it from a failed
    // upgrade.
    if (!askToUpgradeSQLite2File(QApplication::activeWindow()))
        return false;
    VTError upgradeError;
    SQLite2Helper::upgradeDatabaseToV3(m_document.filePath(), &upgradeError);
    if (upgradeError.isSet()) {
        VTError::assign(error, upgradeError);
        return false;
    }
    return true;
}
