/*
 * Places finished pages in the device by page number and leaves the shaping of each b-tree to an
 * SQLite2BTreeBuilder, one at a time. beginTree hands the builder two callbacks, one that draws
 * the next page number and one that writes a page, so all trees share one run of numbers. append
 * and endTree need a tree begun before them; finish builds page 1 itself.
 */
#include "SQLite2Writer.h"

#include "SQLite2Format.h"

#include <QtEndian>

#include <cstring>

namespace {

VTError writeError(const QString& message)
{
    return VTError(QStringLiteral("sqlite2"), 200, message);
}

} // namespace

SQLite2Writer::SQLite2Writer(QIODevice* device) : m_device(device) {}

bool SQLite2Writer::writePage(quint32 number, const QByteArray& bytes, VTError* error)
{
    // Pages count from 1, so page 3 starts at 2 * PageSize. A short write fails like a failed
    // seek.
    if (!m_device->seek(qint64(number - 1) * SQLite2Format::PageSize) || m_device->write(bytes) != bytes.size()) {
        VTError::assign(error, writeError(m_device->errorString()));
        return false;
    }
    return true;
}

void SQLite2Writer::beginTree(quint32 root)
{
    m_tree = std::make_unique<SQLite2BTreeBuilder>(
        [this] { return m_nextPage++; },
        [this](quint32 page, const QByteArray& bytes, VTError* error) { return writePage(page, bytes, error); }, root);
}

bool SQLite2Writer::append(QByteArrayView key, QByteArrayView data, VTError* error)
{
    Q_ASSERT(m_tree);
    return m_tree->append(key, data, error);
}

quint32 SQLite2Writer::endTree(VTError* error)
{
    Q_ASSERT(m_tree);
    const quint32 root = m_tree->finish(error);
    // The builder goes even when its finish fails, so append needs a new beginTree first.
    m_tree.reset();
    return root;
}

bool SQLite2Writer::finish(quint32 schemaVersion, VTError* error)
{
    // Fields not set below stay zero.
    QByteArray page(SQLite2Format::PageSize, '\0');
    char* bytes = page.data();
    const QByteArrayView magic = SQLite2Format::magicText();
    std::memcpy(bytes, magic.data(), size_t(magic.size()));
    qToLittleEndian<quint32>(SQLite2Format::ByteOrderMagic, bytes + SQLite2Format::ByteOrderOffset);
    qToLittleEndian<quint32>(schemaVersion, bytes + SQLite2Format::MetaOffset);
    qToLittleEndian<quint32>(SQLite2Format::SchemaFormat, bytes + SQLite2Format::MetaOffset + 4);
    return writePage(1, page, error);
}
