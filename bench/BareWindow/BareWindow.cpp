// The baseline of the start-up benchmarks: a bare Qt Widgets program, linked with Qt
// Widgets alone, that shows an empty main window and writes "bare window painted" to
// standard error when the window is first painted.

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

namespace {

class BareWindow : public QMainWindow
{
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            std::fprintf(stderr, "bare window painted\n");
            std::fflush(stderr);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
