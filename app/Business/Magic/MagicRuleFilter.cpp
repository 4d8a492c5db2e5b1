#include "MagicRuleFilter.h"

#include "MagicBuiltinChecks.h"
#include "MagicLibrary.h"
#include "MagicRegexReader.h"

#include <QFile>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// The compiled database as libmagic 5.44 writes it: a header entry, then the entries of
// its two sets (the rules, and the named sub-tests they use), each entry a fixed-size
// record in the writer's byte order.
constexpr std::uint32_t DatabaseMagic = 0xF11E041C;
constexpr std::uint32_t DatabaseVersion = 18;
constexpr size_t EntrySize = 376;
constexpr size_t ValueSize = 128;
// The libmagic release whose rule semantics the filter follows.
constexpr int FollowedLibmagicVersion = 544;

// Fields of an entry.
constexpr size_t AtLevel = 0;     // uint16
constexpr size_t AtFlag = 2;      // uint8
constexpr size_t AtRelation = 4;  // uint8
constexpr size_t AtValueLength = 5;
constexpr size_t AtType = 6;
constexpr size_t AtPointerType = 7;
constexpr size_t AtPointerOp = 8;
constexpr size_t AtMaskOp = 9;
constexpr size_t AtOffset = 12;   // int32
constexpr size_t AtPointerOperand = 16; // int32
constexpr size_t AtMask = 24;     // uint64, or range (uint32) and string flags (uint32)
constexpr size_t AtValue = 32;    // 128 bytes
constexpr size_t AtDescription = 160; // 64 bytes
constexpr size_t AtMimeType = 224; // 80 bytes

// Entry flags.
constexpr std::uint8_t Indirect = 0x01;
constexpr std::uint8_t OffsetAdded = 0x02;
constexpr std::uint8_t IndirectOffsetAdded = 0x04;
constexpr std::uint8_t UnsignedValue = 0x08;
constexpr std::uint8_t BinaryTest = 0x20;
constexpr std::uint8_t TextTest = 0x40;
constexpr std::uint8_t OffsetFromEnd = 0x80;

// Value types.
enum : std::uint8_t {
    TypeByte = 1, TypeShort = 2, TypeLong = 4, TypeString = 5, TypeDate = 6, TypeBeShort = 7, TypeBeLong = 8,
    TypeBeDate = 9, TypeLeShort = 10, TypeLeLong = 11, TypeLeDate = 12, TypePString = 13, TypeLDate = 14,
    TypeBeLDate = 15, TypeLeLDate = 16, TypeRegex = 17, TypeBeString16 = 18, TypeLeString16 = 19, TypeSearch = 20, TypeMeDate = 21, TypeMeLDate = 22,
    TypeMeLong = 23, TypeQuad = 24, TypeLeQuad = 25, TypeBeQuad = 26, TypeFloat = 33, TypeBeFloat = 34,
    TypeLeFloat = 35, TypeDouble = 36, TypeBeDouble = 37, TypeLeDouble = 38, TypeIndirect = 41, TypeName = 45, TypeUse = 46,
    TypeDefault = 3, TypeClear = 47, TypeOffset = 50,
    TypeGuid = 49,
};

// String flags.
constexpr std::uint32_t CompactWhitespace = 1u << 0;
constexpr std::uint32_t OptionalWhitespace = 1u << 1;
constexpr std::uint32_t IgnoreLowercase = 1u << 2;
constexpr std::uint32_t IgnoreUppercase = 1u << 3;

// Operators of an offset read from the data (the low bits: those followed here), and its
// flags: read as a signed number, inverted, the operand read from the data too.
constexpr std::uint8_t PointerAdd = 3;
constexpr std::uint8_t PointerSubtract = 4;
constexpr std::uint8_t PointerMultiply = 5;
constexpr std::uint8_t PointerDivide = 6;
constexpr std::uint8_t PointerSigned = 0x20;
constexpr std::uint8_t PointerInverted = 0x40;
constexpr std::uint8_t PointerIndirect = 0x80;

// Mask operators, and the flag that inverts the value after them.
constexpr std::uint8_t MaskOperators = 0x07;
constexpr std::uint8_t MaskAnd = 0;
constexpr std::uint8_t MaskModulo = 7;
constexpr std::uint8_t MaskInverted = 0x40;

template<typename T>
T readAt(const char* entry, size_t at)
{
    T value;
    std::memcpy(&value, entry + at, sizeof value);
    return value;
}

bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAsciiLower(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

bool isAsciiUpper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

// Never destroyed: a filter may still be in the making on another thread while the
// process ends.
std::mutex& filtersMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

} // namespace

MagicRuleFilter::MagicRuleFilter(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (!load(bytes)) {
        m_rules.clear();
        m_binaryTrees.clear();
        m_textTrees.clear();
        m_keyOffsets.clear();
        m_keyedTrees.clear();
        m_otherTrees.clear();
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 is not a compiled database this filter reads").arg(path);
        return;
    }
    m_usable = true;
}

QString MagicRuleFilter::compiledDatabaseFor(const QString& magicPath)
{
    // libmagic loads each file of the list in turn: "<file>.mgc" (or the file itself when
    // it ends so) when that is there, unless an older "<file>.mime.mgc" is, which it takes
    // in MIME mode with other flags; otherwise the file as magic source text. Source text
    // holding nothing but comments adds no rule; any other would be rules unseen here.
    QString compiled;
    for (const QString& file : magicPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (file.contains(QLatin1String(".mime")))
            return {};
        QString base = file;
        if (base.endsWith(QLatin1String(".mgc")))
            base.chop(4);
        if (QFileInfo::exists(base + QLatin1String(".mime.mgc")))
            return {};
        if (QFileInfo(base + QLatin1String(".mgc")).isFile()) {
            if (!compiled.isEmpty())
                return {};
            compiled = base + QLatin1String(".mgc");
            continue;
        }
        QFile source(file);
        if (!QFileInfo(file).isFile() || !source.open(QIODevice::ReadOnly))
            return {};
        while (!source.atEnd()) {
            const QByteArray line = source.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                return {};
        }
    }
    return compiled;
}

QString MagicRuleFilter::defaultSearchPath()
{
    const MagicLibrary& magic = MagicLibrary::shared();
    if (!magic.loaded())
        return {};
    const char* searchPath = magic.getpath(nullptr, 0);
    return searchPath ? QString::fromLocal8Bit(searchPath) : QString();
}

std::shared_ptr<const MagicRuleFilter> MagicRuleFilter::forDefaultDatabase()
{
    if (!MagicLibrary::shared().loaded())
        return {};
    return forSearchPath(defaultSearchPath());
}

