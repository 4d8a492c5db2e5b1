#pragma once

#include "VTRange.h"

#include <QString>
#include <QTextDocument>

// The text of an SQL editor. Word selection and word-wise caret moves stop at ".", so
// that the parts of a dotted name (schema, table and column) are taken one at a time.
// Every edit is reported through QTextDocument::contentsChange with the characters
// removed and added, which is what the highlighter follows. Positions count UTF-16
// units, each line break one "\n".
class VTTextStorage : public QTextDocument
{
    Q_OBJECT
public:
    explicit VTTextStorage(QObject* parent = nullptr);
    explicit VTTextStorage(const QString& text, QObject* parent = nullptr);

    // The characters, line breaks as "\n" (no other character is changed).
    [[nodiscard]] QString string() const;
    [[nodiscard]] QString substring(VTRange range) const;
    // The character at `index`, a line break as "\n"; 0 outside the text.
    [[nodiscard]] QChar characterAt(qsizetype index) const;
    [[nodiscard]] qsizetype length() const { return characterCount() - 1; }

    // The word a double click on the character at `index` selects: the word around it
    // as Unicode word boundaries give it, cut at the periods nearest to `index`; a
    // period alone when the click is on one. At the end of the text, an empty range.
    [[nodiscard]] VTRange doubleClickAtIndex(qsizetype index) const;
    // Where a word-wise caret move from `index` ends: where the editor's own word move
    // ends, unless a period comes first, in which case the caret stops before it and
    // the next move steps over it (and the other way round going backwards).
    [[nodiscard]] qsizetype nextWordFromIndex(qsizetype index, bool forward) const;

    // The word around the character at `index` by Unicode word boundaries, before the
    // periods are considered.
    [[nodiscard]] VTRange platformWordRange(qsizetype index) const;
    // Where the editor's own word move from `index` ends.
    [[nodiscard]] qsizetype platformNextWordFromIndex(qsizetype index, bool forward) const;

private:
    void setUp();
};
