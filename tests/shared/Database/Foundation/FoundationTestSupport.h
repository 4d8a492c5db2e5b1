#pragma once

#include "DatabaseConnectionDetails.h"
#include "FakeNetBiosLookup.h"
#include "VTDatabaseClient.h"
#include "VTException.h"

#include <gtest/gtest.h>

// Connection details of a pretend engine: only what every engine must supply.
class MinimalDetails : public DatabaseConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<MinimalDetails>(*this); }
    QString description() const override { return QStringLiteral("Minimal host: ") + host(); }
};

// As above, with a default port of 5432 and word lists.
class PortDetails : public MinimalDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<PortDetails>(*this); }
    quint64 defaultPort() const override { return 5432; }
};

// Expects `call` to raise "You must override <operation> in a subclass".
template<typename F>
void expectMustOverride(F&& call, const QString& operation)
{
    try {
        call();
        ADD_FAILURE() << "no exception for " << operation.toStdString();
    } catch (const VTException& e) {
        EXPECT_EQ(e.name(), VTException::InternalInconsistency);
        EXPECT_EQ(e.reason(), QStringLiteral("You must override %1 in a subclass").arg(operation));
    }
}
