/*
 * Builds the texts for a query run and shows them in a centred line. The static functions only
 * compose text and need no widget; the show functions pass their result to display(), which sets
 * icon and text together. The two must stay in step, because text() decides from the icon whether
 * to strip the leading spaces.
 */
#include "VTQueryStatusLine.h"

#include "VTAssert.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString plural(quint64 count)
{
    // Zero takes the plural too: "0 records", "1 record", "2 records".
    return count == 1 ? QString() : QStringLiteral("s");
}

const QIcon& warningIcon()
{
    // Loaded at the first call rather than at program start, since pixmaps need a running
    // QGuiApplication; later calls share the same icon.
    static const QIcon icon = VTResourceLoader::icon(QStringLiteral("QueryTabWarning"));
    return icon;
}

} // namespace

VTQueryStatusLine::VTQueryStatusLine(QWidget* parent)
    : QWidget(parent)
{
    VT_ASSERT(!warningIcon().isNull(), "Failed to load QueryTabWarning");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_icon = new QLabel(this);
    m_icon->setPixmap(warningIcon().pixmap(QSize(WarningIconSize, WarningIconSize)));
    m_icon->setFixedSize(WarningIconSize, WarningIconSize);
    m_icon->hide();
    m_text = new QLabel(this);
    // Keeps QLabel from guessing the format and rendering a text that looks like markup as rich
    // text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Equal stretches on both sides keep icon and text centred as one group.
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

QString VTQueryStatusLine::finishedText(quint64 statements, quint64 records, const QString& elapsed, bool error)
{
    // The count goes to %ld as a signed number, while plural() takes the unsigned original.
    const qint64 count = qint64(records);
    if (statements == 1) {
        return error ? vtFormat("Finished with error. %ld record%@. %@.", count, plural(records), elapsed)
                     : vtFormat("Finished with %ld record%@. %@.", count, plural(records), elapsed);
    }
    // One statement has returned above, so the plural ending fits what is left, zero included:
    // "Finished 0 queries with 0 records."
    const QString ies = QStringLiteral("ies");
    return error ? vtFormat("Finished %ld quer%@ with error. %ld record%@. %@.", qint64(statements), ies, count,
                            plural(records), elapsed)
                 : vtFormat("Finished %ld quer%@ with %ld record%@. %@.", qint64(statements), ies, count,
                            plural(records), elapsed);
}

QString VTQueryStatusLine::progressText(quint64 statements, quint64 currentStatement, quint64 records,
                                        const QString& elapsed)
{
    if (statements == 1)
        return vtFormat("%ld record%@. %@.", qint64(records), plural(records), elapsed);
    return vtFormat("Executing query %ld of %ld. %ld record%@. %@.", qint64(currentStatement), qint64(statements),
                    qint64(records), plural(records), elapsed);
}

QString VTQueryStatusLine::cancelledText(quint64 statements, quint64 currentStatement, quint64 records,
                                         const QString& elapsed)
{
    // With three statements and none begun, currentStatement is 0 and the short form avoids
    // "Cancelled at query 0 of 3".
    if (statements <= 1 || currentStatement == 0)
        return vtFormat("Cancelled. %ld record%@. %@.", qint64(records), plural(records), elapsed);
    return vtFormat("Cancelled at query %ld of %ld. %ld record%@. %@.", qint64(currentStatement), qint64(statements),
                    qint64(records), plural(records), elapsed);
}

void VTQueryStatusLine::showCancelled(quint64 statements, quint64 currentStatement, quint64 records,
                                      const QString& elapsed)
{
    display(cancelledText(statements, currentStatement, records, elapsed), false);
}

void VTQueryStatusLine::showFinished(quint64 statements, quint64 records, const QString& elapsed, bool error)
{
    display(finishedText(statements, records, elapsed, error), error);
}

void VTQueryStatusLine::showProgress(quint64 statements, quint64 currentStatement, quint64 records,
                                     const QString& elapsed)
{
    display(progressText(statements, currentStatement, records, elapsed), false);
}

void VTQueryStatusLine::clear()
{
    // An empty text without a warning also hides an icon left by a failed run.
    display(QString(), false);
}

void VTQueryStatusLine::display(const QString& text, bool warning)
{
    m_icon->setVisible(warning);
    // The icon and the text stand two spaces apart.
    m_text->setText(warning ? QStringLiteral("  ") + text : text);
}

QString VTQueryStatusLine::text() const
{
    // isVisibleTo(this) holds even while the line or its window is hidden. With isVisible(), a
    // hidden line would report no warning and return its text with the two spaces still in front.
    return m_icon->isVisibleTo(this) ? m_text->text().mid(2) : m_text->text();
}

bool VTQueryStatusLine::showsWarning() const
{
    return m_icon->isVisibleTo(this);
}
