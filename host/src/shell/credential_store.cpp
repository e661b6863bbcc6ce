/*
 * Stores, reads and deletes named secrets through libsecret's asynchronous calls, each under a
 * time limit. Every operation checks its arguments, creates a Pending with a running timer and
 * hands its raw pointer to libsecret; the completion callback takes ownership back, reports
 * through done and deletes it. Rejected arguments reach done before the method returns, other
 * results later, so a GLib main loop has to be running.
 */
#include "shell/credential_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace halvesta::shell {
namespace {

const SecretSchema* schema() {
  // Static, because the asynchronous calls use the schema after the method has returned. With
  // SECRET_SCHEMA_NONE the schema name takes part in matching, so renaming it would hide entries
  // stored earlier.
  static const SecretSchema value = {
      "org.halvesta.tools.Credential",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &value;
}

constexpr std::size_t max_name_length = 256;

// One call in flight: the cancellable that the time limit trips, and the
// page's callback.
struct Pending {
  CredentialStore::Done done;
  GCancellable* cancellable;
  // Zero means that no timer is attached: before arm(), or once it has fired.
  guint timer = 0;
  bool timed_out = false;
  std::chrono::seconds limit;

  ~Pending() {
    // A timer still waiting would otherwise fire with a pointer to the deleted object.
    if (timer != 0) g_source_remove(timer);
    g_object_unref(cancellable);
  }

  void arm() {
    timer = g_timeout_add_seconds(
        static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Pending*>(data);
          // Returning G_SOURCE_REMOVE detaches the source, so the id is cleared to keep the
          // destructor from removing it a second time.
          self->timer = 0;
          self->timed_out = true;
          // Cancelling does not delete the Pending. The libsecret call still completes, normally
          // with a cancellation error, and its callback does the cleanup. timed_out is set
          // beforehand so that finish() can pick the right text.
          g_cancellable_cancel(self->cancellable);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Takes ownership of `error`.
  void finish(GError* error, nlohmann::json value) {
    // The error decides, not the timer: a call that completes without one counts as a success even
    // if the limit has just passed.
    if (error == nullptr) {
      done(true, std::move(value));
      return;
    }
    std::string text = timed_out ? "凭据存储没有应答（" + std::to_string(limit.count()) + " 秒）"
                                 : std::string("凭据存储不可用：") + error->message;
    g_error_free(error);
    done(false, std::move(text));
  }
};

Pending* start(CredentialStore::Done done, std::chrono::seconds limit) {
  auto* pending = new Pending{std::move(done), g_cancellable_new(), 0, false, limit};
  pending->arm();
  return pending;
}

// Store and clear answer no value: only whether they failed.
template <gboolean (*finish_call)(GAsyncResult*, GError**)>
void on_done(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the pointer given up at the start of the call, so the Pending is deleted after done
  // has run.
  std::unique_ptr<Pending> self(static_cast<Pending*>(data));
  GError* error = nullptr;
  finish_call(result, &error);
  self->finish(error, nullptr);
}

}  // namespace

std::optional<std::string> credential_name_error(const nlohmann::json& name) {
  if (!name.is_string() || name.get_ref<const std::string&>().empty())
    return "credential name must be a non-empty text";
  // The limit counts bytes, not characters: 100 three-byte characters make 300 bytes and are
  // refused, while exactly 256 bytes pass.
  if (name.get_ref<const std::string&>().size() > max_name_length)
    return "credential name is longer than " + std::to_string(max_name_length) + " bytes";
  return std::nullopt;
}

CredentialStore::CredentialStore(std::string identifier, std::chrono::seconds time_limit)
    : identifier_(std::move(identifier)), time_limit_(time_limit) {}

void CredentialStore::get(const nlohmann::json& name, Done done) const {
  if (auto error = credential_name_error(name)) return done(false, *error);
  Pending* pending = start(std::move(done), time_limit_);
  secret_password_lookup(
      schema(), pending->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> self(static_cast<Pending*>(data));
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_finish(result, &error);
        // An absent entry yields neither a secret nor an error, so the page gets a successful
        // null. The text is copied into the JSON value before libsecret's buffer is freed.
        nlohmann::json value = secret ? nlohmann::json(secret) : nlohmann::json(nullptr);
        if (secret) secret_password_free(secret);
        self->finish(error, std::move(value));
      },
      pending, "application", identifier_.c_str(), "name", name.get_ref<const std::string&>().c_str(), nullptr);
}

void CredentialStore::set(const nlohmann::json& name, const nlohmann::json& value, Done done) const {
  if (auto error = credential_name_error(name)) return done(false, *error);
  if (!value.is_string()) return done(false, "credential value must be a text");
  const std::string& entry = name.get_ref<const std::string&>();
  const std::string label = "Halvesta tools: " + entry;
  // Started only after both checks, because from here on done has been moved away and only the
  // completion callback can answer.
  Pending* pending = start(std::move(done), time_limit_);
  // The attributes identify the entry, so setting the same name again replaces its value; the
  // label is just for display.
  secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get_ref<const std::string&>().c_str(),
                        pending->cancellable, on_done<secret_password_store_finish>, pending, "application",
                        identifier_.c_str(), "name", entry.c_str(), nullptr);
}

void CredentialStore::remove(const nlohmann::json& name, Done done) const {
  if (auto error = credential_name_error(name)) return done(false, *error);
  Pending* pending = start(std::move(done), time_limit_);
  // Clearing an absent entry is no failure: it finishes false without an error.
  secret_password_clear(schema(), pending->cancellable, on_done<secret_password_clear_finish>, pending, "application",
                        identifier_.c_str(), "name", name.get_ref<const std::string&>().c_str(), nullptr);
}

}  // namespace halvesta::shell
