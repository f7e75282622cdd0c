#include "vault/Biometric.hpp"

#include <glib.h>
#include <unicode/ustring.h>

#include <deque>
#include <map>
#include <utility>

namespace velmora::Biometric {

namespace {

using Account = std::pair<std::string, std::string>;  // service, user key
using Job = std::function<void(std::function<void()> finished)>;

// The store calls for one account, run one at a time in the order they were
// asked for: a replacement is two calls, and a look-up or removal overtaking
// it would see or undo half of it. The running job is the front one.
std::map<Account, std::deque<Job>>& queues() {
  static std::map<Account, std::deque<Job>> all;
  return all;
}

void startFront(const Account& account) {
  Job job = std::move(queues().at(account).front());
  job([account] {
    auto& queue = queues().at(account);
    queue.pop_front();
    if (queue.empty())
      queues().erase(account);
    else
      startFront(account);
  });
}

void enqueue(const platform::SecretStore::Key& key, Job job) {
  const Account account{key.service, key.account};
  auto& queue = queues()[account];
  queue.push_back(std::move(job));
  if (queue.size() == 1) startFront(account);
}

std::optional<std::string> recognised(std::optional<std::string> k) {
  if (k && (*k == "Touch ID" || *k == "Face ID")) return k;
  return std::nullopt;
}

// A store call that needs usable biometry, in its account's turn: the reading
// is asked without blocking the window, and `absent` answers when there is none.
void whenUsable(const platform::SecretStore::Key& key, std::function<void()> absent,
                std::function<void(std::function<void()> finished)> job) {
  enqueue(key, [absent = std::move(absent), job = std::move(job)](std::function<void()> finished) {
    platform::biometry().askKind([absent, job, finished](std::optional<std::string> k) {
      if (!recognised(k)) {
        absent();
        return finished();
      }
      job(finished);
    });
  });
}
}  // namespace

std::optional<std::string> kind() { return recognised(platform::biometry().kind()); }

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

void save(const std::string& password, std::string_view userName, std::function<void(bool)> done) {
  // A replacement is a removal followed by an addition: a failed addition
  // leaves no item behind.
  auto key = base(userName);
  whenUsable(key, [done] { done(false); }, [key, itemLabel = label(userName), password, done](auto finished) {
    platform::secrets().remove(key, [key, itemLabel, password, done, finished] {
      platform::secrets().add(key, itemLabel, password, [done, finished](bool stored) {
        done(stored);
        finished();
      });
    });
  });
}

void has(std::string_view userName, std::function<void(bool)> done) {
  auto key = base(userName);
  whenUsable(key, [done] { done(false); }, [key, done](auto finished) {
    platform::secrets().contains(key, [done, finished](bool present) {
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

void read(std::string_view userName, std::function<void(std::optional<std::string>)> done) {
  auto key = base(userName);
  enqueue(key, [key, done = std::move(done)](auto finished) {
    platform::secrets().read(key, [done, finished](std::optional<std::string> secret) {
      if (secret && !isUtf8(*secret)) secret.reset();
      done(std::move(secret));
      finished();
    });
  });
}

void remove(std::string_view userName, std::function<void()> done) {
  auto key = base(userName);
  enqueue(key, [key, done = std::move(done)](auto finished) {
    platform::secrets().remove(key, [done, finished] {
      done();
      finished();
    });
  });
}

void unlock(std::string_view userName, std::function<void(std::optional<std::string>)> completion) {
  platform::biometry().evaluate(
      std::string(reason), std::string(cancelTitle),
      [user = std::string(userName), completion = std::move(completion)](bool success) mutable {
        if (!success) return completion(std::nullopt);
        read(user, std::move(completion));
      });
}

}  // namespace velmora::Biometric
