// Named secrets in the desktop's Secret Service (libsecret), one store per
// edition: every entry carries the edition's identifier as an attribute.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace halvesta::shell {

class CredentialStore {
 public:
  // ok: the JSON value the page receives (the secret text, or null).
  using Done = std::function<void(bool ok, nlohmann::json value_or_error)>;

  explicit CredentialStore(std::string identifier, std::chrono::seconds time_limit = std::chrono::seconds(10));

  // All three run on the main loop and call `done` there exactly once.
  // `name` and `value` are the page's JSON values, checked here.
  void get(const nlohmann::json& name, Done done) const;
  void set(const nlohmann::json& name, const nlohmann::json& value, Done done) const;
  void remove(const nlohmann::json& name, Done done) const;

 private:
  std::string identifier_;
  std::chrono::seconds time_limit_;
};

// nullopt when `name` is a usable entry name, else the error text.
std::optional<std::string> credential_name_error(const nlohmann::json& name);

}  // namespace halvesta::shell
