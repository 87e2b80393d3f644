#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skysail::test {

// Keeps the single-instance marks of a test, and of the probes it starts, apart from those
// of a running program. POSIX: points SKYSAIL_RUNTIME_DIR at a fresh private folder for the
// object's lifetime (the probes inherit the environment). Windows: the marks are named
// objects of the logon, and the unique names (UniqueMarkName) alone keep them apart.
class ScopedRuntimeFolder
{
public:
    ScopedRuntimeFolder();
    ~ScopedRuntimeFolder();
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    // Whether the marks are kept apart.
    bool Ready() const;
    // POSIX: the runtime folder (mode 0700) and the temporary folder around it.
    const std::string& Path() const { return m_path; }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    std::string m_path;
    std::optional<std::string> m_previous;
};

// A mark name no other test or process uses.
std::string UniqueMarkName(const std::string& tag);

// What Wait() returns for a probe ended with Kill(): 128 + SIGKILL, as a shell reports it.
inline constexpr int kKilledExitCode = 128 + 9;

// One pipe to wake several probes of mode "rounds" at once: each reads one byte of it.
class StartSignal
{
public:
    StartSignal();
    ~StartSignal();
    StartSignal(const StartSignal&) = delete;
    StartSignal& operator=(const StartSignal&) = delete;

    bool Ready() const { return m_read != kClosed && m_write != kClosed; }
    // Writes this many start bytes in one go.
    bool Fire(int count);
    // Closes the writing end: every probe reading it sees the end.
    void Close();
    // Closes this process's copy of the reading end, once every probe has its own.
    void CloseReadEnd();

private:
    friend class ProbeProcess;
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_read = kClosed; // a descriptor on POSIX, a HANDLE on Windows
    std::intptr_t m_write = kClosed;
};

// The single-instance probe (support/probes/single_instance_probe.cpp) as a child process,
// with pipes to its standard input and output.
class ProbeProcess
{
public:
    // The probe's arguments; a start signal, when given, is the one mode "rounds" reads.
    explicit ProbeProcess(const std::vector<std::string>& args, const StartSignal* start = nullptr);
    // Closes its input, then kills and reaps it if it has not ended.
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    bool Started() const { return m_started; }
    // The next byte it writes; '\0' when it ended, or wrote nothing for ten seconds.
    char Read();
    bool Send(char byte);
    void CloseInput();
    // Ends it at once, as the system ends a process that is killed.
    bool Kill();
    // Waits for it to end: its exit code, or 128 + the signal that ended it.
    int Wait();

private:
    bool m_started = false;
    std::intptr_t m_process = -1; // pid on POSIX, process HANDLE on Windows
    std::intptr_t m_input = -1;
    std::intptr_t m_output = -1;
    std::optional<int> m_status;
};

// Runs "once NAME" to its end: 0 held, 1 taken elsewhere, 2 unavailable.
int ProbeOnce(const std::string& name);

} // namespace skysail::test
