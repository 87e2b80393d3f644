// The platform layer on the Windows side, checked where the POSIX tests check theirs: the
// settings folder path, folder creation, regular files, code page 936 and the single-instance
// mark.
// Built with mingw-w64 by scripts/test-windows and run under Wine; no Qt, no test library.
//
//   platform_windows_test              run every check
//   platform_windows_test once NAME    try the mark; exit 0 held, 1 taken elsewhere, 2 unavailable
//   platform_windows_test hold NAME    try the mark, write H, T or U to standard output, then
//                                      keep it until ended from outside
#include "platform/charset_codec.h"
#include "platform/cp936.h"
#include "platform/folders.h"
#include "platform/regular_file.h"
#include "platform/single_instance.h"
#include "platform/user_name.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace {

using skysail::SingleInstanceMark;

// Totals for the summary line; any failure makes the exit code 1.
int g_passed = 0;
int g_failed = 0;

// Prints one "ok" or "FAIL" line per check, with the detail after a colon when given. Flushing
// each line keeps earlier results visible if a later check crashes or hangs.
void Check(bool ok, const std::string& name, const std::string& detail = {})
{
    if (ok) {
        ++g_passed;
        std::printf("ok   %s\n", name.c_str());
    } else {
        ++g_failed;
        std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
}

// Two hex digits and a space per byte; part holds those three characters plus the terminator
// snprintf writes. Empty input prints "(empty)" so a missing result is visible in a failure
// detail.
std::string Hex(std::string_view bytes)
{
    std::string out;
    char part[4];
    for (const char c : bytes) {
        std::snprintf(part, sizeof(part), "%02X ", static_cast<unsigned char>(c));
        out += part;
    }
    return out.empty() ? "(empty)" : out;
}

// Four hex digits per UTF-16 unit, so "A" shows as "0041 ".
std::string Hex(std::u16string_view units)
{
    std::string out;
    char part[8];
    for (const char16_t unit : units) {
        std::snprintf(part, sizeof(part), "%04X ", static_cast<unsigned>(unit));
        out += part;
    }
    return out.empty() ? "(empty)" : out;
}

// The first WideCharToMultiByte call, with no buffer, returns the byte count; the second fills a
// string of exactly that size. The length is passed, so no terminator is converted, and a failed
// count yields an empty string.
std::string Utf8(std::wstring_view wide)
{
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

// On Windows wchar_t is 16 bits, so each char16_t unit is copied unchanged, surrogates included.
std::wstring Wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// A universal character name cannot spell a lone surrogate in a u"" literal, so tests that need
// one list the units instead.
std::u16string Units(std::initializer_list<char16_t> list)
{
    return std::u16string(list);
}

// ---- settings folder path and user name

void CheckPaths()
{
    Check(skysail::WindowsSettingsFolderOf("alice") == "C:\\Users\\alice\\Documents\\Skysail", "path: named user");
    // An empty name is not replaced; it leaves two backslashes side by side.
    Check(skysail::WindowsSettingsFolderOf("") == "C:\\Users\\\\Documents\\Skysail", "path: unreadable user name");
    Check(skysail::WindowsSettingsFolderOf("\xE4\xBA\x91\xE5\xB8\x86")
            == "C:\\Users\\\xE4\xBA\x91\xE5\xB8\x86\\Documents\\Skysail",
        "path: name outside ASCII kept as it is");

    // The login name, as the system's own environment of the logon states it.
    wchar_t expected[256] = {};
    // GetEnvironmentVariableW returns the length without terminator when the value fits, the
    // needed size when it does not, and 0 when the variable is missing; the bounds on length
    // reject both failures.
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", expected, 256);
    const std::string name = skysail::UserName();
    Check(length > 0 && length < 256 && name == Utf8(std::wstring_view(expected, length)),
        "user name: the logon's account", "got \"" + name + "\"");
    // expected was zero-filled, so the value read here ends at its terminator.
    Check(skysail::WindowsSettingsFolderOf(name) == "C:\\Users\\" + Utf8(expected) + "\\Documents\\Skysail",
        "path: for the current user");
}

// ---- folder creation

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out before that bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CheckFolders()
{
    wchar_t temp[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without terminator, or a larger needed size when the buffer
    // is too small; 0 or a length over MAX_PATH means there is no usable path.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        Check(false, "folders: a temporary folder to work in");
        return;
    }
    // The temporary path ends in a backslash, so the name is appended directly; the process id
    // keeps separate runs apart.
    const std::wstring root = std::wstring(temp) + L"skysail-test-" + std::to_wstring(GetCurrentProcessId());
    // Three missing levels, the last named outside ASCII, so both level-by-level creation and
    // UTF-16 names are exercised.
    const std::u16string deep = std::u16string(root.begin(), root.end()) + u"\\Documents\\Skysail\\\u6C34\u5370";
    const std::wstring deepWide = Wide(deep);

    // A leftover tree with the same name would make the creation checks prove nothing.
    Check(!IsFolder(root), "folders: start from nothing");
    Check(skysail::CreateFolders(deep) && IsFolder(deepWide), "folders: every missing level made");
    Check(skysail::CreateFolders(deep) && IsFolder(deepWide), "folders: already there is success");
    Check(!skysail::CreateFolders(u""), "folders: empty path refused");

    // A file where a folder should go.
    const std::wstring file = root + L"\\taken";
    // CREATE_NEW fails if the name is already taken; the handle is closed at once because only the
    // file's presence matters.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    const std::u16string under(file.begin(), file.end());
    // The handle test sits inside the check, so a file that could not be made fails here instead
    // of passing without a file in the way.
    Check(handle != INVALID_HANDLE_VALUE && !skysail::CreateFolders(under + u"\\below"), "folders: a file in the way");

    // The file must go before root can be removed.
    DeleteFileW(file.c_str());
    // RemoveDirectoryW removes only empty folders, so levels go deepest first. Each pass cuts the
    // path at its last backslash: the innermost folder, then Skysail, then Documents, stopping
    // once only root is left.
    for (std::wstring path = deepWide; path.size() > root.size(); path.resize(path.rfind(L'\\')))
        RemoveDirectoryW(path.c_str());
    RemoveDirectoryW(root.c_str());
    Check(!IsFolder(root), "folders: cleaned up");
}

// ---- regular files

const char* StatusName(skysail::FileReadStatus status)
{
    using skysail::FileReadStatus;
    // Gives a failing check a readable status; "?" covers a value outside the listed ones.
    switch (status) {
    case FileReadStatus::Ok:
        return "Ok";
    case FileReadStatus::Missing:
        return "Missing";
    case FileReadStatus::NotRegular:
        return "NotRegular";
    case FileReadStatus::TooLarge:
        return "TooLarge";
    case FileReadStatus::Unreadable:
        return "Unreadable";
    case FileReadStatus::Cancelled:
        return "Cancelled";
    }
    return "?";
}

void CheckRegularFiles()
{
    using skysail::FileReadStatus;
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        Check(false, "regular file: a temporary folder to work in");
        return;
    }
    const std::wstring root = std::wstring(temp) + L"skysail-file-" + std::to_wstring(GetCurrentProcessId());
    // The result is not checked; if creation fails, the file check below fails.
    CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring file = root + L"\\\u6C34\u5370.bmp";
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // WriteFile runs only for a valid handle; otherwise written stays 0 and the next check fails.
    const bool made = handle != INVALID_HANDLE_VALUE && WriteFile(handle, "BM1234", 6, &written, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    Check(made && written == 6, "regular file: made one to read");
    // A folder whose name looks like an image file, so the extension cannot decide the status.
    const std::wstring folder = root + L"\\a.png";
    CreateDirectoryW(folder.c_str(), nullptr);

    // A pipe a server waits on: opening it would connect, and a read would wait for the server.
    const std::wstring pipeName = L"\\\\.\\pipe\\skysail-test-" + std::to_wstring(GetCurrentProcessId());
    // One instance, byte mode, 512-byte buffers. This process keeps the server end, unconnected,
    // until the cases are done, so the served-pipe case finds a live server.
    const HANDLE pipe
        = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    Check(pipe != INVALID_HANDLE_VALUE, "regular file: a pipe to refuse");

    struct Case
    {
        const char* what;
        std::wstring path;
        FileReadStatus status;
    };
    // A pipe name with no server is expected to count as Missing, and one with a server as
    // NotRegular, like the null device.
    const Case cases[] = {
        { "a file", file, FileReadStatus::Ok },
        { "a folder named a.png", folder, FileReadStatus::NotRegular },
        { "missing", root + L"\\missing.png", FileReadStatus::Missing },
        { "under a missing folder", root + L"\\no\\x.png", FileReadStatus::Missing },
        { "the null device", L"NUL", FileReadStatus::NotRegular },
        { "a pipe nobody serves", L"\\\\.\\pipe\\skysail-none", FileReadStatus::Missing },
        { "a served pipe", pipeName, FileReadStatus::NotRegular },
    };
    for (const Case& c : cases) {
        // A new RegularFile per case keeps the previous case's handle out of the next.
        skysail::RegularFile opened;
        const FileReadStatus status = opened.Open(std::u16string(c.path.begin(), c.path.end()));
        Check(status == c.status, std::string("regular file: ") + c.what, StatusName(status));
    }

    skysail::RegularFile opened;
    char buffer[16] = {};
    // The && chain stops at the first failure: Open must succeed, Size must report the 6 bytes
    // written, a 16-byte Read must return just those 6, and a further Read must return 0 at the
    // end.
    const bool read = opened.Open(std::u16string(file.begin(), file.end())) == FileReadStatus::Ok && opened.Size() == 6
        && opened.Read(buffer, sizeof(buffer)) == 6 && opened.Read(buffer, 1) == 0;
    Check(read && std::string_view(buffer, 6) == "BM1234", "regular file: read whole, then the end");
    opened.Close();

    // The server end is closed only now, after the served-pipe case has used it.
    if (pipe != INVALID_HANDLE_VALUE)
        CloseHandle(pipe);
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    // root goes last, once the file and folder inside it are gone.
    RemoveDirectoryW(root.c_str());
}

// ---- code page 936

void CheckEncode(const std::u16string& text, std::string_view gbk, const std::string& name)
{
    const std::string got = skysail::Cp936Encode(text);
    // Hex output ends in a space, so "got" and "want" stay apart in the detail.
    Check(got == gbk, "cp936 encode: " + name, "got " + Hex(got) + "want " + Hex(gbk));
}

void CheckDecode(std::string_view gbk, const std::u16string& text, const std::string& name)
{
    const std::u16string got = skysail::Cp936Decode(gbk);
    Check(got == text, "cp936 decode: " + name, "got " + Hex(got) + "want " + Hex(text));
}

void CheckCp936()
{
    const std::u16string text = u"\u4E91\u5E06\u5FEB\u8D34 v1.2 \u6C34\u5370[\u221A]\u20AC";
    Check(skysail::Cp936Decode(skysail::Cp936Encode(text)) == text, "cp936: round trip of a caption");
    CheckEncode(u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4", "two ideographs");
    CheckEncode(u"", "", "empty");
    CheckDecode("", u"", "empty");

    // What GBK cannot hold becomes "?": one per surrogate pair, one per lone surrogate, and
    // no look-alike stands in for a missing letter.
    CheckEncode(u"\U0001F600", "?", "surrogate pair");
    CheckEncode(Units({ 0xD800 }), "?", "lone high surrogate");
    CheckEncode(Units({ u'a', 0xDC00, u'b' }), "a?b", "lone low surrogate");
    CheckEncode(u"\uAC00", "?", "Hangul");
    CheckEncode(u"\u00C4\u0100", "??", "Latin letters outside GBK");
    CheckEncode(Units({ 0x0080 }), "?", "C1 control");
    // These private-use units have no bytes in the code page, unlike those in the cases below.
    CheckEncode(Units({ 0xE865, 0xF8F4 }), "??", "private use past the code page's");

    // The euro sign has the single byte 80.
    CheckEncode(u"\u20AC", "\x80", "euro sign");
    CheckDecode("\x80", u"\u20AC", "euro sign");

    struct Case
    {
        std::string_view gbk;
        std::u16string text;
        bool roundTrips;
        const char* name;
    };
    using namespace std::string_view_literals;
    // The sv literals keep the zero byte in "a\x00b", where a plain char pointer would end.
    // Strings are split where a hex escape would swallow the next letter, since "\xFFb" would read
    // as one escape. Cases with a cut-off or orphaned lead byte decode to U+FFFD, so they are
    // checked in one direction only.
    const Case cases[] = {
        { "\xFF"
          "b"sv,
            Units({ 0xF8F5, u'b' }), true, "byte FF" },
        { "\xAA\xA1\xA1\x40"sv, Units({ 0xE000, 0xE4C6 }), true, "user-defined areas, first" },
        { "\xAF\xFE\xF8\xA1\xFE\xFE"sv, Units({ 0xE233, 0xE234, 0xE4C5 }), true, "user-defined areas, edges" },
        { "\xA1\x7E\xA1\x80\xA7\xA0"sv, Units({ 0xE504, 0xE505, 0xE765 }), true, "user-defined area skips 7F" },
        { "\xA2\xAB\xA2\xE3\xFE\x50\xFE\x51\xFE\xA0"sv, Units({ 0xE766, 0xE76C, 0xE815, 0xE816, 0xE864 }), true,
            "unassigned symbol pairs" },
        { "\x80\xD6\xD0"sv, Units({ 0x20AC, 0x4E2D }), true, "euro and ideograph" },
        { "\xFD\x9C\xFE\x40"sv, Units({ 0xF92C, 0xFA0C }), true, "compatibility ideographs" },
        { "a\x00"
          "b"sv,
            Units({ u'a', 0, u'b' }), true, "zero byte kept" },
        // A lead byte without a trail is one replacement; what follows it is read on its own.
        { "\x81\"A"sv, Units({ 0xFFFD, u'"', u'A' }), false, "lead byte before a quote" },
        { "\x81\x7F"
          "A"sv,
            Units({ 0xFFFD, 0x7F, u'A' }), false, "lead byte before 7F" },
        { "a\xD6"sv, Units({ u'a', 0xFFFD }), false, "lead byte cut off" },
        { "\xD6\xD6\xD0"sv, Units({ 0x79CD, 0xFFFD }), false, "pair then cut-off lead" },
    };
    for (const Case& c : cases) {
        CheckDecode(c.gbk, c.text, c.name);
        if (c.roundTrips)
            CheckEncode(c.text, c.gbk, c.name);
    }

    // The table covers the whole code space: every single byte and every lead-trail pair is
    // one character that encodes back to the same bytes.
    int chars = 0;
    int wrong = 0;
    std::string first;
    // Counts each byte sequence tried. A sequence passes only if it decodes to one unit other than
    // U+FFFD and encodes back to the same bytes. wrong++ == 0 holds only for the first failure,
    // whose hex is kept for the detail.
    const auto roundTrip = [&](std::string_view bytes) {
        ++chars;
        const std::u16string decoded = skysail::Cp936Decode(bytes);
        const bool ok = decoded.size() == 1 && decoded[0] != 0xFFFD && skysail::Cp936Encode(decoded) == bytes;
        if (!ok && wrong++ == 0)
            first = Hex(bytes) + "-> " + Hex(decoded);
    };
    // Bytes that GbkCharLength reports as length 1 stand alone; the rest are lead bytes, tried in
    // the pairs below.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char single = static_cast<char>(byte);
        if (skysail::GbkCharLength(static_cast<unsigned char>(byte)) == 1)
            roundTrip(std::string_view(&single, 1));
    }
    // Leads 81 to FE give 126 values; trails run from 40 to FE, and IsGbkTrail keeps only the
    // valid ones.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[] = { static_cast<char>(lead), static_cast<char>(trail) };
            if (skysail::IsGbkTrail(static_cast<unsigned char>(trail)))
                roundTrip(std::string_view(pair, 2));
        }
    }
    // The expected count is 130 single bytes plus 126 leads times 190 trails, 130 + 23940 = 24070.
    // If either classifier admits more or fewer bytes, the check fails even when each round trip
    // works.
    Check(chars == 130 + 126 * 190 && wrong == 0, "cp936: every byte and pair round trips",
        std::to_string(chars) + " characters, " + std::to_string(wrong) + " wrong, first " + first);

    std::u16string decoded;
    // decoded is reused across these calls; each call must report success and overwrite it.
    Check(skysail::DecodeCharset("\xD6\xD0", "GBK", decoded) && decoded == u"\u4E2D", "charset: GBK by any case");
    Check(skysail::DecodeCharset("\xE4\xB8\xAD", "utf-8", decoded) && decoded == u"\u4E2D", "charset: utf-8");
    Check(skysail::DecodeCharset("\xA4\xA4", "big5", decoded) && decoded == u"\u4E2D", "charset: big5");
    Check(skysail::DecodeCharset("", "utf-8", decoded) && decoded.empty(), "charset: empty bytes");
    // An unknown charset name gives false.
    Check(!skysail::DecodeCharset("abc", "x-unknown", decoded), "charset: unknown name refused");
}