std::shared_ptr<const MagicRuleFilter> MagicRuleFilter::forSearchPath(const QString& magicPath)
{
    const MagicLibrary& magic = MagicLibrary::shared();
    if (!magic.loaded())
        return {};
    const int version = magic.version();
    std::lock_guard<std::mutex> lock(filtersMutex());
    // One filter (or none) per database, made the first time it is asked for.
    using Filters = std::map<std::pair<int, QString>, std::shared_ptr<const MagicRuleFilter>>;
    static Filters& filters = *new Filters;
    const auto key = std::make_pair(version, magicPath);
    if (const auto known = filters.find(key); known != filters.end())
        return known->second;
    QString whyNot;
    std::shared_ptr<const MagicRuleFilter> filter = forDatabase(version, magicPath, &whyNot);
    if (!filter) {
        // Every blob then costs libmagic's full pass: the log says why a copy of many blobs
        // takes longer.
        spdlog::info("Blob descriptions take libmagic's full pass: {}.", whyNot.toStdString());
    }
    filters.emplace(key, filter);
    return filter;
}

std::shared_ptr<const MagicRuleFilter> MagicRuleFilter::forDatabase(int libmagicVersion, const QString& magicPath,
                                                                    QString* whyNot)
{
    if (libmagicVersion != FollowedLibmagicVersion) {
        *whyNot = QStringLiteral("the rule filter reads the rules of libmagic %1.%2, and this is libmagic %3.%4")
                      .arg(FollowedLibmagicVersion / 100)
                      .arg(FollowedLibmagicVersion % 100, 2, 10, QLatin1Char('0'))
                      .arg(libmagicVersion / 100)
                      .arg(libmagicVersion % 100, 2, 10, QLatin1Char('0'));
        return {};
    }
    const QString path = compiledDatabaseFor(magicPath);
    if (path.isEmpty()) {
        *whyNot = QStringLiteral("the rule filter reads one compiled database, and libmagic reads %1")
                      .arg(magicPath.isEmpty() ? QStringLiteral("no database it names") : magicPath);
        return {};
    }
    auto filter = std::make_shared<const MagicRuleFilter>(path);
    if (!filter->isUsable()) {
        *whyNot = filter->errorText();
        return {};
    }
    whyNot->clear();
    return filter;
}

