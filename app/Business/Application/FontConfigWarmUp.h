#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the launch goes on.
// fontconfig parses every file of its configuration the first time a font is looked up
// (several milliseconds of XML); the first window cannot lay out a word of text before
// that, and the application object is made meanwhile on the main thread.
// fontconfig makes its configuration once for the process whichever thread asks first.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();

    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits until the configuration is read. Called before the first font is looked up,
    // so that the main thread waits for the reading instead of doing it a second time.
    void wait();

private:
    std::thread m_thread;
};
