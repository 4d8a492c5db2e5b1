#pragma once
// What a user does to a result grid with the mouse and the keyboard: a double-click on a
// cell, typing, a click on a row number, Space on a cell for its value popover. Each goes
// through the widgets' own event handling, as the window gets it.

#include "EditRowWindowController.h"
#include "EventPump.h"
#include "VTResultsTableView.h"
#include "VTTableLineNumberRulerView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace TestSupport {

// Where a person clicks into a cell: a little in from its left edge, clear of the
// disclosure button at its right.
inline QPoint cellPoint(QTableView* table, int row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    return QPoint(cell.left() + std::min(6, cell.width() / 3), cell.center().y());
}

// Scrolls the cell into sight (the rows a model hands out in batches included).
inline void revealCell(QTableView* table, int row, int column)
{
    QAbstractItemModel* model = table->model();
    while (row >= model->rowCount() && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    table->scrollTo(model->index(row, column));
    QApplication::processEvents();
}

inline void clickCell(QTableView* table, int row, int column)
{
    revealCell(table, row, column);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(table, row, column));
    QApplication::processEvents();
}

// A double-click on the cell: its editor, when it may be edited. The editor, or null.
inline QLineEdit* doubleClickCell(VTResultsTableView* table, int row, int column)
{
    revealCell(table, row, column);
    const QPoint point = cellPoint(table, row, column);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QApplication::processEvents();
    return qobject_cast<QLineEdit*>(table->openCellEditor());
}

// Types `text` into the focused `field` key by key; characters beyond ASCII come as the
// text of a key event of their own, as an input method sends them, and a line break as
// Return.
inline void typeKeys(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(field, Qt::Key_Return); // a new line in a text view
            continue;
        }
        if (c.unicode() < 128 && c.unicode() >= 32) {
            QTest::keyClick(field, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

// Selects what the cell editor holds, types over it and presses Return.
inline void typeOverAndReturn(QLineEdit* field, const QString& text)
{
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    typeKeys(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
}

// A click on the row's number in the ruler beside the rows.
inline void clickRowNumber(VTResultsTableView* table, int row)
{
    revealCell(table, row, 0);
    VTTableLineNumberRulerView* ruler = table->lineNumberRuler();
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(ruler->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(ruler->width() / 2, cell.center().y()));
    QApplication::processEvents();
}

// The row selected alone by its number. A click on a highlighted number takes the highlight
// away: a row already highlighted alone is left so, and the number is clicked again where
// the click left the row unselected (a busy window may let a click go by).
inline void selectRowAlone(VTResultsTableView* table, int row)
{
    if (table->selectedRowIndexes() == QList<int>{row})
        return;
    clickRowNumber(table, row);
    if (table->selectedRowIndexes() != QList<int>{row})
        clickRowNumber(table, row);
}

// A click on the cell, the pointer resting on it, then Space: the cell's value popover, where
// it has one. Space opens the popover of the cell under the pointer (or the one the arrow keys
// chose); the pointer is moved onto the cell afresh, since a window shown or closed since the
// last move may have taken the grid's notion of it away.
inline void spaceOnCell(VTResultsTableView* table, int row, int column)
{
    clickCell(table, row, column);
    const QPoint point = cellPoint(table, row, column);
    QTest::mouseMove(table->viewport(), point + QPoint(1, 0));
    QTest::mouseMove(table->viewport(), point);
    QApplication::processEvents();
    table->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table, Qt::Key_Space);
    QApplication::processEvents();
}

// In the edit-row sheet: the field of column `field` selected, what it holds replaced by
// `typed`; false where the field takes no typing (an identity, a computed or a binary
// value). `emptyMeansText`: where the field is empty (a NULL) and `typed` is too, a key is
// pressed and taken back, so that the sheet takes the empty text.
inline bool typeIntoEditRowField(EditRowWindowController* sheet, int field, const QString& typed,
                                 bool emptyMeansText = false)
{
    sheet->columnsTableView()->selectRow(field);
    QApplication::processEvents();
    QPlainTextEdit* text = sheet->previewTextView();
    if (text->isReadOnly() || !text->isVisible())
        return false;
    text->setFocus();
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    if (emptyMeansText && typed.isEmpty() && text->toPlainText().isEmpty()) {
        QTest::keyClick(text, Qt::Key_Space);
        QTest::keyClick(text, Qt::Key_Backspace);
    }
    typeKeys(text, typed);
    QApplication::processEvents();
    return true;
}

} // namespace TestSupport