bool MagicRuleFilter::load(const QByteArray& bytes)
{
    static_assert(std::endian::native == std::endian::little, "the database is read in this machine's byte order");
    if (size_t(bytes.size()) < EntrySize)
        return false;
    const char* header = bytes.constData();
    if (readAt<std::uint32_t>(header, 0) != DatabaseMagic || readAt<std::uint32_t>(header, 4) != DatabaseVersion)
        return false;
    const std::uint64_t ruleCount = readAt<std::uint32_t>(header, 8);
    const std::uint64_t namedCount = readAt<std::uint32_t>(header, 12);
    if ((1 + ruleCount + namedCount) * EntrySize != std::uint64_t(bytes.size()) || ruleCount == 0)
        return false;

    // For text, a rule that ignores case also takes a byte the locale pairs with an ASCII
    // letter; only where the locale pairs ASCII letters with ASCII letters alone is the
    // ASCII view of the text enough to rule such a rule out.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    const bool asciiCase = MB_CUR_MAX > 1 || !ctype || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0;

    // The named sub-tests: the entries of each name's first block.
    std::map<std::string, std::vector<std::uint64_t>> namedBlocks; // name -> its entries
    {
        std::vector<std::uint64_t>* block = nullptr;
        for (std::uint64_t index = ruleCount; index < ruleCount + namedCount; ++index) {
            const char* entry = header + (index + 1) * EntrySize;
            if (readAt<std::uint16_t>(entry, AtLevel) == 0) {
                block = nullptr;
                if (readAt<std::uint8_t>(entry, AtType) == TypeName) {
                    const char* name = entry + AtValue;
                    // libmagic uses the first block of a name.
                    const auto [known, added] = namedBlocks.try_emplace(std::string(name, strnlen(name, ValueSize)));
                    block = added ? &known->second : nullptr;
                }
            }
            if (block)
                block->push_back(index);
        }
    }
    auto usedName = [](const char* entry) {
        const char* name = entry + AtValue;
        std::string used(name, strnlen(name, ValueSize));
        if (!used.empty() && used.front() == '^')
            used.erase(0, 1);
        return used;
    };
    // Whether a named sub-test holds an entry that `counts`, itself or through a sub-test
    // it uses; the answers are kept in `known`. A sub-test that is not followed may.
    using EntryTest = bool (*)(const char* entry);
    std::function<bool(std::map<std::string, bool>&, EntryTest, const std::string&, int)> blockHolds =
        [&](std::map<std::string, bool>& known, EntryTest counts, const std::string& name, int depth) -> bool {
        if (const auto seen = known.find(name); seen != known.end())
            return seen->second;
        const auto block = namedBlocks.find(name);
        if (block == namedBlocks.end() || depth > 40)
            return true;
        known[name] = true; // while it is being looked at (a sub-test using itself)
        bool holds = false;
        for (const std::uint64_t index : block->second) {
            const char* entry = header + (index + 1) * EntrySize;
            if (counts(entry)
                || (readAt<std::uint8_t>(entry, AtType) == TypeUse
                    && blockHolds(known, counts, usedName(entry), depth + 1))) {
                holds = true;
                break;
            }
        }
        known[name] = holds;
        return holds;
    };
    // Which named sub-tests can name the data: those with an entry that carries a MIME
    // type, tries an indirect test, or uses a sub-test that can.
    std::map<std::string, bool> namingBlocks;
    const auto blockNames = [&](const std::string& name, int depth) {
        return blockHolds(namingBlocks,
                          [](const char* entry) {
                              return entry[AtMimeType] != '\0' || readAt<std::uint8_t>(entry, AtType) == TypeIndirect;
                          },
                          name, depth);
    };
    // Which may run every rule again: those with an indirect test, or using a sub-test that may.
    std::map<std::string, bool> rerunningBlocks;
    const auto blockReruns = [&](const std::string& name, int depth) {
        return blockHolds(rerunningBlocks,
                          [](const char* entry) { return readAt<std::uint8_t>(entry, AtType) == TypeIndirect; },
                          name, depth);
    };
    // Which can count as matched: libmagic takes a sub-test as matched, and goes on to the
    // entries under the entry that used it, only when an entry of it with a description
    // (or a MIME type, or an indirect test that named something) matched, or when its name
    // entry has a description.
    std::map<std::string, bool> findingBlocks;
    const auto blockFinds = [&](const std::string& name, int depth) {
        return blockHolds(findingBlocks,
                          [](const char* entry) {
                              return entry[AtDescription] != '\0' || entry[AtMimeType] != '\0'
                                  || readAt<std::uint8_t>(entry, AtType) == TypeIndirect;
                          },
                          name, depth);
    };

    // The named sub-tests, for the entries that use one at a known offset.
    std::map<std::string, std::int32_t> blockIndex;
    for (const auto& [name, entries] : namedBlocks) {
        blockIndex[name] = std::int32_t(m_blocks.size());
        const char* nameEntry = header + (entries.front() + 1) * EntrySize;
        m_blocks.push_back({std::uint32_t(entries.front()), std::uint32_t(entries.back() + 1),
                            nameEntry[AtDescription] != '\0', {}, false, 0, {}});
    }

    m_rules.resize(ruleCount + namedCount);
    for (std::uint64_t index = 0; index < ruleCount + namedCount; ++index) {
        const char* entry = header + (index + 1) * EntrySize;
        Rule& rule = m_rules[index];
        rule.level = readAt<std::uint16_t>(entry, AtLevel);
        const std::uint8_t flag = readAt<std::uint8_t>(entry, AtFlag);
        const std::uint8_t relation = readAt<std::uint8_t>(entry, AtRelation);
        const std::uint8_t valueLength = readAt<std::uint8_t>(entry, AtValueLength);
        const std::uint8_t type = readAt<std::uint8_t>(entry, AtType);
        const std::uint8_t maskOp = readAt<std::uint8_t>(entry, AtMaskOp);
        const std::int32_t offset = readAt<std::int32_t>(entry, AtOffset);
        const std::uint64_t mask = readAt<std::uint64_t>(entry, AtMask);
        const std::uint32_t stringFlags = readAt<std::uint32_t>(entry, AtMask + 4);
        const std::uint64_t value = readAt<std::uint64_t>(entry, AtValue);
        const unsigned char* text = reinterpret_cast<const unsigned char*>(entry + AtValue);
        if ((index == 0 || index == ruleCount) && rule.level != 0)
            return false;
        if (valueLength > ValueSize)
            return false;
        rule.names = entry[AtMimeType] != '\0' || type == TypeIndirect
                     || (type == TypeUse && blockNames(usedName(entry), 0));
        rule.reruns = type == TypeIndirect || (type == TypeUse && blockReruns(usedName(entry), 0));
        rule.uses = type == TypeUse;
        rule.swaps = rule.uses && entry[AtValue] == '^';
        rule.finds = rule.uses ? blockFinds(usedName(entry), 0)
                               : entry[AtDescription] != '\0' || entry[AtMimeType] != '\0' || type == TypeIndirect;
        // Where an entry reads: at its offset (placed), at its offset from where the entry it
        // hangs from ended (relative), or where data it reads says (then a string it compares
        // must still lie inside the data: libmagic checks that last).
        const bool placed = (flag & (Indirect | OffsetAdded | IndirectOffsetAdded)) == 0;
        rule.placed = placed;
        rule.relative = (flag & OffsetAdded) != 0 && (flag & (Indirect | IndirectOffsetAdded)) == 0;
        rule.delta = (flag & OffsetFromEnd) ? -std::int64_t(offset) : std::int64_t(offset);
        rule.negated = relation == '!';
        // An offset read from the data, "(at.type op operand)", that the filter follows: one
        // number read at a known offset, an operator and a constant.
        if ((flag & (Indirect | OffsetAdded | IndirectOffsetAdded | OffsetFromEnd)) == Indirect && offset >= 0) {
            const std::uint8_t pointerOp = readAt<std::uint8_t>(entry, AtPointerOp);
            Pointer& pointer = rule.pointer;
            switch (readAt<std::uint8_t>(entry, AtPointerType)) {
            case TypeByte: pointer.width = 1; break;
            case TypeShort: case TypeLeShort: pointer.width = 2; break;
            case TypeBeShort: pointer.width = 2; pointer.bigEndian = true; break;
            case TypeLong: case TypeLeLong: pointer.width = 4; break;
            case TypeBeLong: pointer.width = 4; pointer.bigEndian = true; break;
            default: break;
            }
            if (pointerOp & (PointerInverted | PointerIndirect | ~(MaskOperators | PointerSigned | PointerInverted | PointerIndirect)))
                pointer.width = 0;
            pointer.at = std::uint32_t(offset);
            pointer.isSigned = (pointerOp & PointerSigned) != 0;
            pointer.op = pointerOp & MaskOperators;
            pointer.operand = readAt<std::int32_t>(entry, AtPointerOperand);
        }
        const bool positioned = placed || rule.relative || rule.pointer.width > 0;
        // How far past where it reads the entry ends when it matches (for entries relative
        // to it), as libmagic counts it.
        switch (type) {
        case TypeByte: rule.length = 1; break;
        case TypeShort: case TypeLeShort: case TypeBeShort: rule.length = 2; break;
        case TypeLong: case TypeLeLong: case TypeBeLong: case TypeMeLong: case TypeDate: case TypeBeDate:
        case TypeLeDate: case TypeMeDate: case TypeLDate: case TypeBeLDate: case TypeLeLDate: case TypeMeLDate:
        case TypeFloat: case TypeBeFloat: case TypeLeFloat:
            rule.length = 4;
            break;
        case TypeQuad: case TypeLeQuad: case TypeBeQuad: case TypeDouble: case TypeBeDouble: case TypeLeDouble:
            rule.length = 8;
            break;
        case TypeGuid: rule.length = 16; break;
        case TypeString: case TypePString: case TypeBeString16: case TypeLeString16:
            rule.length = relation == '=' || relation == '!' ? valueLength : -1;
            break;
        case TypeIndirect: case TypeUse: case TypeDefault: case TypeClear: case TypeOffset: rule.length = 0; break;
        default: break;
        }
        // A sub-test used at a known offset.
        if (type == TypeUse && positioned && (rule.relative || ((flag & OffsetFromEnd) == 0 && offset >= 0))) {
            const auto used = blockIndex.find(usedName(entry));
            if (used != blockIndex.end())
                rule.block = used->second;
        }

        if (!positioned && (flag & OffsetFromEnd) == 0 && type != TypeString && type != TypeSearch && type != TypeRegex)
            continue; // Always, for both
        // An offset from the end needs the size of a file: for a buffer libmagic has none,
        // and the entry never matches (nor does anything under it), unless it counts from
        // where the entry before it ended.
        if ((flag & OffsetFromEnd) && (flag & (OffsetAdded | IndirectOffsetAdded)) == 0) {
            rule.binary.test = Test::Never;
            rule.text.test = Test::Never;
            continue;
        }
        if (relation == '!' || (!rule.relative && (flag & OffsetFromEnd)) || (placed && offset < 0))
            continue; // Always, for both

        const std::uint32_t at = placed ? std::uint32_t(offset) : 0; // relative, pointed: added when read
        // The bytes libmagic insists on having from the offset, per type (none for the
        // 64-bit integers, which it reads padded with zeros past the end).
        int numericSize = 0;
        bool bigEndian = false;
        bool paddedRead = false;
        switch (type) {
        case TypeByte: numericSize = 1; break;
        case TypeShort: case TypeLeShort: numericSize = 2; break;
        case TypeBeShort: numericSize = 2; bigEndian = true; break;
        case TypeLong: case TypeLeLong: numericSize = 4; break;
        case TypeBeLong: numericSize = 4; bigEndian = true; break;
        case TypeQuad: case TypeLeQuad: numericSize = 8; paddedRead = true; break;
        case TypeBeQuad: numericSize = 8; bigEndian = true; paddedRead = true; break;
        default: break;
        }

        Check& binary = rule.binary;
        binary.offset = at;
        if (numericSize > 0) {
            binary.size = paddedRead ? 0 : std::uint32_t(numericSize);
            binary.test = paddedRead ? Test::Always : Test::InBounds;
            const std::uint64_t low = numericSize == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * numericSize)) - 1;
            const std::uint8_t op = maskOp & MaskOperators;
            if ((maskOp & ~(MaskOperators | MaskInverted)) != 0 || (mask != 0 && op != MaskAnd && op != MaskModulo)
                || (op == MaskModulo && (mask & low) == 0))
                continue; // an operator not followed here
            if (relation != '=' && relation != '<' && relation != '>' && relation != '&' && relation != '^'
                && relation != 'x')
                continue;
            Number& number = binary.number;
            number.width = std::uint8_t(numericSize);
            number.bigEndian = bigEndian;
            number.padded = paddedRead;
            number.isSigned = (flag & UnsignedValue) == 0;
            number.ordered = numericSize > 1;
            number.invert = (maskOp & MaskInverted) != 0;
            number.op = op;
            number.operand = mask;
            number.relation = relation;
            number.value = value;
            binary.test = Test::Number;
            // A byte the comparison wants for certain, for the index.
            if (relation == '=' && !number.invert && (mask == 0 || op == MaskAnd)) {
                const std::uint64_t care = mask != 0 ? (mask & low) : low;
                const std::uint64_t want = value & low;
                if ((want & ~care) != 0) {
                    binary.test = Test::Never;
                    continue;
                }
                for (int i = 0; i < numericSize; ++i) {
                    const int shift = 8 * (bigEndian ? numericSize - 1 - i : i);
                    PatternByte byte;
                    byte.care = std::uint8_t(care >> shift);
                    byte.want = std::uint8_t(want >> shift);
                    byte.alt = byte.want;
                    binary.pattern.push_back(byte);
                }
            }
            continue;
        }

        switch (type) {
        case TypeDate: case TypeBeDate: case TypeLeDate: case TypeMeDate: case TypeLDate: case TypeBeLDate:
        case TypeLeLDate: case TypeMeLDate: case TypeMeLong: case TypeFloat: case TypeBeFloat: case TypeLeFloat:
            binary.test = Test::InBounds;
            binary.size = 4;
            continue;
        case TypeDouble: case TypeBeDouble: case TypeLeDouble:
            binary.test = Test::InBounds;
            binary.size = 8;
            continue;
        case TypeGuid:
            // The 16 bytes compared as they lie in memory, with the value as stored.
            binary.test = Test::InBounds;
            binary.size = 16;
            if (relation == '=') {
                binary.test = Test::Bytes;
                for (size_t i = 0; i < 16; ++i) {
                    PatternByte byte;
                    byte.want = text[i];
                    byte.alt = text[i];
                    binary.pattern.push_back(byte);
                }
            }
            continue;
        case TypePString:
            binary.test = Test::InBounds;
            binary.size = valueLength;
            continue;
        case TypeBeString16:
        case TypeLeString16:
            // Every second byte of the data, read up to its end (a NUL that has a character
            // beside it read as a space); beyond that libmagic compares what an earlier test
            // left in its value buffer.
            if (relation != '=' || stringFlags != 0 || rule.relative || rule.pointer.width > 0)
                continue;
            binary.test = Test::Strided;
            binary.offset = at + (type == TypeBeString16 ? 1 : 0);
            binary.size = at; // where the string starts: past the data it reads as zeros
            for (size_t i = 0; i < valueLength; ++i) {
                PatternByte byte;
                byte.want = text[i];
                byte.alt = text[i] == ' ' ? 0 : text[i];
                byte.care = text[i] == 0 ? 0 : 0xff;
                binary.pattern.push_back(byte);
            }
            continue;
        case TypeString:
        case TypeSearch:
        case TypeRegex:
            break;
        default:
            continue; // Always
        }

        if (type == TypeRegex) {
            binary.test = Test::InBounds;
            binary.size = 0;
            const void* end = std::memchr(text, '\0', ValueSize);
            if (relation != '=' || !end)
                continue;
            const std::string expression(reinterpret_cast<const char*>(text),
                                         static_cast<const unsigned char*>(end) - text);
            // A match takes at least so many bytes from where the entry reads.
            binary.size = std::uint32_t(std::min<size_t>(MagicRegexReader::shortestMatch(expression), 0xffffffffu));
            // libmagic compiles its expressions in the C locale: case is ASCII case.
            const bool ignoreCase = (stringFlags & (IgnoreLowercase | IgnoreUppercase)) != 0;
            auto patternOf = [&](const std::string& literal) {
                Pattern pattern;
                for (const char c : literal) {
                    PatternByte byte;
                    byte.want = std::uint8_t(c);
                    byte.alt = byte.want;
                    if (ignoreCase && isAsciiLower(byte.want))
                        byte.alt = std::uint8_t(byte.want - 32);
                    else if (ignoreCase && isAsciiUpper(byte.want))
                        byte.alt = std::uint8_t(byte.want + 32);
                    pattern.push_back(byte);
                }
                return pattern;
            };
            // Characters every match starts a line with, when libmagic's search starts at a
            // known place: the text from the start (text rules read the whole text), or the
            // data from a known offset.
            std::vector<std::bitset<256>> lineStart;
            if (positioned)
                lineStart = MagicRegexReader::lineStart(expression, ignoreCase);
            const std::vector<std::string> literals = MagicRegexReader::requiredCharacters(expression);
            if (literals.empty() && lineStart.empty())
                continue;
            std::vector<Pattern> patterns;
            for (const std::string& literal : literals)
                patterns.push_back(patternOf(literal));
            // The shortest pattern bounds where the data must reach.
            Pattern pattern;
            if (!patterns.empty())
                pattern = *std::min_element(patterns.begin(), patterns.end(),
                                            [](const Pattern& a, const Pattern& b) { return a.size() < b.size(); });
            binary.test = Test::Literal;
            binary.offset = at;
            binary.anywhere = !positioned;
            binary.pattern = pattern;
            binary.anyOf = patterns;
            if (positioned)
                binary.lineStart = lineStart;
            rule.text.test = Test::Literal;
            rule.text.anywhere = true;
            rule.text.offset = 0;
            rule.text.pattern = pattern;
            rule.text.anyOf = std::move(patterns);
            if (placed && at == 0)
                rule.text.lineStart = lineStart;
            continue;
        }

        // A string compared at the offset, or searched for from it.
        binary.test = Test::InBounds;
        binary.size = valueLength;
        if (relation != '=')
            continue;
        const bool whitespace = (stringFlags & (CompactWhitespace | OptionalWhitespace)) != 0;
        const bool ignoreCase = (stringFlags & (IgnoreLowercase | IgnoreUppercase)) != 0;
        Pattern pattern;
        bool asciiOnly = true;
        bool folds = false;
        for (size_t i = 0; i < valueLength; ++i) {
            const unsigned char a = text[i];
            // Whitespace in the pattern may stand for more or less of it in the data:
            // only what comes before it is compared byte for byte.
            if (whitespace && (isAsciiSpace(a) || a >= 0x80))
                break;
            PatternByte byte;
            byte.want = a;
            byte.alt = a;
            if ((stringFlags & IgnoreLowercase) && isAsciiLower(a)) {
                byte.alt = std::uint8_t(a - 32);
                byte.highFits = !asciiCase;
                folds = true;
            } else if ((stringFlags & IgnoreUppercase) && isAsciiUpper(a)) {
                byte.alt = std::uint8_t(a + 32);
                byte.highFits = !asciiCase;
                folds = true;
            } else if (ignoreCase && a >= 0x80) {
                byte.care = 0; // the locale decides what it pairs with
                byte.want = 0;
                asciiOnly = false;
            }
            if (a >= 0x80)
                asciiOnly = false;
            pattern.push_back(byte);
        }
        binary.test = !positioned ? Test::Literal : type == TypeSearch ? Test::Search : Test::Bytes;
        binary.anywhere = !positioned;
        if (binary.test == Test::Search)
            binary.range = std::uint32_t(mask);
        binary.pattern = pattern;
        if (asciiOnly && !pattern.empty() && (!folds || asciiCase)) {
            Pattern textPattern = pattern;
            for (PatternByte& byte : textPattern)
                byte.highFits = false;
            rule.text.pattern = std::move(textPattern);
            if (type == TypeString && placed && at == 0) {
                rule.text.test = Test::Bytes; // the text starts with it
                rule.text.offset = 0;
                rule.text.size = 0;
            } else {
                rule.text.test = Test::Literal;
                rule.text.anywhere = true;
            }
        }
    }

    // Rules, each its first entry and the entries under it; kept when one of them names.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> keyed;
    for (std::uint32_t first = 0; first < ruleCount;) {
        std::uint32_t end = first + 1;
        while (end < ruleCount && m_rules[end].level != 0)
            ++end;
        const Tree tree{first, end, false, {}, false, 0, {}};
        const bool names = std::any_of(m_rules.begin() + first, m_rules.begin() + end,
                                       [](const Rule& rule) { return rule.names; });
        const std::uint8_t flag = readAt<std::uint8_t>(header + (first + 1) * EntrySize, AtFlag);
        first = end;
        if (!names)
            continue;
        const Rule& firstRule = m_rules[tree.first];
        if (flag & TextTest) {
            m_textTrees.push_back(tree);
            if (!firstRule.relative) {
                m_textTrees.back().needs = neededBytes(firstRule.text);
                setByteNeed(&m_textTrees.back(), firstRule.text);
            }
        }
        if (!(flag & BinaryTest))
            continue;
        const auto treeIndex = std::uint32_t(m_binaryTrees.size());
        m_binaryTrees.push_back(tree);
        if (firstRule.placed) {
            m_binaryTrees.back().needs = neededBytes(firstRule.binary);
            setByteNeed(&m_binaryTrees.back(), firstRule.binary);
        }
        const Check& top = m_rules[tree.first].binary;
        if (top.test == Test::Never)
            continue;
        // A first entry read where the data says, or (which libmagic reads at its own
        // offset) relative to nothing: no index.
        if (m_rules[tree.first].pointer.width > 0 || m_rules[tree.first].relative) {
            m_otherTrees.emplace_back(0, treeIndex);
            continue;
        }
        // A first test that wants one byte for certain at one offset inside the data.
        if ((top.test == Test::Bytes || top.test == Test::Number) && top.size > 0) {
            size_t key = 0;
            while (key < top.pattern.size() && key < top.size
                   && !(top.pattern[key].care == 0xff && top.pattern[key].alt == top.pattern[key].want
                        && !top.pattern[key].highFits))
                ++key;
            if (key < top.pattern.size() && key < top.size) {
                const std::uint64_t position = std::uint64_t(top.offset) + key;
                keyed[(position << 8) | top.pattern[key].want].push_back(treeIndex);
                continue;
            }
        }
        // (A 64-bit number is read with zeros past the end: it asks for no size.)
        std::uint32_t smallest = 0;
        if (top.test == Test::InBounds || top.test == Test::Bytes || top.test == Test::Search
            || (top.test == Test::Number && !top.number.padded)) {
            const std::uint64_t needed = std::uint64_t(top.offset) + top.size;
            smallest = needed > 0xffffffffu ? 0xffffffffu : std::uint32_t(needed);
        } else if (top.test == Test::Literal) {
            const std::uint64_t needed = std::uint64_t(top.offset) + top.pattern.size();
            smallest = needed > 0xffffffffu ? 0xffffffffu : std::uint32_t(needed);
        }
        m_otherTrees.emplace_back(smallest, treeIndex);
    }
    std::sort(m_otherTrees.begin(), m_otherTrees.end());
    for (const auto& [key, trees] : keyed)
        m_keyOffsets.push_back(std::uint32_t(key >> 8));
    std::sort(m_keyOffsets.begin(), m_keyOffsets.end());
    m_keyOffsets.erase(std::unique(m_keyOffsets.begin(), m_keyOffsets.end()), m_keyOffsets.end());
    m_keyedTrees.assign(m_keyOffsets.size() * 256, {});
    for (auto& [key, trees] : keyed) {
        const auto position = std::uint32_t(key >> 8);
        const size_t slot = size_t(std::lower_bound(m_keyOffsets.begin(), m_keyOffsets.end(), position)
                                   - m_keyOffsets.begin());
        m_keyedTrees[slot * 256 + (key & 0xff)] = std::move(trees);
    }
    return true;
}

