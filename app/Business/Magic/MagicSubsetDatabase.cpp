#include "MagicSubsetDatabase.h"

#include "MagicBuiltinChecks.h"
#include "MagicLibrary.h"
#include "MagicRuleFilter.h"

#include <QFile>
#include <QHashFunctions>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace CompiledMagic {

// The compiled database as libmagic 5.44 writes it (see MagicRuleFilter): a header entry
// holding the sizes of its two sets, then their entries.
constexpr std::uint32_t DatabaseMagic = 0xF11E041C;
constexpr std::uint32_t DatabaseVersion = 18;
constexpr size_t EntrySize = 376;
constexpr size_t AtFirstSetCount = 8;
constexpr size_t AtSecondSetCount = 12;
constexpr size_t AtLevel = 0;
constexpr size_t AtFlag = 2;
constexpr size_t AtType = 6;
constexpr size_t AtValue = 32;
constexpr size_t ValueSize = 128;
constexpr size_t AtMimeType = 224;
constexpr std::uint8_t TextTest = 0x40;

enum : std::uint8_t {
    TypeRegex = 17, TypeBeString16 = 18, TypeLeString16 = 19, TypeSearch = 20, TypeIndirect = 41, TypeName = 45,
    TypeUse = 46, TypeDer = 48,
};

template<typename T>
T readAt(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void writeCount(char* header, size_t at, std::uint32_t count)
{
    std::memcpy(header + at, &count, sizeof count);
}

const MagicLibrary& magic()
{
    return MagicLibrary::shared();
}

} // namespace CompiledMagic

// A cut database loaded in a libmagic handle of its own.
struct MagicSubsetDatabase::Loaded
{
    Selection selection;
    // The database libmagic reads, and the memory of the one before it, made again in place
    // the next time (fresh memory costs more to fill than the copy itself).
    std::vector<char> rules;
    std::vector<char> spare;
    magic_t cookie = nullptr;
    std::uint64_t lastUse = 0;

    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded()
    {
        if (cookie)
            CompiledMagic::magic().close(cookie);
    }
};

MagicSubsetDatabase::MagicSubsetDatabase(const QString& path, std::shared_ptr<const MagicRuleFilter> filter)
    : m_filter(std::move(filter))
{
    QFile file(path);
    if (!m_filter || !m_filter->isUsable()) {
        m_error = QStringLiteral("no rule filter for %1").arg(path);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return;
    }
    if (!read(file.readAll())) {
        m_rules.clear();
        m_keyOffsets.clear();
        m_keyedRules.clear();
        m_database.clear();
        m_namedTests.clear();
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 is not the compiled database the rule filter read").arg(path);
        return;
    }
    m_usable = true;
}

MagicSubsetDatabase::~MagicSubsetDatabase() = default;

std::shared_ptr<MagicSubsetDatabase> MagicSubsetDatabase::forDefaultDatabase()
{
    if (!CompiledMagic::magic().loaded())
        return {};
    return forSearchPath(MagicRuleFilter::defaultSearchPath());
}

std::shared_ptr<MagicSubsetDatabase> MagicSubsetDatabase::forSearchPath(const QString& magicPath)
{
    const MagicLibrary& library = CompiledMagic::magic();
    if (!library.loaded())
        return {};
    // Never destroyed: a database may still be in the making on another thread while the
    // process ends.
    using Databases = std::map<QString, std::shared_ptr<MagicSubsetDatabase>>;
    static std::mutex& mutex = *new std::mutex;
    static Databases& databases = *new Databases;
    std::shared_ptr<const MagicRuleFilter> filter = MagicRuleFilter::forSearchPath(magicPath);
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto known = databases.find(magicPath); known != databases.end())
        return known->second;
    std::shared_ptr<MagicSubsetDatabase> database;
    if (filter) {
        database = std::make_shared<MagicSubsetDatabase>(MagicRuleFilter::compiledDatabaseFor(magicPath), filter);
        if (!database->isUsable()) {
            spdlog::info("Blob descriptions take libmagic's whole database: {}.", database->errorText().toStdString());
            database.reset();
        }
    }
    databases.emplace(magicPath, database);
    return database;
}

