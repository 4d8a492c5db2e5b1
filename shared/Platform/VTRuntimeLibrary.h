#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

// A library loaded while the program runs, for a feature most runs never use: the
// program starts without it. A subclass names the library and takes its functions by
// name in its constructor; errorText() says why the library cannot serve (not found, a
// function missing, a failed set-up). Once loaded it stays loaded for the rest of the
// process.
class VTRuntimeLibrary
{
public:
    // Loads lib`name`.so.`majorVersion`.
    VTRuntimeLibrary(const QString& name, int majorVersion);

    // Sets `function` to the library's function (or variable) `name`; null when it has none.
    template<typename Function>
    void resolve(Function& function, const char* name)
    {
        function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
        if (m_loaded && !function)
            m_missing << QString::fromLatin1(name);
    }

    // Loaded, every function asked for so far found, and no failure set.
    [[nodiscard]] bool loaded() const { return m_loaded && m_missing.isEmpty() && m_failure.isEmpty(); }
    // Empty while loaded() is true.
    [[nodiscard]] QString errorText() const;

protected:
    // The library's own set-up failed: it cannot serve, for `reason`.
    void setFailure(const QString& reason) { m_failure = reason; }

private:
    QLibrary m_library;
    bool m_loaded = false;
    QString m_loadError;
    QStringList m_missing;
    QString m_failure;
};