std::vector<MagicRuleFilter::ByteSet> MagicRuleFilter::neededBytes(const Check& check)
{
    // A search (or a regular expression's required characters) finds its pattern only
    // where the data holds a byte that fits each of its bytes: the one that fewest bytes
    // fit stands for it; of several patterns, one of them does.
    std::vector<ByteSet> needs;
    if (check.test != Test::Search && check.test != Test::Literal)
        return needs;
    const auto rarest = [](const Pattern& pattern) {
        ByteSet best;
        best.set();
        for (const PatternByte& p : pattern) {
            const ByteSet fits = fittingBytes(p);
            if (fits.count() < best.count())
                best = fits;
        }
        return best;
    };
    ByteSet pattern;
    if (check.anyOf.empty()) {
        pattern = rarest(check.pattern);
    } else {
        for (const Pattern& one : check.anyOf)
            pattern |= rarest(one);
    }
    if (!pattern.all())
        needs.push_back(pattern);
    if (!check.lineStart.empty() && !check.lineStart.front().all())
        needs.push_back(check.lineStart.front());
    return needs;
}

MagicRuleFilter::ByteSet MagicRuleFilter::fittingBytes(const PatternByte& p)
{
    ByteSet fits;
    for (unsigned b = 0; b < 256; ++b) {
        if ((b & p.care) == p.want || b == p.alt || (p.highFits && b >= 0x80))
            fits.set(b);
    }
    return fits;
}

