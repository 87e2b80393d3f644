/*
 * Backs the probe helpers with Win32 calls: no runtime folder is needed, the start pipe's read end
 * is an inheritable handle whose number is put on the probe's command line, and probes run through
 * CreateProcessW on inheritable anonymous pipes. Reads poll with PeekNamedPipe, Kill ends the
 * probe with kKilledExitCode so both platforms report the same code, and the code is cached on the
 * first Wait.
 */
#include "support/instance_probe.h"

#include <windows.h>

namespace skysail::test {

namespace {

// The header keeps handles as std::intptr_t; -1, the closed marker, is also the value of
// INVALID_HANDLE_VALUE.
HANDLE Native(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t Id(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

std::wstring Wide(const std::string& utf8)
{
    const int size = static_cast<int>(utf8.size());
    // The first call only measures; a length of zero, for an empty or invalid string, gives an
    // empty result.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// One argument as the C runtime splits the command line again: quoted, with the quotes and
// the backslashes before them escaped.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, L'\\');
    return quoted + L"\"";
}

void CloseIfOpen(std::intptr_t& handle)
{
    // Reset to -1 after closing, so a second call, as the destructors make after Close, does
    // nothing.
    if (handle != -1)
        CloseHandle(Native(handle));
    handle = -1;
}

} // namespace

// The marks are named objects in the logon's namespace: nothing to point elsewhere.
ScopedRuntimeFolder::ScopedRuntimeFolder() = default;
ScopedRuntimeFolder::~ScopedRuntimeFolder() = default;

bool ScopedRuntimeFolder::Ready() const
{
    return true;
}

StartSignal::StartSignal()
{
    // The reading end is inherited by the probes, which are told its number.
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return;
    // Only the read end is inherited: a probe holding the write end would keep the pipe open after
    // Close.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    m_read = Id(readEnd);
    m_write = Id(writeEnd);
}

StartSignal::~StartSignal()
{
    Close();
    CloseReadEnd();
}

bool StartSignal::Fire(int count)
{
    const std::string bytes(static_cast<size_t>(count), 'g');
    DWORD wrote = 0;
    return m_write != kClosed && WriteFile(Native(m_write), bytes.data(), static_cast<DWORD>(count), &wrote, nullptr)
        && wrote == static_cast<DWORD>(count);
}

void StartSignal::Close()
{
    CloseIfOpen(m_write);
}

void StartSignal::CloseReadEnd()
{
    CloseIfOpen(m_read);
}

ProbeProcess::ProbeProcess(const std::vector<std::string>& args, const StartSignal* start)
{
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    HANDLE childInput = nullptr;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE childOutput = nullptr;
    // Each CreatePipe gives the read end first: the probe reads childInput and writes childOutput,
    // and this process holds the other two ends.
    if (!CreatePipe(&childInput, &input, &inherit, 0))
        return;
    if (!CreatePipe(&output, &childOutput, &inherit, 0)) {
        CloseHandle(childInput);
        CloseHandle(input);
        return;
    }
    // Our ends stay here: a probe holding one would never see its input end.
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    m_input = Id(input);
    m_output = Id(output);

    std::wstring command = Quoted(Wide(SKYSAIL_SINGLE_INSTANCE_PROBE));
    for (const std::string& arg : args)
        command += L" " + Quoted(Wide(arg));
    // No descriptor 3 here: the probe is told which inherited handle to read its start from.
    if (start && start->m_read != StartSignal::kClosed)
        command += L" " + std::to_wstring(start->m_read);

    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    // Inheriting handles passes the probe its pipe ends and, when one is given, the start pipe's
    // read end.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        // Only the process handle is kept, for Kill, Wait and the destructor.
        CloseHandle(process.hThread);
        m_process = Id(process.hProcess);
        m_started = true;
    }
    // The probe's ends are closed here whether or not it started, leaving the probe their only
    // holder.
    CloseHandle(childInput);
    CloseHandle(childOutput);
}

ProbeProcess::~ProbeProcess()
{
    CloseInput();
    if (m_started && !m_status) {
        Kill();
        Wait();
    }
    CloseIfOpen(m_output);
    // m_process holds a real handle only after a successful start.
    if (m_started)
        CloseHandle(Native(m_process));
}

char ProbeProcess::Read()
{
    // Anonymous pipes cannot be waited on with a time-out: look, then read what is there.
    const ULONGLONG deadline = GetTickCount64() + 10'000;
    DWORD available = 0;
    // PeekNamedPipe fails once the probe's end is closed; the loop then leaves with available 0
    // and Read returns '\0'.
    while (PeekNamedPipe(Native(m_output), nullptr, 0, nullptr, &available, nullptr) && available == 0) {
        if (GetTickCount64() > deadline)
            return '\0';
        Sleep(1);
    }
    char byte = '\0';
    DWORD got = 0;
    if (available == 0 || !ReadFile(Native(m_output), &byte, 1, &got, nullptr) || got != 1)
        return '\0';
    return byte;
}

bool ProbeProcess::Send(char byte)
{
    DWORD wrote = 0;
    return m_input != -1 && WriteFile(Native(m_input), &byte, 1, &wrote, nullptr) && wrote == 1;
}

void ProbeProcess::CloseInput()
{
    CloseIfOpen(m_input);
}

bool ProbeProcess::Kill()
{
    // The exit code given here is what Wait later reports.
    return m_started && !m_status && TerminateProcess(Native(m_process), kKilledExitCode);
}

int ProbeProcess::Wait()
{
    if (m_status)
        return *m_status;
    if (!m_started)
        return -1;
    DWORD code = 0;
    // Blocks with no time-out until the probe ends; the destructor calls Kill first.
    if (WaitForSingleObject(Native(m_process), INFINITE) != WAIT_OBJECT_0
        || !GetExitCodeProcess(Native(m_process), &code))
        return -1;
    m_status = static_cast<int>(code);
    return *m_status;
}

} // namespace skysail::test
