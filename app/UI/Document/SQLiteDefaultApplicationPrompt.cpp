/*
 * Offers to register the application for database files, in three hops: checkExtensions filters
 * out the cases that need no question, a background job looks up the present handler, and
 * showPrompt waits until the document's window is free. The answer comes back to
 * defaultAlertDidEnd, which either registers the application in the background or stores the wish
 * not to be asked.
 */
#include "SQLiteDefaultApplicationPrompt.h"

#include "AppDelegate.h"
#include "ExtensionHandler.h"
#include "NSAlertBlocks.h"
#include "SQLiteDocument.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTUserDefaults.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

SQLiteDefaultApplicationPrompt::SQLiteDefaultApplicationPrompt(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
{
}

void SQLiteDefaultApplicationPrompt::checkExtensions()
{
    if (VTUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DoNotAskForFileAssociation")))
        return;
    // Without xdg-mime the answer could not be acted on: the question is never asked.
    if (!ExtensionHandler::isAvailable())
        return;
    QPointer<SQLiteDefaultApplicationPrompt> self(this);
    VTDispatch::global([self] {
        if (ExtensionHandler::isApplicationTheDefaultHandler())
            return;
        // The document is looked at back on the main thread only; it and this object may have gone
        // while the background check ran.
        VTDispatch::main([self] {
            if (self && !self->m_document.isClosed())
                self->showPrompt();
        });
    });
}

void SQLiteDefaultApplicationPrompt::showPrompt()
{
    m_document.whenReady(
        [this] {
            QWidget* window = m_document.windowForSheet();
            if (!window || !window->isVisible())
                return false;
            // Another sheet (an opening question or error) goes first.
            for (QDialog* dialog : window->findChildren<QDialog*>())
                if (dialog->isVisible())
                    return false;
            return true;
        },
        [this] {
            QPointer<SQLiteDefaultApplicationPrompt> self(this);
            Blocks::showSheetModalForWindow(
                m_document.windowForSheet(), QStringLiteral("File Default"),
                vtFormat("%@ is currently not the default Application for handling SQLite files. Would you like us "
                         "to automatically configure it to be?",
                         AppDelegate::appTitle()),
                QMessageBox::Warning, QString(),
                {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("No - Do not ask again")},
                [self](qint64 index) {
                    // The button's position becomes a return code by adding the first code, 1000:
                    // "Yes" gives 1000 + 0, "No - Do not ask again" gives 1000 + 2 = 1002.
                    if (self)
                        defaultAlertDidEnd(Blocks::AlertFirstButtonReturn + index);
                },
                nullptr);
        });
}

void SQLiteDefaultApplicationPrompt::defaultAlertDidEnd(qint64 returnCode)
{
    // Code 1001, a plain "No", matches neither branch: nothing is stored, and a later check may
    // ask again.
    if (returnCode == Blocks::AlertFirstButtonReturn)
        VTDispatch::global([] { ExtensionHandler::setDefault(); });
    else if (returnCode == Blocks::AlertFirstButtonReturn + 2)
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
}
