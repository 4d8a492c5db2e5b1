/*
 * Answers what an SQL editor asks of its text: the plain characters, the word under a double click
 * and the stop of a word-wise caret move. Both word questions first take Qt's answer and then
 * shorten it at a period. They read through substring() and characterAt(), which keep positions
 * inside the text and turn paragraph separators into line feeds, so callers see a line break as
 * one character.
 */
#include "VTTextStorage.h"

#include "VTTextViewLayoutManager.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

namespace {

const QChar Period = QLatin1Char('.');

} // namespace

VTTextStorage::VTTextStorage(QObject* parent)
    : QTextDocument(parent)
{
    setUp();
}

VTTextStorage::VTTextStorage(const QString& text, QObject* parent)
    : QTextDocument(parent)
{
    setUp();
    setPlainText(text);
}

void VTTextStorage::setUp()
{
    // The document owns its layout, so nothing here deletes it.
    setDocumentLayout(new VTTextViewLayoutManager(this));
}

QString VTTextStorage::string() const
{
    QString text = toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString VTTextStorage::substring(VTRange range) const
{
    const qsizetype textLength = length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, textLength);
    const qsizetype stop = std::clamp<qsizetype>(range.location + range.length, start, textLength);
    if (stop == start)
        return QString();
    // QTextCursor needs a non-const document, although this one just selects and reads.
    QTextCursor cursor(const_cast<VTTextStorage*>(this));
    cursor.setPosition(int(start));
    cursor.setPosition(int(stop), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QChar VTTextStorage::characterAt(qsizetype index) const
{
    if (index < 0 || index >= length())
        return QChar(0);
    const QChar c = QTextDocument::characterAt(int(index));
    return c == QChar::ParagraphSeparator ? QChar(QLatin1Char('\n')) : c;
}

VTRange VTTextStorage::platformWordRange(qsizetype index) const
{
    const qsizetype textLength = length();
    if (index < 0 || index >= textLength)
        return VTRange(std::clamp<qsizetype>(index, 0, textLength), 0);
    const QTextBlock block = findBlock(int(index));
    const QString text = block.text();
    const qsizetype local = index - block.position();
    if (local >= text.size())
        return VTRange(index, 1); // the line break itself
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(local);
    qsizetype start = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
    if (start < 0)
        start = 0;
    finder.setPosition(local);
    qsizetype end = finder.toNextBoundary();
    if (end < 0 || end <= local)
        end = text.size();
    return VTRange(block.position() + start, end - start);
}

VTRange VTTextStorage::doubleClickAtIndex(qsizetype index) const
{
    const VTRange word = platformWordRange(index);
    if (word.length == 0 || characterAt(index) == Period)
        return word.length == 0 ? word : VTRange(index, 1);
    // When "schema.table" comes back as one word, a click at 8 finds the period at 6 and none
    // after it, which gives {7, 5}, the word "table".
    const QString text = substring(word);
    const qsizetype offset = index - word.location;
    qsizetype start = word.location;
    qsizetype end = word.end();
    const qsizetype before = offset > 0 ? text.lastIndexOf(Period, offset - 1) : -1;
    if (before >= 0)
        start = word.location + before + 1;
    const qsizetype after = text.indexOf(Period, offset + 1);
    if (after >= 0)
        end = word.location + after;
    return VTRange(start, end - start);
}

qsizetype VTTextStorage::platformNextWordFromIndex(qsizetype index, bool forward) const
{
    QTextCursor cursor(const_cast<VTTextStorage*>(this));
    cursor.setPosition(int(std::clamp<qsizetype>(index, 0, length())));
    cursor.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord);
    return cursor.position();
}

qsizetype VTTextStorage::nextWordFromIndex(qsizetype index, bool forward) const
{
    const qsizetype word = platformNextWordFromIndex(index, forward);
    if (forward) {
        // Only a period between the caret and the platform's stop can change the result.
        if (word < index)
            return word;
        // The extra character takes in a period lying exactly at the platform's stop. From 0 in
        // "ab.cd" the caret stops at 2, before the period; from 2 it steps over it to 3.
        const qsizetype dot = substring(VTRange(index, word - index + 1)).indexOf(Period);
        if (dot < 0)
            return word;
        const qsizetype d = index + dot;
        if (d == index && index + 1 < length())
            return index + 1;
        return d;
    }
    if (word > index)
        return word;
    const qsizetype dot = substring(VTRange(word, index - word)).lastIndexOf(Period);
    if (dot < 0)
        return word;
    // From 5 in "ab.cd" the caret ends at 3, just after the period; from 3, where d + 1 equals the
    // caret, it goes on to 2.
    const qsizetype d = word + dot;
    if (d + 1 == index && index != 0)
        return d;
    return d + 1;
}