bool MagicSubsetDatabase::read(const QByteArray& bytes)
{
    // The format's names (qualified elsewhere: other files of the folder define the same).
    using CompiledMagic::AtFirstSetCount, CompiledMagic::AtFlag, CompiledMagic::AtLevel, CompiledMagic::AtMimeType,
        CompiledMagic::AtSecondSetCount, CompiledMagic::AtType, CompiledMagic::AtValue, CompiledMagic::DatabaseMagic, CompiledMagic::DatabaseVersion,
        CompiledMagic::EntrySize, CompiledMagic::readAt, CompiledMagic::TextTest, CompiledMagic::TypeBeString16,
        CompiledMagic::TypeDer, CompiledMagic::TypeIndirect, CompiledMagic::TypeLeString16, CompiledMagic::TypeName,
        CompiledMagic::TypeRegex, CompiledMagic::TypeSearch, CompiledMagic::TypeUse, CompiledMagic::ValueSize,
        CompiledMagic::writeCount;
    static_assert(std::endian::native == std::endian::little, "the database is read in this machine's byte order");
    if (size_t(bytes.size()) < EntrySize || !CompiledMagic::magic().loadBuffers)
        return false;
    const char* header = bytes.constData();
    if (readAt<std::uint32_t>(header) != DatabaseMagic || readAt<std::uint32_t>(header + 4) != DatabaseVersion)
        return false;
    const std::uint64_t firstCount = readAt<std::uint32_t>(header + AtFirstSetCount);
    const std::uint64_t secondCount = readAt<std::uint32_t>(header + AtSecondSetCount);
    const std::uint64_t entryCount = firstCount + secondCount;
    if ((1 + entryCount) * EntrySize != std::uint64_t(bytes.size()) || firstCount == 0
        || entryCount != m_filter->entryCount())
        return false;
    m_database.assign(bytes.begin(), bytes.end());
    m_firstSetCount = std::uint32_t(firstCount);
    auto entry = [&](std::uint64_t index) { return header + (index + 1) * EntrySize; };
    auto level = [&](std::uint64_t index) { return readAt<std::uint16_t>(entry(index) + AtLevel); };
    auto type = [&](std::uint64_t index) { return readAt<std::uint8_t>(entry(index) + AtType); };
    if (level(0) != 0 || (secondCount > 0 && level(firstCount) != 0))
        return false;

    // The named sub-tests, as one database of their own that every cut one is loaded with.
    m_namedTests = QByteArray(header, qsizetype(EntrySize));
    writeCount(m_namedTests.data(), AtFirstSetCount, 0);
    m_namedTests.append(bytes.constData() + (1 + firstCount) * EntrySize,
                        qsizetype(secondCount * EntrySize));

    // What a named sub-test may do when used, through its entries or the sub-tests they use
    // (every block of a name counts; a name not found may do anything).
    auto usedName = [&](std::uint64_t index) {
        const char* name = entry(index) + AtValue;
        std::string used(name, strnlen(name, ValueSize));
        if (!used.empty() && used.front() == '^')
            used.erase(0, 1);
        return used;
    };
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> blocks;
    for (std::uint64_t index = firstCount; index < entryCount;) {
        std::uint64_t end = index + 1;
        while (end < entryCount && level(end) != 0)
            ++end;
        if (type(index) == TypeName) {
            const char* name = entry(index) + AtValue;
            blocks[std::string(name, strnlen(name, ValueSize))].emplace_back(index, end);
        }
        index = end;
    }
    using EntryTest = std::function<bool(std::uint64_t)>;
    std::function<bool(std::map<std::string, bool>&, const EntryTest&, const std::string&, int)> blockHolds =
        [&](std::map<std::string, bool>& known, const EntryTest& holds, const std::string& name, int depth) {
            if (const auto seen = known.find(name); seen != known.end())
                return seen->second;
            const auto found = blocks.find(name);
            if (found == blocks.end() || depth > 40)
                return true;
            known[name] = false; // while it is looked at (a sub-test using itself adds nothing)
            bool result = false;
            for (const auto& [first, end] : found->second) {
                for (std::uint64_t index = first; index < end && !result; ++index)
                    result = holds(index)
                             || (type(index) == TypeUse && blockHolds(known, holds, usedName(index), depth + 1));
            }
            known[name] = result;
            return result;
        };
    std::map<std::string, bool> rerunning;
    const EntryTest isIndirect = [&](std::uint64_t index) { return type(index) == TypeIndirect; };
    const EntryTest isString16 = [&](std::uint64_t index) {
        return type(index) == TypeBeString16 || type(index) == TypeLeString16;
    };

    std::map<std::uint64_t, std::vector<std::uint32_t>> keyed; // (offset << 8 | byte) -> rules
    for (std::uint64_t index = 0; index < firstCount;) {
        std::uint64_t end = index + 1;
        while (end < firstCount && level(end) != 0)
            ++end;
        RuleInfo rule;
        rule.first = std::uint32_t(index);
        rule.end = std::uint32_t(end);
        bool hasString16 = false;
        for (std::uint64_t i = index; i < end; ++i) {
            if (isIndirect(i)
                || (type(i) == TypeUse && blockHolds(rerunning, isIndirect, usedName(i), 0)))
                rule.rerunsAll = true;
            if (isString16(i))
                hasString16 = true;
        }
        // In MIME mode libmagic ends its look at the first entry that matches with a MIME
        // type: a rule whose first entry has one never runs what hangs from it.
        if (entry(index)[AtMimeType] != '\0')
            rule.rerunsAll = false;
        // libmagic reads each entry's bytes into its value buffer, all of it, except for
        // searches, expressions and ASN.1 (which it reads in place) and UTF-16 strings
        // (which fill only as much as the data has): a UTF-16 string compared before an
        // entry of the rule filled the buffer may compare bytes earlier rules left there.
        // (A named sub-test starts with its name entry, which fills it.)
        const std::uint8_t firstType = type(index);
        const bool firstFills = firstType != TypeRegex && firstType != TypeSearch && firstType != TypeDer
                                && firstType != TypeBeString16 && firstType != TypeLeString16;
        rule.readsBefore = hasString16 && !firstFills;
        const bool text = (readAt<std::uint8_t>(entry(index) + AtFlag) & TextTest) != 0;
        if (text && rule.readsBefore) {
            // What it reads would depend on how far the binary pass went before it.
            m_error = QStringLiteral("a text rule reads what earlier rules leave");
            return false;
        }
        std::uint32_t keyOffset = 0;
        std::uint8_t keyByte = 0;
        const auto ruleIndex = std::uint32_t(m_rules.size());
        if (!text && m_filter->firstEntryNeverMatches(rule.first)) {
            rule.neverKept = true;
        } else if (!text && m_filter->firstEntryKey(rule.first, &keyOffset, &keyByte)) {
            keyed[(std::uint64_t(keyOffset) << 8) | keyByte].push_back(ruleIndex);
        } else if (rule.rerunsAll || rule.readsBefore) {
            // Looked at for each blob: when its first entry may match, the whole database,
            // or every rule up to it.
            if (text) {
                m_error = QStringLiteral("a text rule runs the whole database again");
                return false;
            }
            m_checkedRules.push_back(ruleIndex);
        } else {
            rule.alwaysKept = true;
        }
        m_rules.push_back(rule);
        index = end;
    }
    for (const auto& [key, rules] : keyed) {
        const auto offset = std::uint32_t(key >> 8);
        if (m_keyOffsets.empty() || m_keyOffsets.back() != offset)
            m_keyOffsets.push_back(offset);
    }
    m_keyedRules.assign(m_keyOffsets.size() * 256, {});
    size_t slot = 0;
    for (auto& [key, rules] : keyed) {
        while (m_keyOffsets[slot] != std::uint32_t(key >> 8))
            ++slot;
        m_keyedRules[slot * 256 + (key & 0xff)] = std::move(rules);
    }
    return true;
}

