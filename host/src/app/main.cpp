// Program entry. The program reads no argument; the end-to-end test build
// always accepts a WebDriver session (WebKitWebDriver starts it as its
// browser and connects through the web view's inspector server).
#include "app/run_app.hpp"

int main() {
  halvesta::app::LaunchOptions options;
#ifdef HALVESTA_AUTOMATION
  options.automation = true;
#endif
  return halvesta::app::run_app(options);
}
