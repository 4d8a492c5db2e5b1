#pragma once

#include <QLineEdit>

#include <functional>

// A one-line field that, after Return has done what it always does (the field hands
// its text on), runs a stored continuation: Return in a filter value applies the filter.
class KWZCustomTextView : public QLineEdit
{
    Q_OBJECT
public:
    using Continuation = std::function<void(KWZCustomTextView* textView)>;

    explicit KWZCustomTextView(QWidget* parent = nullptr);

    [[nodiscard]] const Continuation& plainReturnKeyDownContinuation() const { return m_continuation; }
    void setPlainReturnKeyDownContinuation(Continuation continuation) { m_continuation = std::move(continuation); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Continuation m_continuation;
};
