#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QFontDialog;

// The process-wide font manager with its font panel: one non-modal font dialog. Each
// change the user makes in the panel is kept as the change itself (a new family, a new
// size, a new weight or slant), and `convertFont` applies just that change to any font
// the target hands it; choosing a family alone therefore keeps the size of the font
// being converted. Main thread only.
class VTFontManager : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static VTFontManager& sharedFontManager();

    // `changeFont` runs after each change in the panel while `target` lives; a null
    // target detaches the manager.
    void setTarget(QObject* target, Action changeFont);
    [[nodiscard]] QObject* target() const { return m_target.data(); }

    // `font` with the user's last change in the panel applied; unchanged before any.
    [[nodiscard]] QFont convertFont(const QFont& font) const;

    // Shows `font` in the panel without reporting a change.
    void setSelectedFont(const QFont& font);
    void orderFrontFontPanel();
    void closeFontPanel();
    [[nodiscard]] bool isFontPanelVisible() const;

    // The dialog itself, for the window system and for tests; created on first use.
    [[nodiscard]] QFontDialog* fontPanel();

private:
    VTFontManager() = default;
    void fontPicked(const QFont& font);
    void clearChange();

    QPointer<QFontDialog> m_panel;
    QPointer<QObject> m_target;
    Action m_changeFont;
    // The panel's font as it was before the user's next change.
    QFont m_previousFont;
    // The user's last change: only what differed from the font before it.
    std::optional<QString> m_changedFamily;
    std::optional<double> m_changedPointSize;
    std::optional<QFont::Weight> m_changedWeight;
    std::optional<bool> m_changedItalic;
    bool m_settingFont = false;
};
