import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// A pane that gives everything in it the program's look: the style's light or dark theme as the
// chosen theme says, the seed's primary as primary and accent, and the page background. The root
// view is one; a screen that can be shown on its own is one too, so it looks the same there.
Pane {
    id: pane

    readonly property bool dark: AppContext.darkTheme
    readonly property var colors: AppTheme.colors(dark)

    padding: 0
    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: colors.primary
    Material.accent: colors.primary
    Material.background: colors.pageBackground

    RippleGuard {
        window: pane.Window.window
    }
}
