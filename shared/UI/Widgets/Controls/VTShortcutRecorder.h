#pragma once

#include <QKeySequenceEdit>
#include <QVariantMap>

// Records one key with its modifiers, as the preferences take the Execute command's
// shortcut. Its value is a dictionary of four entries (the keys below): the modifier
// flags (Qt::KeyboardModifiers as a number), the key's characters in lower case and in
// upper case, and the key's code (absent when unknown). Setting the value shows it;
// recording a key tells shortcutRecorded, and the owner sets the value it makes of it.
class VTShortcutRecorder : public QKeySequenceEdit
{
    Q_OBJECT
public:
    static inline const QString ModifierFlagsKey = QStringLiteral("modifierFlags");
    static inline const QString CharactersKey = QStringLiteral("characters");
    static inline const QString CharactersIgnoringModifiersKey = QStringLiteral("charactersIgnoringModifiers");
    static inline const QString KeyCodeKey = QStringLiteral("keyCode");

    explicit VTShortcutRecorder(QWidget* parent = nullptr);

    [[nodiscard]] const QVariantMap& objectValue() const { return m_value; }
    void setObjectValue(const QVariantMap& value);
    [[nodiscard]] QString characters() const { return m_value.value(CharactersKey).toString(); }
    [[nodiscard]] quint64 modifierFlags() const { return m_value.value(ModifierFlagsKey).toULongLong(); }

    // The key of a recorded combination as the preferences store it: the key's name in
    // lower case ("e", ".", "f5").
    [[nodiscard]] static QString charactersOfKey(Qt::Key key);

signals:
    // A key was recorded: its characters (charactersOfKey) and its modifiers.
    void shortcutRecorded(const QString& characters, quint64 modifierFlags);

private:
    void recordingFinished();

    QVariantMap m_value;
    bool m_showing = false;
};