// ---- single-instance mark

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    // GetModuleFileNameW returns the number of characters copied, so the string holds only the
    // path.
    return std::wstring(path, length);
}

// The started copy of this program: its process handle and the read end of the pipe carrying its
// standard output; Close releases both.
struct Child
{
    PROCESS_INFORMATION process {};
    HANDLE output = nullptr;
};

// Starts this program again with a mode and a mark name; its standard output comes back
// through a pipe.
std::optional<Child> Start(const wchar_t* mode, const std::string& name)
{
    // The inheritable attributes make both pipe ends inheritable; the read end is then made
    // non-inheritable, so only the write end reaches the child.
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return std::nullopt;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring self = OwnPath();
    // The program path is quoted in case it holds spaces; the name is widened byte by byte, which
    // fits the ASCII names used here.
    std::wstring command = L"\"" + self + L"\" " + mode + L" " + std::wstring(name.begin(), name.end());
    Child child;
    // bInheritHandles TRUE passes the write end and the standard handles to the child.
    const BOOL started = CreateProcessW(
        self.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child.process);
    // The parent closes its copy of the write end whether or not the start worked. The child's
    // copy is then the last one, so a ReadFile on the read end ends when the child exits instead
    // of waiting forever.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return std::nullopt;
    }
    // Only the process handle is needed later.
    CloseHandle(child.process.hThread);
    child.output = readEnd;
    return child;
}

