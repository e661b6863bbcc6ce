/*
 * Carries one flashing job from Base64 text to a JobResult. The image is decoded and checked
 * before the port is opened; then connecting, reading the MAC and writing run as stages on the
 * same loader session. run_stage turns a stage's exception into error text.
 */
#include "esp/flash_job.hpp"

#include <exception>

#include "esp/base64.hpp"
#include "esp/chip_facts.hpp"
#include "esp/flash_steps.hpp"
#include "esp/packet_link.hpp"

namespace halvesta::esp {
namespace {

// Runs one stage; a failure becomes the stage's prefix and the inner text.
template <typename Stage>
bool run_stage(const char* prefix, std::string& error, Stage&& stage) {
  try {
    stage();
    return true;
  } catch (const std::exception& e) {
    error = std::string(prefix) + e.what();
    return false;
  }
}

}  // namespace

ipc::JobResult flash_factory(const std::string& port, const std::string& image_b64, const FlashLine& line,
                             const FlashSettings& settings) {
  std::vector<std::uint8_t> image;
  try {
    image = decode_base64(image_b64);
  } catch (const Base64Error& e) {
    return ipc::JobResult::failure(std::string("固件镜像解码失败：") + e.what());
  }
  return flash_image(port, image, line, settings);
}

ipc::JobResult flash_image(const std::string& port, std::span<const std::uint8_t> image, const FlashLine& line,
                           const FlashSettings& settings) {
  // Returning here means an empty image never opens the port or resets a chip.
  if (image.empty()) return ipc::JobResult::failure("固件镜像是空的");
  const serial::UsbIds ids = line.find_usb_ids(port);

  std::unique_ptr<serial::Port> serial_port;
  std::string error;
  if (!run_stage("", error, [&] { serial_port = line.open(port, chip::kRomBaud); })) {
    return ipc::JobResult::failure("打开串口 " + port + " 失败：" + error);
  }

  PacketLink link(*serial_port);
  RomLoader rom(link, settings.timings);
  std::string mac;
  // The && chain stops at the first failing stage, so error holds that stage's text. The MAC is
  // read before anything is written, so a chip that cannot report it is left unwritten.
  const bool done =
      run_stage("连接芯片失败（检查串口/供电/是否被占用）：", error,
                [&] {
                  connect_to_rom(rom, *serial_port, reset_kind_for(ids.product), settings.flash_baud, image.size());
                }) &&
      run_stage("读取设备信息失败：", error, [&] { mac = read_mac(rom); }) &&
      run_stage("烧录失败：", error, [&] {
        // write_image throws on a mismatch, so the reset follows only a verified write.
        write_image(rom, image);
        hard_reset(*serial_port);
      });
  return done ? ipc::JobResult::success(mac) : ipc::JobResult::failure(error);
}

}  // namespace halvesta::esp
