#include "commands/list_ports.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

namespace halvesta::commands {

namespace {

#if HALVESTA_AUTOMATION
// End-to-end builds only: the ports named one a line in <data>/test-ports
// (simulator ptys), so a test can offer them to the flashing page.
void add_simulated_ports(const ipc::AppHandle& app, std::vector<serial::PortInfo>& infos) {
  auto dir = app.app_data_dir();
  if (!dir) return;
  std::ifstream file(*dir / "test-ports");
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) infos.push_back({line, line + " (simulated)"});
  }
}
#endif

}  // namespace

std::string list_ports(const ipc::AppHandle& app, const serial::ListingSource& source) {
  auto infos = serial::list_port_infos(source);
#if HALVESTA_AUTOMATION
  add_simulated_ports(app, infos);
#else
  (void)app;
#endif
  auto ports = nlohmann::ordered_json::array();
  for (const auto& info : infos) ports.push_back({{"path", info.path}, {"label", info.label}});
  return ports.dump();
}

}  // namespace halvesta::commands
