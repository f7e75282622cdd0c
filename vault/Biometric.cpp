#include "vault/Biometric.hpp"

#include <glib.h>
#include <unicode/ustring.h>

namespace velmora::Biometric {

std::optional<std::string> kind() {
  auto k = platform::biometry().kind();
  if (k && (*k == "Touch ID" || *k == "Face ID")) return k;
  return std::nullopt;
}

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
  if (!kind()) return done(false);
  // A replacement is a removal followed by an addition: a failed addition
  // leaves no item behind.
  auto key = base(userName);
  auto itemLabel = label(userName);
  platform::secrets().remove(key, [key, itemLabel, password, done = std::move(done)]() mutable {
    platform::secrets().add(key, itemLabel, password, std::move(done));
  });
}

void has(std::string_view userName, std::function<void(bool)> done) {
  if (!kind()) return done(false);
  platform::secrets().contains(base(userName), std::move(done));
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
  platform::secrets().read(base(userName), [done = std::move(done)](std::optional<std::string> secret) {
    if (secret && !isUtf8(*secret)) secret.reset();
    done(std::move(secret));
  });
}

void remove(std::string_view userName, std::function<void()> done) {
  platform::secrets().remove(base(userName), std::move(done));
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
