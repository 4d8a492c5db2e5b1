/*
 * Builds a search bar on demand and turns its clicks and keys into requests to a delegate. Arrow
 * buttons and the Return key end in onSearchForward or onSearchBackwards, which pass the field's
 * text to requestSearchForString; the Done button and Escape end in onDone. The field and buttons
 * exist only after view() has run, so the methods that may run earlier test their pointers first.
 */
#include "VTSearchTableViewController.h"

#include "VTSearchTableViewControllerDelegate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

VTSearchTableViewController::VTSearchTableViewController(QObject* parent)
    : QObject(parent)
{
}

VTSearchTableViewController::~VTSearchTableViewController()
{
    // A bar nobody placed has nobody else to delete it.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* VTSearchTableViewController::view()
{
    // The guarded pointer turns null when a parent deletes the bar, so the next call builds a new
    // one.
    if (m_view)
        return m_view;
    auto* bar = new QWidget();
    bar->setObjectName(QStringLiteral("searchTableView"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);

    m_searchField = new QLineEdit(bar);
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    // The filter sees the field's keys before the field does, which lets eventFilter swallow
    // Escape and Return.
    m_searchField->installEventFilter(this);
    layout->addWidget(m_searchField, 1);

    m_segments = new QButtonGroup(bar);
    m_segments->setExclusive(false);
    const struct
    {
        Segment segment;
        Qt::ArrowType arrow;
        const char* tip;
    } segments[] = {{BackwardSegment, Qt::LeftArrow, "Previous match"}, {ForwardSegment, Qt::RightArrow, "Next match"}};
    for (const auto& s : segments) {
        auto* button = new QToolButton(bar);
        button->setArrowType(s.arrow);
        button->setToolTip(tr(s.tip));
        button->setAutoRaise(true);
        // The segment value is the button's id, and idClicked hands that id to the slot as its
        // direction.
        m_segments->addButton(button, s.segment);
        layout->addWidget(button);
    }
    connect(m_segments, &QButtonGroup::idClicked, this, &VTSearchTableViewController::onForwardBackwardSegmentedControl);

    auto* done = new QPushButton(tr("Done"), bar);
    // In a dialog a push button is auto-default and could take Return as a click.
    done->setAutoDefault(false);
    m_doneButton = done;
    connect(done, &QPushButton::clicked, this, &VTSearchTableViewController::onDone);
    layout->addWidget(done);

    // The size hint counts only widgets already in the layout, so this must follow the last
    // addWidget.
    bar->setFixedHeight(bar->sizeHint().height());
    m_view = bar;
    return bar;
}

QAbstractButton* VTSearchTableViewController::segmentButton(int segment) const
{
    return m_segments ? m_segments->button(segment) : nullptr;
}

bool VTSearchTableViewController::isHidden() const
{
    if (!m_view || m_view->isHidden())
        return true;
    // A child of a hidden parent does not report itself hidden, so the direct parent is asked too.
    const QWidget* parent = m_view->parentWidget();
    return !parent || parent->isHidden();
}

void VTSearchTableViewController::activate()
{
    // Called for its effect: it makes the field used below.
    view();
    m_searchField->setFocus(Qt::OtherFocusReason);
    m_searchField->selectAll();
}

void VTSearchTableViewController::onSearchForward()
{
    // Without a field the text is empty, so the request just beeps.
    requestSearchForString(m_searchField ? m_searchField->text() : QString(), true);
}

void VTSearchTableViewController::onSearchBackwards()
{
    requestSearchForString(m_searchField ? m_searchField->text() : QString(), false);
}

void VTSearchTableViewController::onForwardBackwardSegmentedControl(int segment)
{
    if (segment == BackwardSegment)
        onSearchBackwards();
    else
        onSearchForward();
}

void VTSearchTableViewController::onDone()
{
    if (m_delegate)
        m_delegate->searchTableViewControllerFinished(this);
}

void VTSearchTableViewController::requestSearchForString(const QString& text, bool searchForwards)
{
    if (text.isEmpty()) {
        beep();
        return;
    }
    // With no delegate a non-empty text is dropped without a beep.
    if (!m_delegate)
        return;
    if (!m_delegate->searchForString(text, searchForwards))
        beep();
}

void VTSearchTableViewController::beep()
{
    QApplication::beep();
    emit beeped();
}

bool VTSearchTableViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_searchField || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        // Closing the bar is the whole answer: the field's own cancel (and a dialog's
        // reject further up) never sees the key.
        onDone();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key->modifiers() & Qt::ShiftModifier)
            onSearchBackwards();
        else
            onSearchForward();
        return true;
    default:
        // Ordinary typing goes on to the field.
        return QObject::eventFilter(watched, event);
    }
}
