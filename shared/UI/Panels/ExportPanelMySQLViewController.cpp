/*
 * Fills the base class's options area with three check boxes, all ticked at first. One local
 * helper makes them, so they share parent, starting state and layout, and the order of its calls
 * is their order on screen.
 */
#include "ExportPanelMySQLViewController.h"

#include <QCheckBox>
#include <QLayout>

ExportPanelMySQLViewController::ExportPanelMySQLViewController(QWidget* parent)
    : ExportImportViewController(parent)
{
    auto add = [this](const QString& title, const QString& name) {
        auto* box = new QCheckBox(title, optionsArea());
        box->setObjectName(name);
        box->setChecked(true);
        optionsArea()->layout()->addWidget(box);
        return box;
    };
    m_includeDropStatement = add(tr("Include DROP TABLE statements"), QStringLiteral("includeDropStatement"));
    m_includeCreateStatement = add(tr("Include CREATE TABLE statements"), QStringLiteral("includeCreateStatement"));
    m_includeInsertStatement = add(tr("Include INSERT statements"), QStringLiteral("includeInsertStatement"));
}
