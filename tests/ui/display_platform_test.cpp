/*
 * Tests how the QT_QPA_PLATFORM value is chosen from the session's variables, how the real
 * environment is read and written, and which platforms can place the float window. In every case
 * here where the user has set a platform, nothing is chosen, and only the wayland platforms are
 * reported as unable to place windows.
 */
#include "ui/display_platform.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace skysail {
namespace {

TEST(DisplayPlatform, ChosenFromTheEnvironment)
{
    // Each row gives the user's QT_QPA_PLATFORM if set, whether Wayland and X11 displays exist,
    // and the value chosen; nullopt means the variable is left alone. With both displays, xcb is
    // listed first and wayland second, so Qt tries xcb before falling back.
    const struct
    {
        const char* what;
        std::optional<QByteArray> userPlatform;
        bool wayland;
        bool x11;
        std::optional<QByteArray> chosen;
    } cases[] = {
        { "an X session", std::nullopt, false, true, std::nullopt },
        { "a Wayland session with XWayland", std::nullopt, true, true, "xcb;wayland" },
        { "Wayland alone", std::nullopt, true, false, "wayland" },
        { "no display at all", std::nullopt, false, false, std::nullopt },
        { "the user's Wayland in a Wayland session", "wayland", true, true, std::nullopt },
        { "the user's xcb", "xcb", true, true, std::nullopt },
        { "the user's headless run", "offscreen", false, false, std::nullopt },
        { "the user's choice without a session", "offscreen", true, false, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseDisplayPlatform({ c.userPlatform, c.wayland, c.x11 }), c.chosen);
    }
}

// The environment as the program reads it, and what it leaves for Qt.
TEST(DisplayPlatform, ReadsAndSetsTheEnvironment)
{
    // Saved so the process environment can be restored afterwards; a null QByteArray marks a
    // variable that was unset, as opposed to one set empty.
    const QByteArray saved[] = { qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY") };
    const char* const names[] = { "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY" };

    qunsetenv("QT_QPA_PLATFORM");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    qputenv("DISPLAY", ":1");
    const DisplayEnvironment session = CurrentDisplayEnvironment();
    EXPECT_FALSE(session.userPlatform);
    EXPECT_TRUE(session.wayland);
    EXPECT_TRUE(session.x11);
    // Writes the choice into the environment: with both displays present and no user value it is
    // xcb;wayland.
    ApplyDisplayPlatform();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));

    // An empty variable is no choice and no display.
    qputenv("QT_QPA_PLATFORM", "");
    qputenv("DISPLAY", "");
    const DisplayEnvironment empty = CurrentDisplayEnvironment();
    EXPECT_FALSE(empty.userPlatform);
    EXPECT_FALSE(empty.x11);
    ApplyDisplayPlatform();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));

    // A value already set survives ApplyDisplayPlatform unchanged.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ApplyDisplayPlatform();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));

    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

TEST(DisplayPlatform, OnlyWaylandCannotPlaceTheFloatWindow)
{
    // Only the wayland platforms fail to place windows. xcb inside a Wayland session also gets
    // X11BypassWindowManagerHint, and every other row gets no extra flags.
    const struct
    {
        const char* platform;
        bool waylandSession;
        bool places;
        Qt::WindowFlags extra;
    } cases[] = {
        { "xcb", false, true, {} },
        { "xcb", true, true, Qt::X11BypassWindowManagerHint },
        { "wayland", true, false, {} },
        { "wayland-egl", true, false, {} },
        { "offscreen", false, true, {} },
        { "offscreen", true, true, {} },
        { "windows", false, true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + (c.waylandSession ? " in a Wayland session" : ""));
        const QString platform = QString::fromLatin1(c.platform);
        EXPECT_EQ(PlatformPlacesWindows(platform), c.places);
        // A platform that places windows gives an empty status; one that cannot gives
        // kFloatNotPlacedStatus.
        EXPECT_EQ(PlacementStatus(platform), c.places ? QString() : kFloatNotPlacedStatus);
        EXPECT_EQ(FloatWindowExtraFlags(platform, c.waylandSession), c.extra);
    }
}

} // namespace
} // namespace skysail
