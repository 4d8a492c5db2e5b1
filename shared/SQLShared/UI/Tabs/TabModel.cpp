/*
 * Turns each change of a tab's state into one signal. The setters come from a single macro: each
 * stores the value first and then emits changed with the property's key, so a directly connected
 * slot that reads the model back already sees the new value.
 */
#include "TabModel.h"

#include "VTLogHelper.h"

TabModel::TabModel(QObject* parent)
    : QObject(parent)
{
}

TabModel::~TabModel()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Deallocating TabModel"));
}

// Nothing compares the new value with the old: setting the title "A" twice emits changed("title")
// twice. A directly connected slot must therefore not call the same setter unconditionally, or it
// recurses without end.
#define TAB_MODEL_SETTER(Setter, Type, member, key)                                                                    \
    void TabModel::Setter(Type value)                                                                                  \
    {                                                                                                                  \
        member = value;                                                                                                \
        emit changed(QStringLiteral(key));                                                                             \
    }

TAB_MODEL_SETTER(setIsProcessing, bool, m_isProcessing, "isProcessing")
TAB_MODEL_SETTER(setIcon, const QIcon&, m_icon, "icon")
TAB_MODEL_SETTER(setIconName, const QString&, m_iconName, "iconName")
TAB_MODEL_SETTER(setLargeImage, const QIcon&, m_largeImage, "largeImage")
TAB_MODEL_SETTER(setIsEdited, bool, m_isEdited, "isEdited")
TAB_MODEL_SETTER(setHasCloseButton, bool, m_hasCloseButton, "hasCloseButton")
TAB_MODEL_SETTER(setTitle, const QString&, m_title, "title")
TAB_MODEL_SETTER(setObjectCount, qint64, m_objectCount, "objectCount")
TAB_MODEL_SETTER(setObjectCountColor, const QColor&, m_objectCountColor, "objectCountColor")

#undef TAB_MODEL_SETTER
