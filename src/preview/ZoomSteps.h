#pragma once

// The zoom levels of the preview, as browsers step them, with one more step that fits the whole
// page into the view.
class ZoomSteps
{
public:
    static constexpr double Minimum = 0.25; // the web engine's own limits
    static constexpr double Maximum = 5.0;

    // The next level from current in direction (+1 larger, -1 smaller). fit is the level at which
    // the whole page fits; it is a step of its own when it lies between Minimum and 1 (below
    // Minimum, Minimum stands in for it). Returns current at either end.
    static double Next(double current, double fit, int direction);
    // The level at which a page of pageWidth x pageHeight CSS pixels fits a view of viewWidth x
    // viewHeight at zoom 1, between Minimum and 1.
    static double Fit(double viewWidth, double viewHeight, double pageWidth, double pageHeight);
};
