#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace skysail::test {

// Points SKYSAIL_RUNTIME_DIR at a fresh private folder for the object's lifetime, so that the
// single-instance marks of a test, and of the probes it starts (they inherit the
// environment), never meet those of a running program.
class ScopedRuntimeFolder
{
public:
    ScopedRuntimeFolder();
    ~ScopedRuntimeFolder();
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    // The runtime folder (mode 0700) and the temporary folder around it.
    const std::string& Path() const { return m_path; }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    std::string m_path;
    std::optional<std::string> m_previous;
};

// A mark name no other test or process uses.
std::string UniqueMarkName(const std::string& tag);

// The single-instance probe (support/probes/single_instance_probe.cpp) as a child process,
// with pipes to its standard input and output.
class ProbeProcess
{
public:
    // The probe's arguments; startFd, when given, becomes the probe's descriptor 3.
    explicit ProbeProcess(const std::vector<std::string>& args, int startFd = -1);
    // Closes its input, then kills and reaps it if it has not ended.
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The next byte it writes; '\0' when it ended, or wrote nothing for ten seconds.
    char Read();
    bool Send(char byte);
    void CloseInput();
    // Waits for it to end: its exit code, or 128 + the signal that ended it.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::optional<int> m_status;
};

// Runs "once NAME" to its end: 0 held, 1 taken elsewhere, 2 unavailable.
int ProbeOnce(const std::string& name);

} // namespace skysail::test
