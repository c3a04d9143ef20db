#pragma once

namespace ryhelper
{

/** Sets GDK_DPI_SCALE so that the page is drawn at the component's scale.

    GDK takes its font resolution from the X resource Xft.dpi: at 192 dpi WebKit zooms the page twice while the
    component draws it at 1x. Scaling the resolution back to 96 dpi times the component's scale makes both agree.
    Must run before GTK starts. */
void setDpiScale (double componentScale);

} // namespace ryhelper
