#pragma once

#include <QPointer>
#include <QScrollArea>

// One of two scroll views kept at the same scroll position: scrolling either moves the
// other, and `isMirroring` keeps the other from echoing the move back.
class VTMirroredScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit VTMirroredScrollView(QWidget* parent = nullptr);

    // Set on both views of a pair, each to the other.
    [[nodiscard]] VTMirroredScrollView* mirrorView() const { return m_mirrorView; }
    void setMirrorView(VTMirroredScrollView* mirrorView) { m_mirrorView = mirrorView; }
    [[nodiscard]] bool isMirroring() const { return m_isMirroring; }
    void setIsMirroring(bool isMirroring) { m_isMirroring = isMirroring; }

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    QPointer<VTMirroredScrollView> m_mirrorView;
    bool m_isMirroring = false;
};
