#include "commands/dispatch.hpp"

#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/list_ports.hpp"
#include "commands/queue_file.hpp"
#include "esp/flash_factory.hpp"
#include "ipc/async_runtime.hpp"
#include "ipc/command_args.hpp"
#include "keyline/write_secret.hpp"

namespace halvesta::commands {

namespace {

// A command whose serial work runs as a blocking job: "port" and one more
// string argument.
struct SerialCommand {
  std::string_view second_key;
  std::function<ipc::JobResult(const std::string& port, const std::string& second)> job;
  bool replies_text;  // the job's value is the reply (as a JSON string); else null
};

const SerialCommand kWriteSecret{"secretHex", keyline::write_secret_blocking, false};
const SerialCommand kFlashFactory{"imageB64", esp::flash_factory_blocking, true};

enum class Command { ListPorts, QueueRead, QueueWrite, WriteSecret, FlashFactory };

// Exact byte match: by length first, then the bytes.
std::optional<Command> match(std::string_view name) {
  switch (name.size()) {
    case 10:
      if (name == "list_ports") return Command::ListPorts;
      if (name == "queue_read") return Command::QueueRead;
      break;
    case 11:
      if (name == "queue_write") return Command::QueueWrite;
      break;
    case 12:
      if (name == "write_secret") return Command::WriteSecret;
      break;
    case 13:
      if (name == "flash_factory") return Command::FlashFactory;
      break;
  }
  return std::nullopt;
}

void reply_outcome(ipc::ReplyChannel& reply, const SerialCommand& command, ipc::JobOutcome outcome) {
  if (outcome.kind == ipc::JobOutcome::Kind::Value) {
    reply.resolve_json(command.replies_text ? nlohmann::json(outcome.text).dump() : "null");
  } else {
    reply.reject(std::move(outcome.text));
  }
}

// The arguments are taken inside the task, so dispatch has returned before
// any of them is looked at; the job then runs on the blocking pool.
void start_serial_task(ipc::CommandRequest request, const SerialCommand& command) {
  auto& runtime = ipc::AsyncRuntime::shared();
  runtime.spawn([request = std::move(request), &command, &runtime]() mutable {
    std::string port, second;
    try {
      port = ipc::string_arg(request.name, request.payload, "port");
      second = ipc::string_arg(request.name, request.payload, command.second_key);
    } catch (const ipc::ArgError& e) {
      request.reply.reject(e.what());
      return;
    }
    runtime.spawn_blocking(
        [&command, port = std::move(port), second = std::move(second)] { return command.job(port, second); },
        [reply = request.reply, &command](ipc::JobOutcome outcome) mutable {
          reply_outcome(reply, command, std::move(outcome));
        });
  });
}

// Runs a synchronous body; its failure text becomes the rejection.
void run_inline(ipc::ReplyChannel& reply, const std::function<std::string()>& body) {
  try {
    reply.resolve_json(body());
  } catch (const std::exception& e) {
    reply.reject(e.what());
  }
}

}  // namespace

bool dispatch_command(ipc::CommandRequest request) {
  auto command = match(request.name);
  if (!command) return false;
  switch (*command) {
    case Command::ListPorts:
      run_inline(request.reply, [&] { return list_ports(request.app); });
      break;
    case Command::QueueRead:
      run_inline(request.reply, [&] { return nlohmann::json(queue_read(request.app.app_data_dir())).dump(); });
      break;
    case Command::QueueWrite:
      run_inline(request.reply, [&] {
        std::string text = ipc::string_arg(request.name, request.payload, "text");
        queue_write(request.app.app_data_dir(), text);
        return std::string("null");
      });
      break;
    case Command::WriteSecret:
      start_serial_task(std::move(request), kWriteSecret);
      break;
    case Command::FlashFactory:
      start_serial_task(std::move(request), kFlashFactory);
      break;
  }
  return true;
}

}  // namespace halvesta::commands