bool MagicSubsetDatabase::select(const unsigned char* data, size_t size, Selection* selection) const
{
    selection->keptBefore = 0;
    selection->keyed.clear();
    const auto keep = [&](std::uint32_t rule) {
        const RuleInfo& info = m_rules[rule];
        if (!m_filter->firstEntryMayMatch(info.first, data, size))
            return true;
        if (info.rerunsAll && m_filter->ruleMayRunAllAgain(info.first, info.end, data, size))
            return false;
        selection->keyed.push_back(rule);
        if (info.readsBefore)
            selection->keptBefore = std::max(selection->keptBefore, rule);
        return true;
    };
    for (const std::uint32_t rule : m_checkedRules) {
        if (!keep(rule))
            return false;
    }
    for (size_t slot = 0; slot < m_keyOffsets.size() && m_keyOffsets[slot] < size; ++slot) {
        for (const std::uint32_t rule : m_keyedRules[slot * 256 + data[m_keyOffsets[slot]]]) {
            if (!keep(rule))
                return false;
        }
    }
    std::sort(selection->keyed.begin(), selection->keyed.end());
    // Those in the run kept in front of a rule that reads what they leave are kept anyway.
    const auto inRun = std::lower_bound(selection->keyed.begin(), selection->keyed.end(), selection->keptBefore);
    selection->keyed.erase(selection->keyed.begin(), inRun);
    return true;
}