void MagicRuleFilter::setByteNeed(Tree* tree, const Check& check)
{
    // Bytes compared at the entry's offset, or a number compared for equality (under a
    // mask): the byte of them that fewest bytes fit.
    if ((check.test != Test::Bytes && check.test != Test::Number) || check.pattern.empty())
        return;
    size_t best = 0;
    ByteSet bestFits = fittingBytes(check.pattern.front());
    for (size_t i = 1; i < check.pattern.size(); ++i) {
        const ByteSet fits = fittingBytes(check.pattern[i]);
        if (fits.count() < bestFits.count()) {
            best = i;
            bestFits = fits;
        }
    }
    const std::uint64_t at = std::uint64_t(check.offset) + best;
    if (bestFits.all() || at > 0xffffffffu)
        return;
    tree->byteKnown = true;
    tree->byteAt = std::uint32_t(at);
    tree->byteFits = bestFits;
}

MagicRuleFilter::ByteSet MagicRuleFilter::bytesIn(const unsigned char* data, size_t size)
{
    ByteSet present;
    for (size_t i = 0; i < size; ++i)
        present.set(data[i]);
    return present;
}

bool MagicRuleFilter::needsMet(const std::vector<ByteSet>& needs, const ByteSet& present)
{
    for (const ByteSet& need : needs) {
        if ((need & present).none())
            return false;
    }
    return true;
}

