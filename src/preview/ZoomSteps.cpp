/*
 * Steps the preview's zoom through fixed, browser-like levels plus the level that fits the page,
 * and works out that fit level from the view and page sizes.
 */
#include "ZoomSteps.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
constexpr std::array<double, 17> Levels = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// Levels closer than this count as the same (the engine rounds the factor it is given).
constexpr double Slack = 0.005;
} // namespace

double ZoomSteps::Next(double current, double fit, int direction)
{
    std::vector<double> steps(Levels.begin(), Levels.end());
    // fit is a step only when it lies more than Slack below 1. For fit 0.6 and current 0.67, a
    // step down gives 0.6 instead of 0.5.
    if (fit < 1.0 - Slack)
        steps.push_back(std::max(fit, Minimum));
    std::sort(steps.begin(), steps.end());
    if (direction > 0) {
        const auto it =
            std::find_if(steps.begin(), steps.end(), [&](double s) { return s > current + Slack; });
        return it == steps.end() ? current : *it;
    }
    const auto it = std::find_if(steps.rbegin(), steps.rend(), [&](double s) { return s < current - Slack; });
    return it == steps.rend() ? current : *it;
}

double ZoomSteps::Fit(double viewWidth, double viewHeight, double pageWidth, double pageHeight)
{
    double fit = 1.0;
    // A size of zero or less leaves its direction out. A view of 800x600 and a page of 1600x900
    // give min(0.5, 0.67) = 0.5.
    if (pageWidth > 0 && viewWidth > 0)
        fit = std::min(fit, viewWidth / pageWidth);
    if (pageHeight > 0 && viewHeight > 0)
        fit = std::min(fit, viewHeight / pageHeight);
    return std::clamp(fit, Minimum, 1.0);
}