std::optional<std::vector<std::uint32_t>> MagicSubsetDatabase::rulesFor(const unsigned char* data,
                                                                        size_t size) const
{
    Selection selection;
    if (!m_usable || !select(data, size, &selection))
        return std::nullopt;
    std::vector<std::uint32_t> rules;
    auto keyed = selection.keyed.begin();
    for (std::uint32_t rule = 0; rule < m_rules.size(); ++rule) {
        const bool isKeyed = keyed != selection.keyed.end() && *keyed == rule;
        if (isKeyed)
            ++keyed;
        if (rule < selection.keptBefore || m_rules[rule].alwaysKept || isKeyed)
            rules.push_back(m_rules[rule].first);
    }
    return rules;
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> MagicSubsetDatabase::keys() const
{
    std::vector<std::pair<std::uint32_t, std::uint8_t>> keys;
    for (size_t slot = 0; slot < m_keyOffsets.size(); ++slot) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (!m_keyedRules[slot * 256 + byte].empty())
                keys.emplace_back(m_keyOffsets[slot], std::uint8_t(byte));
        }
    }
    return keys;
}

void MagicSubsetDatabase::build(const Selection& selection, std::vector<char>* database) const
{
    // The rules kept, in the database's order, copied a run of neighbours at a time.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs; // entry ranges
    size_t entries = 0;
    auto keyed = selection.keyed.begin();
    for (std::uint32_t rule = 0; rule < m_rules.size(); ++rule) {
        const RuleInfo& info = m_rules[rule];
        const bool isKeyed = keyed != selection.keyed.end() && *keyed == rule;
        if (isKeyed)
            ++keyed;
        if (rule >= selection.keptBefore && !info.alwaysKept && !isKeyed)
            continue;
        if (!runs.empty() && runs.back().second == info.first)
            runs.back().second = info.end;
        else
            runs.emplace_back(info.first, info.end);
        entries += info.end - info.first;
    }
    database->resize((1 + entries) * CompiledMagic::EntrySize);
    char* out = database->data();
    std::memcpy(out, m_database.data(), CompiledMagic::EntrySize);
    CompiledMagic::writeCount(out, CompiledMagic::AtFirstSetCount, std::uint32_t(entries));
    CompiledMagic::writeCount(out, CompiledMagic::AtSecondSetCount, 0);
    out += CompiledMagic::EntrySize;
    for (const auto& [first, end] : runs) {
        const size_t length = size_t(end - first) * CompiledMagic::EntrySize;
        std::memcpy(out, m_database.data() + (1 + size_t(first)) * CompiledMagic::EntrySize, length);
        out += length;
    }
}

bool MagicSubsetDatabase::Selection::covers(const Selection& other) const
{
    if (keptBefore < other.keptBefore)
        return false;
    auto mine = keyed.begin();
    for (const std::uint32_t rule : other.keyed) {
        if (rule < keptBefore)
            continue;
        mine = std::lower_bound(mine, keyed.end(), rule);
        if (mine == keyed.end() || *mine != rule)
            return false;
    }
    return true;
}

size_t MagicSubsetDatabase::Selection::sharedWith(const Selection& other) const
{
    size_t shared = 0;
    auto mine = keyed.begin();
    for (const std::uint32_t rule : other.keyed) {
        mine = std::lower_bound(mine, keyed.end(), rule);
        if (mine != keyed.end() && *mine == rule)
            ++shared;
    }
    return shared;
}

void MagicSubsetDatabase::Selection::add(const Selection& other)
{
    keptBefore = std::max(keptBefore, other.keptBefore);
    std::vector<std::uint32_t> both;
    both.reserve(keyed.size() + other.keyed.size());
    std::set_union(keyed.begin(), keyed.end(), other.keyed.begin(), other.keyed.end(), std::back_inserter(both));
    both.erase(both.begin(), std::lower_bound(both.begin(), both.end(), keptBefore));
    keyed = std::move(both);
}

