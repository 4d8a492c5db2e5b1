/*
 * Puts a real results table in a visible window and sends it mouse events as a person would cause
 * them. The window owns the table as its Qt parent, while the harness owns the model and the
 * delegate that the table uses. Tests turn a row and column into a viewport point with cell() and
 * hand it to the mouse methods, which build on mouse(). sendEvent delivers at once, so only work
 * the table puts off needs the event loop.
 */
#pragma once
// A results table in a shown window over a test model, and the mouse as a person uses it.

#include "GridTestModel.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

struct GridHarness
{
    GridHarness(int rows, const QStringList& headers, GridTestModel::Value value = {})
        : window(std::make_unique<QWidget>())
        , model(std::make_unique<GridTestModel>(rows, headers, std::move(value)))
        , delegate(model.get())
    {
        auto* layout = new QVBoxLayout(window.get());
        table = new VTResultsTableView(window.get());
        layout->addWidget(table);
        table->setModel(model.get());
        // Small sections keep the test cells in view, where clicks can reach them: 7 columns of 60
        // take 420 of the 900 pixels, 20 rows of 18 take 360 of the 600.
        table->verticalHeader()->setDefaultSectionSize(18);
        table->horizontalHeader()->setDefaultSectionSize(60);
        table->setTableCopyPasteDelegate(&delegate);
        table->setResultTableViewDelegate(&delegate);
        window->resize(900, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        table->setFocus();
        // Lets the show and layout events run, so that cell() measures the table at its final
        // size.
        QApplication::processEvents();
    }

    [[nodiscard]] QPoint cell(int row, int column) const
    {
        return table->visualRect(model->index(row, column)).center();
    }

    void mouse(QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr)
    {
        QWidget* receiver = target ? target : table->viewport();
        QMouseEvent event(type, position, receiver->mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(receiver, &event);
    }
    void press(QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, position, button, button, modifiers);
    }
    void release(QPoint position, Qt::MouseButton button = Qt::LeftButton)
    {
        // Carries no modifiers, so in a Ctrl- or Shift-click only the press has them.
        mouse(QEvent::MouseButtonRelease, position, button, Qt::NoButton);
    }
    void click(QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(position, modifiers);
        release(position);
    }
    // A move has no changed button; the held button alone tells a drag from a hover.
    void drag(QPoint position) { mouse(QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton); }
    void hover(QPoint position) { mouse(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton); }
    void rightClick(QPoint position)
    {
        press(position, Qt::NoModifier, Qt::RightButton);
        // Sent by hand, since a press delivered straight to the viewport brings no context menu
        // event.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, position, table->viewport()->mapToGlobal(position));
        QApplication::sendEvent(table->viewport(), &menu);
        release(position, Qt::RightButton);
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<GridTestModel> model;
    GridTestDelegate delegate;
    VTResultsTableView* table = nullptr;
};

// The cells of a rectangle, row-major.
inline QList<VTRowAndCol> rectangle(qint64 top, qint64 left, qint64 bottom, qint64 right)
{
    // All bounds are inclusive: rectangle(2, 1, 6, 5) gives 5 rows of 5 cells, 25 in all.
    QList<VTRowAndCol> cells;
    for (qint64 row = top; row <= bottom; ++row)
        for (qint64 col = left; col <= right; ++col)
            cells.append({row, col});
    return cells;
}
