/*
 * Holds a query text and hands it to the delegate through the base class's reporting when loading
 * begins; a text set later affects only subsequent loads.
 */
#pragma once

#include "VTQueryLoader.h"

// Reports a text fixed in advance, before beginLoadingQuery returns.
class StaticQueryLoader : public VTQueryLoader
{
public:
    explicit StaticQueryLoader(QString query = {}) : m_resultQuery(std::move(query)) {}

    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>& details) override;

    [[nodiscard]] const QString& resultQuery() const { return m_resultQuery; }
    void setResultQuery(const QString& query) { m_resultQuery = query; }

private:
    QString m_resultQuery;
};