void Close(Child& child)
{
    CloseHandle(child.output);
    CloseHandle(child.process.hProcess);
}

// Exit code of a child of mode "once", or -1.
int ProbeOnce(const std::string& name)
{
    std::optional<Child> child = Start(L"once", name);
    if (!child)
        return -1;
    // code starts at -1 and keeps it if the child has not ended within 30000 ms, so a hang reads
    // as neither held nor taken.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(child->process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(child->process.hProcess, &code);
    Close(*child);
    return static_cast<int>(code);
}

bool EventExists(const std::string& name)
{
    // Looks for the mark as a named event in the Local namespace; OpenEventW returns null when no
    // event has that name.
    const std::wstring object = L"Local\\" + std::wstring(name.begin(), name.end());
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, object.c_str());
    if (!event)
        return false;
    CloseHandle(event);
    return true;
}

void CheckSingleInstance()
{
    // The process id keeps this run's mark apart from other runs.
    const std::string name = "skysail-test-" + std::to_string(GetCurrentProcessId());
    Check(ProbeOnce(name) == 0, "mark: free when nobody holds it");
    Check(!EventExists(name), "mark: a finished holder leaves no event behind");
    {
        // The mark lives until the closing brace; its release there is what the probe after the
        // block tests.
        const SingleInstanceMark mark(name);
        Check(mark.IsHeld(), "mark: taken here");
        Check(EventExists(name), "mark: a named event in the logon's local namespace");
        // A second mark of the same name, in the process that holds it, reports TakenElsewhere
        // rather than Held.
        Check(SingleInstanceMark(name).GetState() == SingleInstanceMark::State::TakenElsewhere,
            "mark: a second one here is refused");
        Check(ProbeOnce(name) == 1, "mark: a second process sees it");
        Check(ProbeOnce(name + "-other") == 0, "mark: another name is another mark");
    }
    Check(ProbeOnce(name) == 0, "mark: let go when the holder drops it");

    // A holder that is killed, not one that ends in order.
    std::optional<Child> holder = Start(L"hold", name);
    char state = 0;
    DWORD got = 0;
    // hold mode writes its letter before it sleeps, so ReadFile blocks only until the child has
    // tried the mark; state stays 0 if nothing arrives.
    const bool reported = holder && ReadFile(holder->output, &state, 1, &got, nullptr) && got == 1;
    Check(reported && state == 'H', "mark: taken by another process", std::string("reported ") + state);
    Check(SingleInstanceMark(name).GetState() == SingleInstanceMark::State::TakenElsewhere,
        "mark: seen here while the other process holds it");
    if (holder) {
        // The child is killed with exit code 9 rather than ended in order. The wait lets the
        // system finish tearing it down, so the event lookup that follows sees its handles closed.
        TerminateProcess(holder->process.hProcess, 9);
        WaitForSingleObject(holder->process.hProcess, 30000);
        Close(*holder);
    }
    Check(!EventExists(name), "mark: gone with the killed process");
    Check(SingleInstanceMark(name).IsHeld(), "mark: free again after the holder was killed");
}

