/*
 * Chooses Qt's display platform from the environment before the application starts, and tells the
 * UI whether the float window can place itself and which extra flags it needs.
 */
#include "ui/display_platform.h"

#include <QGuiApplication>

namespace skysail {

DisplayEnvironment CurrentDisplayEnvironment()
{
    DisplayEnvironment environment;
    if (const QByteArray chosen = qgetenv("QT_QPA_PLATFORM"); !chosen.isEmpty())
        environment.userPlatform = chosen;
    environment.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    environment.x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    return environment;
}

std::optional<QByteArray> ChooseDisplayPlatform(const DisplayEnvironment& environment)
{
    // Worked cases: QT_QPA_PLATFORM set, or no WAYLAND_DISPLAY, leaves Qt its choice; Wayland with
    // DISPLAY gives "xcb;wayland"; Wayland alone gives "wayland".
    if (environment.userPlatform || !environment.wayland)
        return std::nullopt;
    if (environment.x11)
        return QByteArrayLiteral("xcb;wayland");
    return QByteArrayLiteral("wayland");
}

void ApplyDisplayPlatform()
{
    if (const std::optional<QByteArray> platform = ChooseDisplayPlatform(CurrentDisplayEnvironment()))
        qputenv("QT_QPA_PLATFORM", *platform);
}

bool PlatformPlacesWindows(const QString& platformName)
{
    // A prefix match, so any platform name beginning with "wayland" counts as not placing windows.
    return !platformName.startsWith(QLatin1String("wayland"));
}

QString PlacementStatus(const QString& platformName)
{
    return PlatformPlacesWindows(platformName) ? QString() : kFloatNotPlacedStatus;
}

Qt::WindowFlags FloatWindowExtraFlags(const QString& platformName, bool waylandSession)
{
    // Only xcb inside a Wayland session, that is XWayland, bypasses the window manager; a plain X
    // session gets no extra flag.
    if (waylandSession && platformName == QLatin1String("xcb"))
        return Qt::X11BypassWindowManagerHint;
    return {};
}

Qt::WindowFlags FloatWindowExtraFlags()
{
    return FloatWindowExtraFlags(QGuiApplication::platformName(), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

} // namespace skysail
