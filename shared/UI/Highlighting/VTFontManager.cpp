/*
 * Turns picks in one shared font dialog into changes that a target applies to its own fonts.
 * fontPicked compares the picked font with m_previousFont, stores only the properties that differ
 * and runs the target's action. That action receives no font, so the target calls convertFont to
 * apply the stored change. setSelectedFont moves the base of the comparison and forgets the last
 * change.
 */
#include "VTFontManager.h"

#include "VTAssert.h"

#include <QFontDatabase>
#include <QFontDialog>

VTFontManager& VTFontManager::sharedFontManager()
{
    static VTFontManager* manager = new VTFontManager;
    return *manager;
}

QFontDialog* VTFontManager::fontPanel()
{
    VT_ASSERT_MAIN_THREAD();
    // The QPointer turns null if the dialog is destroyed, and the next call then builds and
    // connects a new one.
    if (!m_panel) {
        m_panel = new QFontDialog;
        m_panel->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        m_panel->setWindowTitle(tr("Fonts"));
        // Gives the first pick a base to compare with even when setSelectedFont was never called.
        m_previousFont = m_panel->currentFont();
        connect(m_panel, &QFontDialog::currentFontChanged, this, &VTFontManager::fontPicked);
    }
    return m_panel;
}

void VTFontManager::setTarget(QObject* target, Action changeFont)
{
    if (!target || !changeFont) {
        target = nullptr;
        changeFont = nullptr;
    }
    m_target = target;
    m_changeFont = std::move(changeFont);
}

QFont VTFontManager::convertFont(const QFont& font) const
{
    QFont converted = font;
    if (m_changedFamily)
        converted.setFamily(*m_changedFamily);
    if (m_changedPointSize)
        converted.setPointSizeF(*m_changedPointSize);
    if (m_changedWeight)
        converted.setWeight(*m_changedWeight);
    if (m_changedItalic)
        converted.setItalic(*m_changedItalic);
    return converted;
}

void VTFontManager::setSelectedFont(const QFont& font)
{
    QFontDialog* panel = fontPanel();
    // The panel finds a font's style by its style name, and without one falls back to
    // the family's first style (an oblique one, often): name the plain style it means.
    QFont shown = font;
    if (shown.styleName().isEmpty()) {
        const QString family = shown.family();
        for (const QString& style : QFontDatabase::styles(family)) {
            // The size 10 only serves to build the candidate; slant and weight alone decide the
            // match.
            const QFont candidate = QFontDatabase::font(family, style, 10);
            if (candidate.style() == shown.style() && candidate.weight() == shown.weight()) {
                shown.setStyleName(style);
                break;
            }
        }
    }
    // setCurrentFont can emit currentFontChanged, and the flag makes fontPicked ignore it.
    m_settingFont = true;
    panel->setCurrentFont(shown);
    m_settingFont = false;
    // What the panel shows now is the base of the next change.
    m_previousFont = panel->currentFont();
    clearChange();
}

void VTFontManager::clearChange()
{
    m_changedFamily.reset();
    m_changedPointSize.reset();
    m_changedWeight.reset();
    m_changedItalic.reset();
}

void VTFontManager::orderFrontFontPanel()
{
    QFontDialog* panel = fontPanel();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void VTFontManager::closeFontPanel()
{
    if (m_panel)
        m_panel->hide();
}

bool VTFontManager::isFontPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void VTFontManager::fontPicked(const QFont& font)
{
    if (m_settingFont)
        return;
    // Changes do not add up over several picks. Going from 12 to 14 points stores the size alone,
    // so convertFont turns a bold 10 point font into a bold 14 point one of the same family.
    clearChange();
    if (font.family() != m_previousFont.family())
        m_changedFamily = font.family();
    // A font sized in pixels reports -1 points, which must not be stored as a size.
    if (font.pointSizeF() > 0 && font.pointSizeF() != m_previousFont.pointSizeF())
        m_changedPointSize = font.pointSizeF();
    if (font.weight() != m_previousFont.weight())
        m_changedWeight = font.weight();
    if (font.italic() != m_previousFont.italic())
        m_changedItalic = font.italic();
    m_previousFont = font;
    if (m_target && m_changeFont) {
        // The target may detach the manager while it reacts: run a copy.
        const Action changeFont = m_changeFont;
        changeFont();
    }
}
