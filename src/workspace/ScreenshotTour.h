#pragma once

struct AppConfig;

// `korvane tour --out DIR [--service-binary PATH] [--demo-password MDP] [--roles a,b] [--routes /x,/y]
// [--settle-ms N]`: starts the stand-in service, signs in as each demo role and saves one 1280 × 800 PNG
// per route of the table, online and offline: DIR/<role>-<online|offline>-<route>.png.
namespace ScreenshotTour {
bool isTourCommand(const AppConfig& config);
int run(int argc, char** argv, const AppConfig& config);
} // namespace ScreenshotTour
