#include "vault/Biometric.hpp"

#include <glib.h>
#include <unicode/ustring.h>

#include <deque>
#include <map>
#include <utility>

namespace velmora::Biometric {

using Account = std::pair<std::string, std::string>;  // service, user key
using Job = std::function<void(std::function<void()> finished)>;

struct Vault::State {
  State(platform::Biometry& b, platform::SecretStore& s) : biometry(b), secrets(s) {}
  platform::Biometry& biometry;
  platform::SecretStore& secrets;
  // The store calls for one account, run one at a time in the order they
  // were asked for: a replacement is two calls, and a look-up or removal
  // overtaking it would see or undo half of it. The running job is the
  // front one.
  std::map<Account, std::deque<Job>> queues;
  // Counts documentsGone(): an unlock belongs to the documents of the count it began in.
  uint64_t documents = 0;
};

namespace {

void startFront(const std::shared_ptr<Vault::State>& state, const Account& account) {
  Job job = std::move(state->queues.at(account).front());
  job([state, account] {
    auto& queue = state->queues.at(account);
    queue.pop_front();
    if (queue.empty())
      state->queues.erase(account);
    else
      startFront(state, account);
  });
}

void enqueue(const std::shared_ptr<Vault::State>& state, const platform::SecretStore::Key& key, Job job) {
  const Account account{key.service, key.account};
  auto& queue = state->queues[account];
  queue.push_back(std::move(job));
  if (queue.size() == 1) startFront(state, account);
}

std::optional<std::string> recognised(std::optional<std::string> k) {
  if (k && (*k == "Touch ID" || *k == "Face ID")) return k;
  return std::nullopt;
}

// A store call that needs usable biometry, in its account's turn: the reading
// is asked without blocking the window, and `absent` answers when there is none.
void whenUsable(const std::shared_ptr<Vault::State>& state, const platform::SecretStore::Key& key,
                std::function<void()> absent, std::function<void(std::function<void()> finished)> job) {
  enqueue(state, key,
          [state, absent = std::move(absent), job = std::move(job)](std::function<void()> finished) {
            state->biometry.askKind([absent, job, finished](std::optional<std::string> k) {
              if (!recognised(k)) {
                absent();
                return finished();
              }
              job(finished);
            });
          });
}

}  // namespace

Vault::Vault(platform::Biometry& biometry, platform::SecretStore& secrets)
    : state_(std::make_shared<State>(biometry, secrets)) {}

std::optional<std::string> Vault::kind() const { return recognised(state_->biometry.kind()); }

std::string userKey(std::string_view userName) {
  // ICU with the root locale: never Turkish or Lithuanian rules, whatever the
  // process locale is; the whole string, so a final sigma maps to "ς".
  UErrorCode status = U_ZERO_ERROR;
  int32_t length16 = 0;
  u_strFromUTF8(nullptr, 0, &length16, userName.data(), int32_t(userName.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(userName);
  std::u16string in(size_t(length16), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(in.data(), length16, nullptr, userName.data(), int32_t(userName.size()), &status);
  if (U_FAILURE(status)) return std::string(userName);

  std::u16string out(in.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  int32_t n = u_strToLower(out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), "", &status);
  if (U_FAILURE(status)) return std::string(userName);

  int32_t length8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &length8, out.data(), n, &status);
  std::string result(size_t(length8), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), length8, nullptr, out.data(), n, &status);
  return U_FAILURE(status) ? std::string(userName) : result;
}

platform::SecretStore::Key base(std::string_view userName) {
  return {std::string(service), userKey(userName)};
}

std::string label(std::string_view userName) { return "Velmora unlock (" + userKey(userName) + ")"; }

void Vault::save(const std::string& password, std::string_view userName, std::function<void(bool)> done) {
  // A replacement is a removal followed by an addition: a failed addition
  // leaves no item behind.
  auto key = base(userName);
  auto& secrets = state_->secrets;
  whenUsable(
      state_, key, [done] { done(false); },
      [&secrets, key, itemLabel = label(userName), password, done](auto finished) {
        secrets.remove(key, [&secrets, key, itemLabel, password, done, finished] {
          secrets.add(key, itemLabel, password, [done, finished](bool stored) {
            done(stored);
            finished();
          });
        });
      });
}

void Vault::has(std::string_view userName, std::function<void(bool)> done) {
  auto key = base(userName);
  whenUsable(
      state_, key, [done] { done(false); },
      [&secrets = state_->secrets, key, done](auto finished) {
        secrets.contains(key, [done, finished](bool present) {
          done(present);
          finished();
        });
      });
}

namespace {
// UTF-8 that may hold U+0000: GLib's validator stops at a NUL byte, so each
// run between NULs is checked on its own.
bool isUtf8(std::string_view bytes) {
  for (size_t start = 0; start <= bytes.size();) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start && !g_utf8_validate(bytes.data() + start, gssize(end - start), nullptr)) return false;
    start = end + 1;
  }
  return true;
}
}  // namespace

void Vault::read(std::string_view userName, std::function<void(std::optional<std::string>)> done) {
  auto key = base(userName);
  enqueue(state_, key, [&secrets = state_->secrets, key, done = std::move(done)](auto finished) {
    secrets.read(key, [done, finished](std::optional<std::string> secret) {
      if (secret && !isUtf8(*secret)) secret.reset();
      done(std::move(secret));
      finished();
    });
  });
}

void Vault::remove(std::string_view userName, std::function<void()> done) {
  auto key = base(userName);
  enqueue(state_, key, [&secrets = state_->secrets, key, done = std::move(done)](auto finished) {
    secrets.remove(key, [done, finished] {
      done();
      finished();
    });
  });
}

void Vault::documentsGone() {
  ++state_->documents;
  state_->biometry.cancelAll();
}

void Vault::unlock(std::string_view userName, std::function<void(std::optional<std::string>)> completion) {
  const uint64_t documents = state_->documents;
  state_->biometry.evaluate(
      std::string(reason), std::string(cancelTitle),
      [vault = *this, documents, user = std::string(userName),
       completion = std::move(completion)](bool success) mutable {
        const auto& state = vault.state_;
        if (!success || state->documents != documents) return completion(std::nullopt);
        vault.read(user, [state, documents,
                          completion = std::move(completion)](std::optional<std::string> password) {
          // Gone while the store was asked: the password goes to no one.
          completion(state->documents == documents ? std::move(password) : std::nullopt);
        });
      });
}

}  // namespace velmora::Biometric
