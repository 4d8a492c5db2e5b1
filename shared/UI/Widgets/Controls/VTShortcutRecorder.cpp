/*
 * Translates between the stored dictionary and the key sequence editor. setObjectValue shows a
 * stored key, while recordingFinished splits a typed one into characters and modifier flags and
 * emits them. Recording leaves m_value as it was, so the owner must set the new value for the
 * getters to return it.
 */
#include "VTShortcutRecorder.h"

VTShortcutRecorder::VTShortcutRecorder(QWidget* parent)
    : QKeySequenceEdit(parent)
{
    connect(this, &QKeySequenceEdit::editingFinished, this, &VTShortcutRecorder::recordingFinished);
}

QString VTShortcutRecorder::charactersOfKey(Qt::Key key)
{
    return QKeySequence(QKeyCombination(key)).toString(QKeySequence::PortableText).toLower();
}

void VTShortcutRecorder::setObjectValue(const QVariantMap& value)
{
    m_value = value;
    const QString characters = value.value(CharactersKey).toString();
    const QKeySequence key(characters.toUpper(), QKeySequence::PortableText);
    // While this is set, recordingFinished returns at once, so showing a value is not taken for a
    // recording.
    m_showing = true;
    if (key.isEmpty()) {
        clear();
    } else {
        // The mask drops stored bits that are not modifiers, which would otherwise end up in the
        // key combination.
        const auto modifiers = Qt::KeyboardModifiers(int(modifierFlags()) & int(Qt::KeyboardModifierMask));
        setKeySequence(QKeySequence(QKeyCombination(modifiers, key[0].key())));
    }
    m_showing = false;
}

void VTShortcutRecorder::recordingFinished()
{
    if (m_showing || keySequence().isEmpty())
        return;
    // One key only: the first of what was typed.
    const QKeyCombination combination = keySequence()[0];
    emit shortcutRecorded(charactersOfKey(combination.key()), quint64(combination.keyboardModifiers().toInt()));
}
