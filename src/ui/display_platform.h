#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

#include <optional>

namespace skysail {

// What the choice of Qt's platform rests on, read from the environment before the
// application starts.
struct DisplayEnvironment
{
    // QT_QPA_PLATFORM when the user set it (not empty): their choice stands.
    std::optional<QByteArray> userPlatform;
    bool wayland = false; // WAYLAND_DISPLAY is set: a Wayland session
    bool x11 = false; // DISPLAY is set: an X server, or XWayland in a Wayland session
};

DisplayEnvironment CurrentDisplayEnvironment();

// The platform to ask Qt for, or nothing to leave Qt its own choice. A Wayland session lets
// no window place itself or stay on top, which the float window needs: with XWayland there,
// the program runs as an X client ("xcb", falling back to Wayland should XWayland refuse).
// Wayland alone gets Wayland.
std::optional<QByteArray> ChooseDisplayPlatform(const DisplayEnvironment& environment);

// Sets QT_QPA_PLATFORM from ChooseDisplayPlatform; before the application is made.
void ApplyDisplayPlatform();

// Whether windows can place themselves on Qt's platform of that name (not on Wayland).
bool PlatformPlacesWindows(const QString& platformName);

// What the status label says once at start when the float window cannot be placed; ""
// where it can.
QString PlacementStatus(const QString& platformName);

// What the float window adds to its flags. A Wayland session's X window manager need not
// honour where a tool window asks to be (weston's puts it in the corner), so there the
// float window places and stacks itself, unmanaged; a plain X session manages it as ever.
Qt::WindowFlags FloatWindowExtraFlags(const QString& platformName, bool waylandSession);
// The same for the running program.
Qt::WindowFlags FloatWindowExtraFlags();

inline const QString kFloatNotPlacedStatus = QStringLiteral("  |   状态：浮窗未定位");

} // namespace skysail
