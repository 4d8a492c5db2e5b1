#pragma once

class QWidget;
class TabDocument;

// The workspace document whose window shows a tab document.
class TabDocumentHost
{
public:
    virtual ~TabDocumentHost() = default;

    // The tab document is closing: it leaves the window.
    virtual void removeDocumentFromWindow(TabDocument* document) = 0;
    // The window the host's sheets go on.
    [[nodiscard]] virtual QWidget* hostWindowForSheet() const = 0;
};
