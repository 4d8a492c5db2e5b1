#pragma once
// The save-race model's door (SaveRaceDriver.h) on the real document: a document window
// opened on the file as the desktop opens it, its rows added through its own connection,
// File > Save as the menu item runs it (on the document's saving queue, the window going
// on), the moments of that save (SQLiteFileSaver::setMomentObserver) handed to the model,
// and the word read off the window: nothing, the alert of a failed save, the question of
// an outside change, or the alert of changes kept aside. Questions are answered "no"
// (Cancel: the document stays open with its changes); alerts with OK. A word's changes count
// as kept unless the document had unsaved changes when the step began and holds them no more
// (no edited mark, or closed) without their having been kept aside: a document that had
// nothing unsaved loses nothing, whatever it is told.
//
// The document saves only when told: its automatic saves are put off, so that every save
// the model sees is one it asked for.

#include "SaveRaceDriver.h"

#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class SQLiteDocument;

class DocumentSaveDriver : public SaveRaceModel::SaveDriver
{
public:
    DocumentSaveDriver() = default;
    ~DocumentSaveDriver() override;
    DocumentSaveDriver(const DocumentSaveDriver&) = delete;
    DocumentSaveDriver& operator=(const DocumentSaveDriver&) = delete;

    void openAndEdit(const QString& path, int rows, int firstId) override;
    void runInDocument(const QStringList& statements) override;
    SaveRaceModel::Word save(const std::function<void(SaveRaceModel::Moment)>& atMoment) override;
    SaveRaceModel::Word close() override;

    // What went wrong in the driver itself (the document did not open, the window never
    // answered); empty when nothing did.
    [[nodiscard]] const QString& trouble() const { return m_trouble; }

private:
    // Closes the document left open, without a save and without a question.
    void discard();
    // The word on the window once `ended` holds, the question or alert answered.
    SaveRaceModel::Word wordOnceEnded(const std::function<bool()>& ended);

    QPointer<SQLiteDocument> m_document;
    QString m_trouble;
};