bool MagicRuleFilter::patternIn(const Pattern& pattern, const unsigned char* data, size_t size)
{
    if (pattern.size() > size)
        return false;
    // A pattern that starts with one byte for certain is looked for only where that byte is.
    if (!pattern.empty() && pattern.front().care == 0xff && pattern.front().alt == pattern.front().want
        && !pattern.front().highFits) {
        const unsigned char* end = data + (size - pattern.size()) + 1;
        for (const unsigned char* at = data; at < end; ++at) {
            at = static_cast<const unsigned char*>(std::memchr(at, pattern.front().want, size_t(end - at)));
            if (!at)
                return false;
            if (patternAt(pattern, at))
                return true;
        }
        return false;
    }
    for (size_t at = 0; at + pattern.size() <= size; ++at) {
        if (patternAt(pattern, data + at))
            return true;
    }
    return false;
}

bool MagicRuleFilter::lineStartIn(const std::vector<std::bitset<256>>& sets, const unsigned char* data, size_t size)
{
    for (size_t at = 0; at + sets.size() <= size; ++at) {
        if (at != 0 && data[at - 1] != '\n')
            continue;
        size_t i = 0;
        while (i < sets.size() && sets[i].test(data[at + i]))
            ++i;
        if (i == sets.size())
            return true;
    }
    return false;
}

bool MagicRuleFilter::patternAt(const Pattern& pattern, const unsigned char* data)
{
    for (size_t i = 0; i < pattern.size(); ++i) {
        const PatternByte& p = pattern[i];
        const unsigned char b = data[i];
        if ((b & p.care) != p.want && b != p.alt && !(p.highFits && b >= 0x80))
            return false;
    }
    return true;
}

bool MagicRuleFilter::checkMayMatch(const Check& check, std::uint64_t at, std::uint64_t base,
                                    const unsigned char* data, size_t size, bool swapped)
{
    if (check.test == Test::Always)
        return true;
    if (check.test == Test::Never)
        return false;
    // Where the entry reads; libmagic's offsets are 32 bits wide. Inside a sub-test used
    // at `base`, libmagic checks that the bytes it needs are there at the entry's own
    // offset, and reads them from base on, as zeros past the end of the data.
    const std::uint64_t offset = check.anywhere ? 0 : at + base;
    if (offset > 0xffffffffu)
        return true;
    const std::uint64_t needed = check.pattern.size() > check.size ? check.pattern.size() : check.size;
    switch (check.test) {
    case Test::Always:
    case Test::Never:
        break;
    case Test::InBounds:
        return at <= size && check.size <= size - at;
    case Test::Bytes:
        if (at > size || check.size > size - at)
            return false;
        if (offset <= size && needed <= size - offset)
            return patternAt(check.pattern, data + offset);
        for (size_t i = 0; i < check.pattern.size(); ++i) {
            const PatternByte& p = check.pattern[i];
            const unsigned char b = offset + i < size ? data[offset + i] : 0;
            if ((b & p.care) != p.want && b != p.alt && !(p.highFits && b >= 0x80))
                return false;
        }
        return true;
    case Test::Search:
    case Test::Literal: {
        if (offset > size || needed > size - offset)
            return false;
        // A search with a range looks at that many places from the offset, each with its
        // whole value after it.
        if (check.test == Test::Search && check.range != 0)
            size = size_t(std::min<std::uint64_t>(size, offset + std::uint64_t(check.range) + check.size));
        if (!check.lineStart.empty() && !lineStartIn(check.lineStart, data + offset, size - size_t(offset)))
            return false;
        if (check.anyOf.empty())
            return patternIn(check.pattern, data + offset, size - size_t(offset));
        for (const Pattern& pattern : check.anyOf) {
            if (patternIn(pattern, data + offset, size - size_t(offset)))
                return true;
        }
        return false;
    }
    case Test::Number:
        if (!check.number.padded && (at > size || check.number.width > size - at))
            return false;
        return numberMayMatch(check.number, offset, data, size, swapped);
    case Test::Strided: {
        // `size` holds where the string starts (before the byte of a big-endian one).
        if (check.size + base >= size)
            return check.pattern.empty() || check.pattern.front().want == 0;
        for (size_t i = 0; i < check.pattern.size() && i < ValueSize - 1; ++i) {
            const std::uint64_t at = offset + 2 * i;
            if (at >= size)
                return true;
            const PatternByte& p = check.pattern[i];
            const unsigned char b = data[at];
            if ((b & p.care) != p.want && b != p.alt)
                return false;
        }
        return true;
    }
    }
    return true;
}

