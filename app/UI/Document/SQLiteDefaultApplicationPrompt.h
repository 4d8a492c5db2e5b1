#pragma once

#include <QObject>

class SQLiteDocument;

// The offer to make the application the default for database files, made once a
// document's window can show the question (unless the user said not to ask again, or the
// desktop gives no way to act on the answer).
class SQLiteDefaultApplicationPrompt : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteDefaultApplicationPrompt(SQLiteDocument& document);

    // Asks, in the background, whether the application is the default already; if not,
    // shows the question once the window is visible and no other sheet is up.
    void checkExtensions();
    // The answer: 1000 "Yes", 1001 "No", 1002 "No - Do not ask again".
    static void defaultAlertDidEnd(qint64 returnCode);

private:
    void showPrompt();

    SQLiteDocument& m_document;
};
