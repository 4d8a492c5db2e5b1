#pragma once
// The program's side of the schema-edit oracle: each edit made as a user makes it, in a
// document opened in its window on the file. A column edit goes through the Schema tab's
// column grid (a cell typed into, a row dragged, the delete button and its alert, the add
// button and its designer sheet), a table rename through the database tree; every confirm
// sheet that comes is read (the objects it names) and accepted; the edit runs; what the
// window then says (an alert) is the refusal; the document is saved and closed.

#include "SchemaEditDriver.h"

class DesignerSchemaEditDriver : public SchemaEditOracle::SchemaEditDriver
{
public:
    SchemaEditOracle::EditResult apply(const QString& path, const SchemaEditOracle::Edit& edit) override;

    // The longest the window's thread was kept from its events during the edits so far, in
    // milliseconds.
    [[nodiscard]] qint64 longestWaitMs() const { return m_longestWaitMs; }

private:
    qint64 m_longestWaitMs = 0;
};