bool MagicRuleFilter::numberMayMatch(const Number& number, std::uint64_t offset, const unsigned char* data,
                                     size_t size, bool swapped)
{
    // Inside a sub-test used as "^name" a number may be read in either byte order.
    if (swapped && number.ordered) {
        Number other = number;
        other.bigEndian = !number.bigEndian;
        if (numberMayMatch(other, offset, data, size, false))
            return true;
    }
    const size_t width = number.width;
    std::uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        const std::uint64_t at = offset + (number.bigEndian ? i : width - 1 - i);
        v = (v << 8) | (at < size ? data[at] : 0);
    }
    const std::uint64_t low = width == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * width)) - 1;
    if (number.operand != 0) {
        if (number.op == MaskAnd)
            v &= number.operand;
        else
            v %= number.operand & low;
    }
    if (number.invert)
        v = ~v;
    v &= low;
    if (number.isSigned && width < 8 && (v >> (8 * width - 1)) != 0)
        v |= ~low;
    const std::uint64_t l = number.value;
    switch (number.relation) {
    case '=':
        return v == l;
    case '<':
        return number.isSigned ? std::int64_t(v) < std::int64_t(l) : v < l;
    case '>':
        return number.isSigned ? std::int64_t(v) > std::int64_t(l) : v > l;
    case '&':
        return (v & l) == l;
    case '^':
        return (v & l) != l;
    default:
        return true;
    }
}

bool MagicRuleFilter::anywhereMayMatch(const Check& check, const unsigned char* data, size_t size)
{
    if (check.test != Test::Bytes && check.test != Test::Search && check.test != Test::Literal)
        return true;
    if (check.anyOf.empty())
        return patternIn(check.pattern, data, size);
    for (const Pattern& pattern : check.anyOf) {
        if (patternIn(pattern, data, size))
            return true;
    }
    return false;
}

bool MagicRuleFilter::treeMayName(const Tree& tree, bool binary, const unsigned char* data, size_t size,
                                  bool Rule::*target) const
{
    const Rule& top = m_rules[tree.first];
    std::int64_t at = -1;
    if (!top.relative && !entryMayMatch(top, binary, 0, -1, data, size, false, &at))
        return false;
    if (top.*target) {
        // A first entry that uses a sub-test is taken as matched whatever the sub-test finds.
        if (!binary || top.block < 0 || at < 0
            || blockMayDo(top, 0, at, data, size, 0, false, target) == Outcome::Names)
            return true;
    }
    const std::int64_t topEnd = at >= 0 && top.length >= 0 ? at + top.length : -1;
    return entriesMayDo(tree.first + 1, tree.end, binary, 0, topEnd, data, size, 0, false, target) == Outcome::Names;
}

bool MagicRuleFilter::entryMayMatch(const Rule& rule, bool binary, std::uint64_t base, std::int64_t parentEnd,
                                    const unsigned char* data, size_t size, bool swapped, std::int64_t* at) const
{
    const Check& check = binary ? rule.binary : rule.text;
    *at = -1;
    if (!binary)
        return checkMayMatch(check, check.offset, 0, data, size);
    if (rule.relative) {
        if (parentEnd >= 0 && parentEnd + rule.delta >= 0 && parentEnd + rule.delta <= 0xffffffff) {
            *at = parentEnd + rule.delta;
            return checkMayMatch(check, std::uint64_t(*at), base, data, size, swapped);
        }
        return base != 0 || anywhereMayMatch(check, data, size);
    }
    if (rule.pointer.width > 0) {
        // Followed only at the top: inside a sub-test the offset is read from elsewhere,
        // and "^name" swaps the byte order it is read in.
        const std::int64_t pointed = base == 0 && !swapped ? pointedOffset(rule.pointer, data, size) : -1;
        if (pointed == PointerUnreadable)
            return rule.negated;
        if (pointed < 0)
            return base != 0 || anywhereMayMatch(check, data, size);
        *at = pointed;
        return checkMayMatch(check, std::uint64_t(pointed), 0, data, size);
    }
    if (rule.placed)
        *at = check.offset;
    return checkMayMatch(check, check.offset, base, data, size, swapped);
}

std::int64_t MagicRuleFilter::pointedOffset(const Pointer& pointer, const unsigned char* data, size_t size)
{
    if (pointer.at > size || pointer.width > size - pointer.at)
        return PointerUnreadable;
    std::uint64_t raw = 0;
    for (size_t i = 0; i < pointer.width; ++i)
        raw = (raw << 8) | data[pointer.at + (pointer.bigEndian ? i : pointer.width - 1 - i)];
    std::int64_t value = std::int64_t(raw);
    const unsigned bits = 8 * pointer.width;
    if (pointer.isSigned && (raw >> (bits - 1)) != 0)
        value -= std::int64_t(1) << bits;
    // Only results that stay inside 31 bits, which libmagic computes the same whether it
    // works in 32 bits that wrap or in wider ones; anything else is left unknown.
    constexpr std::int64_t Limit = 0x7fffffff;
    const std::int64_t operand = pointer.operand;
    if (value <= -Limit || value >= Limit || operand <= -Limit || operand >= Limit)
        return -1;
    std::int64_t offset = value;
    if (operand != 0) {
        switch (pointer.op) {
        case PointerAdd: offset = value + operand; break;
        case PointerSubtract: offset = value - operand; break;
        case PointerMultiply: offset = value * operand; break;
        case PointerDivide: offset = operand > 0 && value >= 0 ? value / operand : -1; break;
        default: return -1;
        }
    }
    return offset >= 0 && offset < Limit ? offset : -1;
}

MagicRuleFilter::Outcome MagicRuleFilter::entriesMayDo(std::uint32_t first, std::uint32_t end, bool binary,
                                                       std::uint64_t base, std::int64_t firstEnd,
                                                       const unsigned char* data, size_t size, int depth,
                                                       bool swapped, bool Rule::*target) const
{
    // As libmagic walks the entries under a matched first one: an entry is tried when its
    // level is at most one deeper than the last entry tried that matched. Where the last
    // entry that may have matched at each level ended is kept while it is known, for the
    // entries that read relative to it.
    constexpr std::uint32_t KeptLevels = 32;
    std::int64_t ends[KeptLevels];
    std::fill(std::begin(ends), std::end(ends), -1);
    ends[0] = firstEnd;
    std::uint32_t reach = 1;
    bool finds = false;
    for (std::uint32_t index = first; index < end; ++index) {
        const Rule& rule = m_rules[index];
        if (rule.level > reach)
            continue;
        std::int64_t at = -1; // where it reads, from `base`, when known
        const std::int64_t parentEnd = rule.level <= KeptLevels ? ends[rule.level - 1] : -1;
        bool may = entryMayMatch(rule, binary, base, parentEnd, data, size, swapped, &at);
        if (may && rule.uses && binary && rule.block >= 0 && at >= 0 && depth < 8) {
            // The sub-test is followed: the entry names what it names, and the entries
            // under it are tried only when it found something.
            const Outcome used = blockMayDo(rule, base, at, data, size, depth, swapped, target);
            if (used == Outcome::Names)
                return Outcome::Names;
            may = used == Outcome::Finds;
        } else if (may && rule.*target) {
            return Outcome::Names;
        } else if (rule.uses && binary && !rule.finds) {
            may = false; // a sub-test that can never count as matched
        }
        if (may && rule.finds)
            finds = true;
        if (may && rule.level < KeptLevels)
            ends[rule.level] = at >= 0 && rule.length >= 0 ? at + rule.length : -1;
        reach = may ? std::uint32_t(rule.level) + 1 : rule.level;
    }
    return finds ? Outcome::Finds : Outcome::Nothing;
}

