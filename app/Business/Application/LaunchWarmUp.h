#pragma once

#include <thread>

// Work the launch needs before its first window, done on threads of their own while the
// application object is made on the main thread:
// - the system's font configuration: fontconfig parses every file of it the first time a
//   font is looked up (several milliseconds of XML), and the first window cannot lay out a
//   word of text before that. fontconfig makes its configuration once for the process,
//   whichever thread asks first.
// - the schema patterns, compiled and checked against their own examples (a broken pattern
//   would misread every schema, and ends the program at once).
// The threads are waited for before the object goes: every way out of the launch that returns
// from main() waits for them, so nothing they make is destroyed under them.
class LaunchWarmUp
{
public:
    LaunchWarmUp();
    ~LaunchWarmUp();

    LaunchWarmUp(const LaunchWarmUp&) = delete;
    LaunchWarmUp& operator=(const LaunchWarmUp&) = delete;

    // Waits until the work is done. Called before the first font is looked up, so that the
    // main thread waits for the reading instead of doing it a second time.
    void wait();

private:
    // The font configuration takes longest, and is what the main thread waits for: the
    // patterns have a thread of their own rather than lengthen that wait.
    std::thread m_fontConfig;
    std::thread m_patterns;
};
