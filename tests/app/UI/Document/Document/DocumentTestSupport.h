#pragma once
// Small helpers shared by the document tests: real database files and documents opened
// the way their window opens them.

#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace DocumentTestSupport {

inline QVariant scalar(SQLiteConnection& db, const QString& sql)
{
    auto cursor = db.executeQuery(sql);
    return cursor && cursor->next() ? cursor->value(0) : QVariant();
}

// The value of `sql` read by a connection of its own on `path`.
inline QVariant scalarAt(const QString& path, const QString& sql)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return {};
    QVariant value = scalar(*db, sql);
    db->close();
    return value;
}

using SQLiteTestFiles::makeDatabase;

// An Access file as the converter recognises it (its header, zeros after); its bytes.
inline QByteArray makeAccessFile(const QString& path)
{
    QByteArray head(2048, '\0');
    head.replace(4, 15, "Standard Jet DB");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return {};
    return head;
}

template <typename Document = SQLiteDocument>
std::unique_ptr<Document> openDocument(const QString& path)
{
    auto doc = std::make_unique<Document>();
    doc->setFilePath(path);
    doc->initializeDatabase();
    return doc;
}

using TestSupport::pumpUntil;

// The visible alert whose message is `text`, if any.
inline QMessageBox* visibleAlert(const QString& text = QString())
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && (text.isNull() || box->text() == text))
            return box;
    }
    return nullptr;
}

inline void pressButton(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            button->click();
}

// Answers every alert that shows up while it lives: the upgrade prompt with "Upgrade",
// any other alert with "OK"; keeps the texts of the alerts it answered.
class AlertAnswerer
{
public:
    AlertAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                for (const char* answer : {"Upgrade", "OK", "&OK"}) {
                    for (QAbstractButton* b : box->buttons()) {
                        if (b->text() == QLatin1String(answer)) {
                            texts << box->text();
                            b->click();
                            return;
                        }
                    }
                }
            }
        });
        m_timer.start(20);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace DocumentTestSupport