// Gives hold mode one letter per state; Unavailable leaves the switch and gets 'U'.
char Code(SingleInstanceMark::State state)
{
    switch (state) {
    case SingleInstanceMark::State::Held:
        return 'H';
    case SingleInstanceMark::State::TakenElsewhere:
        return 'T';
    case SingleInstanceMark::State::Unavailable:
        break;
    }
    return 'U';
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "once") == 0) {
        // The temporary mark lives only for this switch condition. A state outside the three cases
        // falls through to the argument check below, which returns 3.
        switch (SingleInstanceMark(argv[2]).GetState()) {
        case SingleInstanceMark::State::Held:
            return 0;
        case SingleInstanceMark::State::TakenElsewhere:
            return 1;
        case SingleInstanceMark::State::Unavailable:
            return 2;
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        // The mark stays held while the process sleeps until it is terminated; the return is
        // reached only if the sleep ends.
        const SingleInstanceMark mark(argv[2]);
        std::putchar(Code(mark.GetState()));
        std::fflush(stdout);
        Sleep(INFINITE);
        return 0;
    }
    // Any other argument shape exits with 3, a code that neither mode nor the full run returns.
    if (argc != 1)
        return 3;

    CheckPaths();
    CheckFolders();
    CheckCp936();
    CheckRegularFiles();
    CheckSingleInstance();
    std::printf("windows: %d passed, %d failed\n", g_passed, g_failed);
    // Exit 0 only when no check failed.
    return g_failed == 0 ? 0 : 1;
}
