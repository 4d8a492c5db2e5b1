/*
 * Shows model rows as a wrapping grid of equally sized items and keeps its own on/off flag, which
 * governs the keyboard, the background colour and the items' index widgets. Selection changes
 * reach the key event delegate by two paths: selectionChanged() for changes made elsewhere, and
 * setSelectionIndexes(), which mutes the first path while it works and then reports once. While
 * the flag is on, key presses go through VTListKeyEvents::dispatch first and fall back to the list
 * view.
 */
#include "VTCollectionViewWithKeyEvents.h"

#include "VTCollectionViewWithKeyEventsDelegate.h"
#include "VTListKeyEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

VTCollectionViewWithKeyEvents::VTCollectionViewWithKeyEvents(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Runs the whole switch-off rather than relying on the flag's initial value, so the grey
    // background is there from the start.
    setEnabled(false);
}

QColor VTCollectionViewWithKeyEvents::disabledBackgroundColor()
{
    QColor grey(Qt::darkGray);
    grey.setAlphaF(0.025f);
    return grey;
}

void VTCollectionViewWithKeyEvents::setEnabled(bool enabled)
{
    m_enabled = enabled;
    QPalette colours = palette();
    const QPalette platform = QApplication::palette(this);
    if (enabled) {
        colours.setBrush(QPalette::Base, platform.base());
        colours.setBrush(QPalette::AlternateBase, platform.alternateBase());
    } else {
        // The faint grey lies over the platform's background rather than replacing it.
        QColor base = platform.color(QPalette::Base);
        const QColor grey = disabledBackgroundColor();
        const qreal alpha = grey.alphaF();
        // Plain alpha blending per channel: a white base (1.0) under dark grey (about 0.502) at
        // alpha 0.025 gives 0.975 + 0.013, about 0.988.
        base.setRgbF(base.redF() * (1 - alpha) + grey.redF() * alpha, base.greenF() * (1 - alpha) + grey.greenF() * alpha,
                     base.blueF() * (1 - alpha) + grey.blueF() * alpha);
        colours.setColor(QPalette::Base, base);
        colours.setColor(QPalette::AlternateBase, base);
    }
    setPalette(colours);
    // Items made in the same pass (a reload that follows) get the flag too.
    QTimer::singleShot(0, this, [view = QPointer(this)] {
        if (view)
            view->applyEnabledToItems();
    });
    viewport()->update();
}

void VTCollectionViewWithKeyEvents::applyEnabledToItems()
{
    if (!model())
        return;
    const int rows = model()->rowCount(rootIndex());
    // m_enabled is read when this runs, so after two quick switches both delayed passes apply the
    // latest value. Rows without an index widget are skipped.
    for (int row = 0; row < rows; ++row)
        if (QWidget* item = indexWidget(model()->index(row, modelColumn(), rootIndex())))
            item->setEnabled(m_enabled);
    viewport()->update();
}

QList<int> VTCollectionViewWithKeyEvents::selectionIndexes() const
{
    QList<int> indexes;
    // A row with several selected columns counts once, and indexes under another parent are left
    // out.
    if (const QItemSelectionModel* selection = selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            if (index.parent() == rootIndex() && !indexes.contains(index.row()))
                indexes << index.row();
    // The selection model promises no order; selectedRow() takes the first entry as the lowest.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

int VTCollectionViewWithKeyEvents::selectedRow() const
{
    const QList<int> indexes = selectionIndexes();
    return indexes.isEmpty() ? -1 : indexes.first();
}

void VTCollectionViewWithKeyEvents::setSelectionIndexes(const QList<int>& indexes)
{
    QItemSelectionModel* selection = selectionModel();
    if (selection && model()) {
        // select() calls selectionChanged() before it returns, so the flag must be up around it or
        // the delegate would hear the change twice.
        m_settingSelection = true;
        QItemSelection chosen;
        const int rows = model()->rowCount(rootIndex());
        QModelIndex last;
        for (int row : indexes) {
            // With 5 rows, {1, 7, 3} selects rows 1 and 3 and makes 3 the current one.
            if (row < 0 || row >= rows)
                continue;
            const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
            chosen.select(index, index);
            last = index;
        }
        // When no row qualified, `chosen` is empty and this clears the selection.
        selection->select(chosen, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the keyboard position without disturbing the selection just made.
        if (last.isValid())
            selection->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        m_settingSelection = false;
    }
    if (m_keyEventDelegate)
        m_keyEventDelegate->VTCollectionViewSelectionDidChange(this);
}

void VTCollectionViewWithKeyEvents::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!m_settingSelection && m_keyEventDelegate)
        m_keyEventDelegate->VTCollectionViewSelectionDidChange(this);
}

void VTCollectionViewWithKeyEvents::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!m_enabled) {
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
            event->accept();
            beep();
            return;
        }
        QListView::keyPressEvent(event);
        return;
    }
    // The second argument also guards the callbacks, which use the delegate without checking it.
    const bool handled = VTListKeyEvents::dispatch(
        event, selectedRow() >= 0 && m_keyEventDelegate, [this] { m_keyEventDelegate->collectionViewReturnKey(this); },
        [this] { m_keyEventDelegate->collectionViewDeleteKey(this); }, [this] { beep(); });
    if (!handled)
        QListView::keyPressEvent(event);
}

void VTCollectionViewWithKeyEvents::beep()
{
    QApplication::beep();
}