std::unique_ptr<MagicSubsetDatabase::Loaded> MagicSubsetDatabase::take(const Selection& selection)
{
    // A rule whose first entry cannot match the data changes nothing, so a database holding
    // more rules than the data needs answers the same: one that holds them all serves, the
    // one with the fewest rules first. Otherwise the one that shares the most rules with
    // the data's takes its rules too (so that the rules blobs of a kind need gather in one
    // database, loaded once), while it stays small; or a new one is made.
    constexpr size_t MostRules = 256;
    std::unique_ptr<Loaded> loaded;
    Selection rules = selection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto chosen = m_idle.end();
        for (auto kept = m_idle.begin(); kept != m_idle.end(); ++kept) {
            if ((*kept)->selection.covers(selection)
                && (chosen == m_idle.end() || (*kept)->selection.keyed.size() < (*chosen)->selection.keyed.size()))
                chosen = kept;
        }
        if (chosen != m_idle.end()) {
            loaded = std::move(*chosen);
            m_idle.erase(chosen);
            loaded->lastUse = ++m_uses;
            return loaded;
        }
        size_t mostShared = 0;
        for (auto kept = m_idle.begin(); kept != m_idle.end(); ++kept) {
            const size_t shared = (*kept)->selection.sharedWith(selection);
            if (chosen == m_idle.end() || shared > mostShared) {
                chosen = kept;
                mostShared = shared;
            }
        }
        if (chosen != m_idle.end()) {
            Selection both = (*chosen)->selection;
            both.add(selection);
            if (both.keyed.size() <= MostRules && both.keptBefore == selection.keptBefore) {
                loaded = std::move(*chosen);
                m_idle.erase(chosen);
                rules = std::move(both);
            }
        }
        ++m_uses;
    }
    if (!loaded)
        loaded = std::make_unique<Loaded>();
    if (!loaded->cookie)
        loaded->cookie = CompiledMagic::magic().open(MAGIC_MIME);
    if (!loaded->cookie)
        return {};
    // The database it loaded until now stays while libmagic lets go of it.
    build(rules, &loaded->spare);
    void* buffers[] = {loaded->spare.data(), m_namedTests.data()};
    size_t sizes[] = {loaded->spare.size(), size_t(m_namedTests.size())};
    if (CompiledMagic::magic().loadBuffers(loaded->cookie, buffers, sizes, 2) != 0) {
        // Not a database this libmagic loads from memory: every blob takes the whole one.
        if (!m_loadFailed.exchange(true))
            spdlog::info("Blob descriptions take libmagic's whole database: a cut one does not load.");
        return {};
    }
    std::swap(loaded->rules, loaded->spare);
    loaded->selection = std::move(rules);
    std::lock_guard<std::mutex> lock(m_mutex);
    loaded->lastUse = ++m_uses;
    return loaded;
}

void MagicSubsetDatabase::give(std::unique_ptr<Loaded> loaded)
{
    // Each takes some hundred kilobytes: the ones used last are kept.
    constexpr size_t MostKept = 8;
    std::unique_ptr<Loaded> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(loaded));
    if (m_idle.size() > MostKept) {
        const auto oldest = std::min_element(m_idle.begin(), m_idle.end(), [](const auto& a, const auto& b) {
            return a->lastUse < b->lastUse;
        });
        dropped = std::move(*oldest);
        m_idle.erase(oldest);
    }
}

std::optional<QString> MagicSubsetDatabase::describe(const unsigned char* data, size_t size)
{
    if (!m_usable || m_loadFailed)
        return std::nullopt;
    Selection selection;
    if (!select(data, size, &selection))
        return std::nullopt;
    std::unique_ptr<Loaded> loaded = take(selection);
    if (!loaded)
        return std::nullopt;
    // Checks of libmagic's own that cannot claim the data are left out: the same answer.
    const int skipped = MagicBuiltinChecks::checksThatCannotClaim(data, size);
    CompiledMagic::magic().setflags(loaded->cookie, MAGIC_MIME | skipped);
    const char* answer = CompiledMagic::magic().buffer(loaded->cookie, data, size);
    QString description = !answer ? QString() : *answer ? QString::fromUtf8(answer) : QString();
    give(std::move(loaded));
    return description;
}
