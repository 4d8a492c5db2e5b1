#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

// A library loaded while the program runs, for a feature most runs never use: the
// program starts without it. Its functions are taken by name; errorText() says why the
// library cannot serve (not found, or a function missing). Once loaded it stays loaded
// for the rest of the process.
class VTRuntimeLibrary
{
public:
    // Loads lib`name`.so.`majorVersion`.
    VTRuntimeLibrary(const QString& name, int majorVersion);

    // Sets `function` to the library's function `name`; null when it has none.
    template<typename Function>
    void resolve(Function& function, const char* name)
    {
        function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
        if (m_loaded && !function)
            m_missing << QString::fromLatin1(name);
    }

    // Loaded, and every function asked for so far was found.
    [[nodiscard]] bool isUsable() const { return m_loaded && m_missing.isEmpty(); }
    // Empty while usable.
    [[nodiscard]] QString errorText() const;

private:
    QLibrary m_library;
    bool m_loaded = false;
    QString m_loadError;
    QStringList m_missing;
};
