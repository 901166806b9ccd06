#include "scene/screen_metrics.h"

ScreenMetrics (*SceneScreenMetrics)() = nullptr;

ScreenMetrics CurrentScreenMetrics() { return SceneScreenMetrics ? SceneScreenMetrics() : ScreenMetrics{}; }
