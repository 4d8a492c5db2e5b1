#pragma once

#include "AutocompleteHelper.h"
#include "DatabaseConnectionDetails.h"
#include "SQLMetadataTokenizerOptions.h"
#include "VTQuerySplitter.h"

#include <QString>

// Connection details of a pretend server engine: a description to key the history by,
// a few words and an empty name source for the highlighter and the completion, and the
// plain statement splitter.
class EditorServicesDetails : public DatabaseConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override
    {
        return std::make_shared<EditorServicesDetails>(*this);
    }
    QString description() const override { return QStringLiteral("Editor services: ") + host(); }
    std::shared_ptr<SQLMetadataTokenizerOptions> createPreParserOptions() const override
    {
        return std::make_shared<SQLMetadataTokenizerOptions>();
    }
    AutocompleteHelper* sharedAutocompleteHelper() const override
    {
        static AutocompleteHelper names;
        return &names;
    }
    QStringList sqlKeywords() const override
    {
        return {QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("UPDATE"),
                QStringLiteral("SET")};
    }
    QStringList sqlFunctions() const override { return {QStringLiteral("count"), QStringLiteral("max")}; }
    QStringList functionsAndKeywords() const override { return sqlFunctions() + sqlKeywords(); }
    std::shared_ptr<VTQuerySplitter> createQuerySplitter() const override
    {
        return std::make_shared<VTQuerySplitter>(createPreParserOptions());
    }
};
