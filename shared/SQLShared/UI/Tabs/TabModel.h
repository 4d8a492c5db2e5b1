/*
 * Holds the display state of one tab as plain values with a getter and a setter each. Every setter
 * ends in the one changed signal, which carries the property's key but not its value, so a
 * receiver reads the value back through the getter.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>

// What the tab bar draws for one workspace tab. Changes are announced so the bar can
// redraw the tab.
class TabModel : public QObject
{
    Q_OBJECT
public:
    // A model held by std::shared_ptr, as TabViewController holds it, must get no parent, since
    // the parent would delete it as well.
    explicit TabModel(QObject* parent = nullptr);
    ~TabModel() override;

    [[nodiscard]] bool isProcessing() const { return m_isProcessing; }
    void setIsProcessing(bool processing);
    // The getters that return references show the member itself: a later setter call changes what
    // the caller sees, so copy a value that must stay.
    [[nodiscard]] const QIcon& icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    [[nodiscard]] const QString& iconName() const { return m_iconName; }
    void setIconName(const QString& name);
    [[nodiscard]] const QIcon& largeImage() const { return m_largeImage; }
    void setLargeImage(const QIcon& image);
    [[nodiscard]] bool isEdited() const { return m_isEdited; }
    void setIsEdited(bool edited);
    [[nodiscard]] bool hasCloseButton() const { return m_hasCloseButton; }
    void setHasCloseButton(bool hasCloseButton);
    [[nodiscard]] const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] qint64 objectCount() const { return m_objectCount; }
    void setObjectCount(qint64 count);
    [[nodiscard]] const QColor& objectCountColor() const { return m_objectCountColor; }
    void setObjectCountColor(const QColor& colour);

signals:
    // `key` names the property: "title", "icon", "iconName", "largeImage", "isProcessing",
    // "isEdited", "hasCloseButton", "objectCount", "objectCountColor".
    void changed(const QString& key);

private:
    bool m_isProcessing = false;
    QIcon m_icon;
    QString m_iconName;
    QIcon m_largeImage;
    bool m_isEdited = false;
    bool m_hasCloseButton = true;
    // No signal announces the defaults; a view reads them when it takes up the model.
    QString m_title = QStringLiteral("Untitled");
    qint64 m_objectCount = 0;
    // Default-constructed, hence invalid until a colour is set; isValid() tells the two apart.
    QColor m_objectCountColor;
};