MagicRuleFilter::Outcome MagicRuleFilter::blockMayDo(const Rule& rule, std::uint64_t base, std::int64_t at,
                                                     const unsigned char* data, size_t size, int depth,
                                                     bool swapped, bool Rule::*target) const
{
    // A sub-test used at a known offset reads from that offset on.
    const std::uint64_t start = base + std::uint64_t(at);
    if (start > 0xffffffffu || depth >= 8)
        return rule.*target ? Outcome::Names : rule.finds ? Outcome::Finds : Outcome::Nothing;
    const Tree& block = m_blocks[size_t(rule.block)];
    // The name entry that opens the block always matches: a MIME type of its own names the
    // data as soon as the block is used.
    if (m_rules[block.first].*target)
        return Outcome::Names;
    // The name entry ends where it starts.
    const Outcome outcome = entriesMayDo(block.first + 1, block.end, true, start, 0, data, size, depth + 1,
                                         swapped != rule.swaps, target);
    return outcome == Outcome::Nothing && block.found ? Outcome::Finds : outcome;
}

bool MagicRuleFilter::binaryRulesMayMatch(const unsigned char* data, size_t size) const
{
    if (!m_usable)
        return true;
    for (size_t slot = 0; slot < m_keyOffsets.size() && m_keyOffsets[slot] < size; ++slot) {
        for (const std::uint32_t tree : m_keyedTrees[slot * 256 + data[m_keyOffsets[slot]]]) {
            if (treeMayName(m_binaryTrees[tree], true, data, size))
                return true;
        }
    }
    // The bytes the data holds rule out most searches at once.
    const ByteSet present = bytesIn(data, size);
    for (const auto& [smallest, tree] : m_otherTrees) {
        if (smallest > size)
            break;
        const Tree& other = m_binaryTrees[tree];
        if (other.byteKnown && other.byteAt < size && !other.byteFits.test(data[other.byteAt]))
            continue;
        if (needsMet(other.needs, present) && treeMayName(other, true, data, size))
            return true;
    }
    return false;
}

bool MagicRuleFilter::firstEntryMayMatch(std::uint32_t entry, const unsigned char* data, size_t size) const
{
    if (!m_usable || entry >= m_rules.size())
        return true;
    const Rule& top = m_rules[entry];
    // libmagic reads a first entry relative to nothing at its own offset: not followed.
    if (top.relative)
        return true;
    std::int64_t at = -1;
    return entryMayMatch(top, true, 0, -1, data, size, false, &at);
}

bool MagicRuleFilter::ruleMayRunAllAgain(std::uint32_t first, std::uint32_t end, const unsigned char* data,
                                         size_t size) const
{
    if (!m_usable || first >= end || end > m_rules.size())
        return true;
    Tree tree;
    tree.first = first;
    tree.end = end;
    return treeMayName(tree, true, data, size, &Rule::reruns);
}

bool MagicRuleFilter::firstEntryNeverMatches(std::uint32_t entry) const
{
    if (!m_usable || entry >= m_rules.size())
        return false;
    const Rule& top = m_rules[entry];
    return !top.relative && top.pointer.width == 0 && top.binary.test == Test::Never;
}

bool MagicRuleFilter::firstEntryKey(std::uint32_t entry, std::uint32_t* offset, std::uint8_t* byte) const
{
    if (!m_usable || entry >= m_rules.size())
        return false;
    const Rule& top = m_rules[entry];
    const Check& check = top.binary;
    if (top.relative || top.pointer.width > 0 || (check.test != Test::Bytes && check.test != Test::Number)
        || check.size == 0)
        return false;
    for (size_t key = 0; key < check.pattern.size() && key < check.size; ++key) {
        const PatternByte& p = check.pattern[key];
        if (p.care == 0xff && p.alt == p.want && !p.highFits) {
            const std::uint64_t position = std::uint64_t(check.offset) + key;
            if (position > 0xffffffffu)
                return false;
            *offset = std::uint32_t(position);
            *byte = p.want;
            return true;
        }
    }
    return false;
}

bool MagicRuleFilter::textRulesMayMatch(const std::string& ascii) const
{
    if (!m_usable)
        return true;
    const auto* data = reinterpret_cast<const unsigned char*>(ascii.data());
    const ByteSet present = bytesIn(data, ascii.size());
    for (const Tree& tree : m_textTrees) {
        if (tree.byteKnown && tree.byteAt < ascii.size() && !tree.byteFits.test(data[tree.byteAt]))
            continue;
        if (needsMet(tree.needs, present) && treeMayName(tree, false, data, ascii.size()))
            return true;
    }
    return false;
}

bool MagicRuleFilter::asciiCharacters(const unsigned char* data, size_t size, const QString& charset,
                                      std::string* ascii)
{
    ascii->clear();
    if (charset == QLatin1String("ebcdic")) {
        for (size_t i = 0; i < size; ++i) {
            const unsigned char c = MagicBuiltinChecks::asciiForEbcdic(data[i]);
            if (c < 0x80)
                ascii->push_back(char(c));
        }
        return true;
    }
    const bool singleBytes = charset == QLatin1String("us-ascii") || charset == QLatin1String("iso-8859-1")
                             || charset == QLatin1String("unknown-8bit");
    const bool utf8 = charset == QLatin1String("utf-8");
    if (!singleBytes && !utf8)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (b < 0x80) {
            ascii->push_back(char(b));
            continue;
        }
        if (!utf8)
            continue;
        // A lead byte that could spell an ASCII character in more bytes than it needs.
        const unsigned char next = i + 1 < size ? data[i + 1] : 0;
        if (b == 0xc0 || b == 0xc1 || b >= 0xf8 || (b == 0xe0 && next < 0xa0) || (b == 0xf0 && next < 0x90))
            return false;
    }
    return true;
}
