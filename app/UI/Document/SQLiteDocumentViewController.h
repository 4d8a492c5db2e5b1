#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class SQLiteDocument;

// Base of the controllers that fill a document window (the database tree and the four
// tabs): a view made once, on first use, and the document it serves. The window the
// view is placed in owns the view; the document owns the controller.
class SQLiteDocumentViewController : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteDocumentViewController(QObject* parent = nullptr);
    ~SQLiteDocumentViewController() override;

    QWidget* view();
    [[nodiscard]] bool isViewLoaded() const { return !m_view.isNull(); }
    // The page of the window that shows the view (a widget with a layout). The view goes
    // into its layout when it is made, or at once when it is already made: a page can stay
    // empty until its tab first comes to the front.
    void setViewContainer(QWidget* container);

    [[nodiscard]] SQLiteDocument* document() const;
    // Sent when the document sets the window up and again after every schema load.
    virtual void setDocument(SQLiteDocument* document);
    // Sent after the document's database was (re)initialised.
    virtual void restoredFromVersions() {}

protected:
    // Makes the view; the default is an empty page.
    virtual QWidget* loadView();
    // Sent once the view is made and placed: view() returns it from now on.
    virtual void viewDidLoad() {}

private:
    void placeView();

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_container;
    QPointer<SQLiteDocument> m_document;
};
