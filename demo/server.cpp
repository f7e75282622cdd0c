// Loopback web server for the demo notes page and the end-to-end pages.
//
// stdout is a protocol for whoever started us: first "PORT <n>", then one
// "REPORT <json>" line per body posted to .../report. Diagnostics go to stderr.
// Plain http on loopback unless told an address (--host) or given a
// certificate and key to serve https with (--tls-cert, --tls-key).
#include <gio/gio.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One directory and the URL prefix it is served under. `dir` must be canonical, because inside()
// compares it as text with the real path of each file.
struct Root {
  std::string prefix;  // "" serves at "/", otherwise e.g. "/e2e"
  std::string dir;     // canonical path
};

// Filled by main() before the main loop starts and only read after that. resolve() stops at the
// first prefix that matches, so the order decides which mount answers.
std::vector<Root> g_roots;  // mounts first, the site root last
// Prefixes whose pages are served cross-origin isolated, where the engine
// gives performance.now() its fine resolution (it rounds to 1 ms otherwise).
std::vector<std::string> g_isolated;

// Resolves symbolic links and dot segments. A path that does not exist gives "", which the callers
// take as "not there".
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Both paths must be canonical. The test for '/' after the prefix keeps "/srv/www2" out of
// "/srv/www"; "/" needs its own case because it already ends in the slash.
bool inside(const std::string& dir, const std::string& path) {
  return dir == "/" || path == dir || (path.starts_with(dir) && path[dir.size()] == '/');
}

const char* content_type(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".txt", "text/plain; charset=utf-8"},
      {".pdf", "application/pdf"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (name.size() > ext.size() && name.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

// Returns a view into the caller's text, valid as long as that text is.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Goes through the comma-separated list of If-None-Match. For `W/"a-1", "b-2"` it compares
// `"a-1"`, then `"b-2"`. Splitting at commas suits the tags serve_file() makes, which hold hex
// digits and a dash between quotes.
bool etag_matches(const char* header, std::string_view etag) {
  if (!header) return false;
  std::string_view rest(header);
  for (;;) {
    auto comma = rest.find(',');
    auto item = trim(rest.substr(0, comma));
    if (item.starts_with("W/")) item.remove_prefix(2);  // weak comparison is enough for GET
    if (item == "*" || item == etag) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

// Reports may come from another origin (localhost vs 127.0.0.1), and a beacon
// with a JSON blob is sent with credentials, which a bare "*" would not admit.
void allow_cross_origin(SoupServerMessage* msg) {
  auto* in = soup_server_message_get_request_headers(msg);
  auto* out = soup_server_message_get_response_headers(msg);
  const char* origin = soup_message_headers_get_one(in, "Origin");
  if (origin) {
    soup_message_headers_replace(out, "Access-Control-Allow-Origin", origin);
    soup_message_headers_replace(out, "Access-Control-Allow-Credentials", "true");
    // The answer now depends on the request's Origin, so a cache must not hand it to another one.
    // Appended, to keep a Vary that is already there.
    soup_message_headers_append(out, "Vary", "Origin");
  } else {
    soup_message_headers_replace(out, "Access-Control-Allow-Origin", "*");
  }
  const char* wanted = soup_message_headers_get_one(in, "Access-Control-Request-Headers");
  // A preflight names the headers it wants to send, and they are granted as asked; a request that
  // names none gets Content-Type.
  soup_message_headers_replace(out, "Access-Control-Allow-Headers", wanted ? wanted : "Content-Type");
  soup_message_headers_replace(out, "Access-Control-Allow-Methods", "POST, GET, HEAD, OPTIONS");
  // In seconds: a browser may reuse the preflight's answer for ten minutes.
  soup_message_headers_replace(out, "Access-Control-Max-Age", "600");
}

void write_report(const std::string& json) {
  std::string line = "REPORT " + json + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

// "?recorded=TAG" on any request: a report of the request itself, with the
// cookies it carried, before it is answered; so a test sees who asked for what.
void record_request(SoupServerMessage* msg, const char* tag) {
  auto* in = soup_server_message_get_request_headers(msg);
  const char* cookie = soup_message_headers_get_one(in, "Cookie");
  const char* agent = soup_message_headers_get_one(in, "User-Agent");
  GUri* uri = soup_server_message_get_uri(msg);
  write_report("{\"type\": \"request\", \"tag\": " + json_string(tag) +
               ", \"method\": " + json_string(soup_server_message_get_method(msg)) + ", \"path\": " +
               json_string(g_uri_get_path(uri)) + ", \"cookie\": " + (cookie ? json_string(cookie) : "null") +
               ", \"agent\": " + (agent ? json_string(agent) : "null") + "}");
}

// Whether the request carries a cookie of this name.
bool has_cookie(SoupServerMessage* msg, const char* name) {
  const char* header = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Cookie");
  if (!header) return false;
  GHashTable* cookies = soup_header_parse_semi_param_list(header);
  const bool found = g_hash_table_contains(cookies, name);
  g_hash_table_destroy(cookies);
  return found;
}

// Writes the posted body as one protocol line. The flattened bytes are a reference of ours,
// released once the line is out.
void report(SoupServerMessage* msg) {
  GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string line = "REPORT ";
  line.append(data ? data : "", size);
  // Starts at 7, just past "REPORT ". A line break in the body would end the protocol line early;
  // in valid JSON a raw one can only stand between tokens, so a space leaves the value unchanged.
  for (size_t i = 7; i < line.size(); ++i) {
    if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0') line[i] = ' ';
  }
  line += '\n';
  fwrite(line.data(), 1, line.size(), stdout);
  // Stdout to a pipe is buffered in blocks, so without the flush the reader could wait long for
  // this line.
  fflush(stdout);
  g_bytes_unref(bytes);
  // The reply to the POST needs these headers as well as the preflight's, or a page of another
  // origin sees its request fail.
  allow_cross_origin(msg);
  soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
}

// A slow body: `pieces` of 1 KiB, one every `interval` ms, until the last or
// until the client goes.
struct Trickle {
  SoupServerMessage* msg;
  int shift;
  int sent = 0, pieces = 0;
  bool gone = false;
  gulong finished = 0;
  void end() {
    g_signal_handler_disconnect(msg, finished);
    g_object_unref(msg);
    delete this;
  }
};

gboolean trickle(gpointer data) {
  auto* t = static_cast<Trickle*>(data);
  if (t->gone) {
    t->end();
    return G_SOURCE_REMOVE;
  }
  std::string piece(1024, '\0');
  for (size_t i = 0; i < piece.size(); ++i)
    piece[i] = static_cast<char>((t->sent * 1024 + i) * 7 + 3 + t->shift);
  SoupMessageBody* body = soup_server_message_get_response_body(t->msg);
  soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
  if (++t->sent == t->pieces) soup_message_body_complete(body);
  soup_server_message_unpause(t->msg);
  if (t->sent < t->pieces) return G_SOURCE_CONTINUE;
  t->end();
  return G_SOURCE_REMOVE;
}

// A body of a type no browser can show, without Content-Disposition, so the
// shell's own download decision is what gets exercised. "?seed=N" shifts every
// byte by N, so that downloads started together can be told apart; "?fail=1"
// announces the whole body, sends half of it and drops the connection;
// "?slow=S" sends 16 KiB over S seconds, 1 KiB at a time.
void serve_bytes(SoupServerMessage* msg, GHashTable* query) {
  const char* seed = query ? static_cast<const char*>(g_hash_table_lookup(query, "seed")) : nullptr;
  const char* fail = query ? static_cast<const char*>(g_hash_table_lookup(query, "fail")) : nullptr;
  const char* slow = query ? static_cast<const char*>(g_hash_table_lookup(query, "slow")) : nullptr;
  const int shift = seed ? atoi(seed) : 0;
  if (slow && atoi(slow) > 0) {
    constexpr int pieces = 16;
    auto* out = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(out, "Cache-Control", "no-cache");
    soup_message_headers_replace(out, "Content-Type", "application/x-velmora-unknown");
    soup_message_headers_set_content_length(out, pieces * 1024);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    auto* t = new Trickle{static_cast<SoupServerMessage*>(g_object_ref(msg)), shift, 0, pieces};
    // A client that goes (a cancelled download) stops the trickle.
    t->finished = g_signal_connect(
        msg, "finished",
        G_CALLBACK(+[](SoupServerMessage*, gpointer data) { static_cast<Trickle*>(data)->gone = true; }), t);
    soup_server_message_pause(msg);
    g_timeout_add(guint(atoi(slow) * 1000 / pieces), trickle, t);
    return;
  }
  std::string data(1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3 + shift);
  auto* out = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(out, "Cache-Control", "no-cache");
  if (!fail || strcmp(fail, "0") == 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(msg, "application/x-velmora-unknown", SOUP_MEMORY_COPY, data.data(),
                                     data.size());
    return;
  }
  soup_message_headers_replace(out, "Content-Type", "application/x-velmora-unknown");
  soup_message_headers_set_content_length(out, static_cast<goffset>(data.size()));
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  // The body is never completed: the server sends what it has and waits.
  soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, data.data(),
                           data.size() / 2);
  g_timeout_add(
      1000,
      [](gpointer m) -> gboolean {
        auto* message = static_cast<SoupServerMessage*>(m);
        if (GSocket* socket = soup_server_message_get_socket(message))
          g_socket_shutdown(socket, TRUE, TRUE, nullptr);
        g_object_unref(message);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(msg));
}

// Maps a decoded request path to a file inside one of the roots, or "".
std::string resolve(const std::string& path) {
  for (const auto& root : g_roots) {
    // A prefix matches whole path segments: "/e2e" takes "/e2e" and "/e2e/a" but not "/e2ex". The
    // empty prefix takes every path.
    if (!root.prefix.empty() && path != root.prefix && !path.starts_with(root.prefix + "/")) continue;
    // Under the prefix "/e2e", "/e2e/a" becomes the directory plus "/a".
    std::string base = root.dir + path.substr(root.prefix.size());
    struct stat st {};
    bool is_dir = stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A directory stands for its index.html. If the first candidate fails, ".html" is added, so
    // "/notes" can find notes.html.
    for (const std::string& candidate : {is_dir ? base + "/index.html" : base, base + ".html"}) {
      std::string real = canonical(candidate);
      // Checked after links are resolved, so a symbolic link that leads out of the root is passed
      // over like a missing file.
      if (real.empty() || !inside(root.dir, real)) continue;
      // Regular files only: reading a FIFO, for one, could block the single main loop.
      if (stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return real;
    }
    return {};  // a mount owns its whole prefix
  }
  return {};
}

// "?cache-control=VALUE" sends that Cache-Control instead (none when empty);
// "?validators=none" sends no ETag, "?validators=last-modified" a
// Last-Modified instead: what the engine keeps for an offline start depends on them.
void serve_file(SoupServerMessage* msg, const std::string& file, bool download, GHashTable* query) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  char etag[64];
  snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
           static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
               static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  auto* out = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(out, "Cache-Control", "no-cache");
  soup_message_headers_replace(out, "ETag", etag);
  auto param = [query](const char* key) {
    return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
  };
  if (const char* cache = param("cache-control")) {
    if (*cache)
      soup_message_headers_replace(out, "Cache-Control", cache);
    else
      soup_message_headers_remove(out, "Cache-Control");
  }
  const char* validators = param("validators");
  const bool etagged = !validators || strcmp(validators, "etag") == 0;
  if (!etagged) soup_message_headers_remove(out, "ETag");
  if (validators && strcmp(validators, "last-modified") == 0) {
    GDateTime* modified = g_date_time_new_from_unix_utc(st.st_mtim.tv_sec);
    gchar* text = g_date_time_format(modified, "%a, %d %b %Y %H:%M:%S GMT");
    soup_message_headers_replace(out, "Last-Modified", text);
    g_free(text);
    g_date_time_unref(modified);
  }

  std::string name = file.substr(file.rfind('/') + 1);
  if (download) {
    for (char& c : name) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    soup_message_headers_replace(out, "Content-Disposition",
                                 ("attachment; filename=\"" + name + "\"").c_str());
  }

  auto* in = soup_server_message_get_request_headers(msg);
  if (etagged && etag_matches(soup_message_headers_get_one(in, "If-None-Match"), etag)) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_MODIFIED, nullptr);
    soup_message_headers_set_encoding(out, SOUP_ENCODING_NONE);  // no "Content-Length: 0" on a 304
    return;
  }
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &data, &size, nullptr)) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, content_type(name), SOUP_MEMORY_TAKE, data, size);
}

void handle(SoupServer*, SoupServerMessage* msg, const char* raw_path, GHashTable* query, gpointer) {
  const char* method = soup_server_message_get_method(msg);
  std::string_view path(raw_path ? raw_path : "");

  if (method == SOUP_METHOD_OPTIONS) {
    allow_cross_origin(msg);
    soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
    return;
  }
  if (const char* tag = query ? static_cast<const char*>(g_hash_table_lookup(query, "recorded")) : nullptr)
    record_request(msg, tag);
  bool is_report = path.ends_with("/report");
  if (method == SOUP_METHOD_POST && is_report) return report(msg);
  if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow",
                                 is_report ? "POST, OPTIONS" : "GET, HEAD, OPTIONS");
    soup_server_message_set_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }

  // GLib refuses escapes that decode to NUL, which settles that case.
  gchar* decoded_c = g_uri_unescape_string(std::string(path).c_str(), nullptr);
  if (!decoded_c || decoded_c[0] != '/') {
    g_free(decoded_c);
    soup_server_message_set_status(msg, SOUP_STATUS_BAD_REQUEST, nullptr);
    return;
  }
  std::string decoded(decoded_c);
  g_free(decoded_c);
  // libsoup normally hands over paths with dot segments collapsed; refuse any that are not.
  if (decoded == "/.." || decoded.find("/../") != std::string::npos || decoded.ends_with("/..")) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }

  if (decoded == "/ping") {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, "ok", 2);
    return;
  }
  if (decoded.starts_with("/bytes/") && decoded.size() > 7) return serve_bytes(msg, query);
  // "?redirect=URL" on any path: a permanent redirect there, as a site moves a page.
  if (const char* to = query ? static_cast<const char*>(g_hash_table_lookup(query, "redirect")) : nullptr) {
    soup_server_message_set_redirect(msg, SOUP_STATUS_MOVED_PERMANENTLY, to);
    return;
  }

  // "?auth=REALM": the page asks for Basic credentials (user "ann", password
  // "secret") and answers without them with a 401 page of its own, which reports its load.
  if (const char* realm = query ? static_cast<const char*>(g_hash_table_lookup(query, "auth")) : nullptr) {
    const char* given =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
    gchar* expected_token = g_base64_encode(reinterpret_cast<const guchar*>("ann:secret"), 10);
    const std::string expected = std::string("Basic ") + expected_token;
    g_free(expected_token);
    if (!given || expected != given) {
      auto* out = soup_server_message_get_response_headers(msg);
      soup_message_headers_replace(out, "WWW-Authenticate",
                                   ("Basic realm=\"" + std::string(realm) + "\"").c_str());
      soup_message_headers_replace(out, "Cache-Control", "no-store");
      static const char page[] =
          "<!doctype html><title>401 page</title><p>The server's own page: not signed in.</p><script>"
          "navigator.sendBeacon(new URL('report', location.href).href, JSON.stringify({type: 'load', "
          "page: '401 page', href: location.href, inFrame: window.top !== window, "
          "params: Object.fromEntries(new URLSearchParams(location.search))}))</script>";
      soup_server_message_set_status(msg, SOUP_STATUS_UNAUTHORIZED, nullptr);
      soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, page,
                                       sizeof page - 1);
      return;
    }
  }
  // "?needs-cookie=NAME": a signed-in page, which without that cookie is the sign-in page.
  const char* cookie = query ? static_cast<const char*>(g_hash_table_lookup(query, "needs-cookie")) : nullptr;
  if (cookie && !has_cookie(msg, cookie)) {
    static const char page[] = "<!doctype html><title>sign in</title><p>Sign in first.</p>";
    auto* out = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(out, "Cache-Control", "no-store");
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, page,
                                     sizeof page - 1);
    return;
  }
  std::string file = resolve(decoded);
  if (file.empty()) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  for (const std::string& prefix : g_isolated) {
    if (decoded != prefix && !decoded.starts_with(prefix + "/")) continue;
    auto* out = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(out, "Cross-Origin-Opener-Policy", "same-origin");
    soup_message_headers_replace(out, "Cross-Origin-Embedder-Policy", "require-corp");
  }
  // A document of this origin that the engine must give an opaque origin.
  if (query && g_hash_table_contains(query, "csp-sandbox"))
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Security-Policy",
                                 "sandbox allow-scripts");
  const char* download = query ? static_cast<const char*>(g_hash_table_lookup(query, "download")) : nullptr;
  serve_file(msg, file, download && strcmp(download, "0") != 0, query);
}

// Brings the prefix to the form resolve() expects, a leading slash and no trailing one: "e2e/"
// becomes "/e2e" and "/" becomes "". Returns false, with a message on stderr, when `dir` is not a
// directory.
bool add_root(std::string prefix, const char* dir) {
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty() && prefix.front() != '/') prefix.insert(prefix.begin(), '/');
  std::string real = canonical(dir);
  struct stat st {};
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    g_printerr("velmora-demo-server: not a directory: %s\n", dir);
    return false;
  }
  // Keep longer prefixes first so /e2e/x wins over a plain /e2e mount.
  auto at = g_roots.begin();
  while (at != g_roots.end() && at->prefix.size() >= prefix.size()) ++at;
  // Adding "", "/e2e" and "/e2e/x" in turn leaves "/e2e/x", "/e2e", "". A prefix of equal length
  // goes behind those already there, so of two identical mounts the first one answers.
  g_roots.insert(at, Root{std::move(prefix), std::move(real)});
  return true;
}

std::string default_www() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string found;
  if (exe) {
    gchar* dir = g_path_get_dirname(exe);
    gchar* www = g_build_filename(dir, "..", "demo", "www", nullptr);
    if (g_file_test(www, G_FILE_TEST_IS_DIR)) found = www;
    g_free(www);
    g_free(dir);
    g_free(exe);
  }
#ifdef VELMORA_DEMO_WWW
  if (found.empty() && g_file_test(VELMORA_DEMO_WWW, G_FILE_TEST_IS_DIR)) found = VELMORA_DEMO_WWW;
#endif
  return found;
}

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  // The source stays installed, so a repeated signal does not fall back to its default action and
  // kill the process during shutdown.
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gint port = 0;
  gchar* host = nullptr;
  gchar* tls_cert = nullptr;
  gchar* tls_key = nullptr;
  gchar* www = nullptr;
  gchar** mounts = nullptr;
  gchar** isolated = nullptr;
  GOptionEntry entries[] = {
      {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port to listen on (0 picks a free one)", "N"},
      {"host", 0, 0, G_OPTION_ARG_STRING, &host, "Address to listen on alone (127.0.0.1 and ::1 by default)",
       "ADDRESS"},
      {"tls-cert", 0, 0, G_OPTION_ARG_FILENAME, &tls_cert, "Serve https with this PEM certificate (chain)",
       "FILE"},
      {"tls-key", 0, 0, G_OPTION_ARG_FILENAME, &tls_key, "The PEM private key of --tls-cert", "FILE"},
      {"www", 0, 0, G_OPTION_ARG_FILENAME, &www, "Directory served at /", "DIR"},
      {"mount", 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &mounts, "Also serve DIR under PREFIX", "PREFIX=DIR"},
      {"isolate", 0, 0, G_OPTION_ARG_STRING_ARRAY, &isolated,
       "Serve pages under PREFIX cross-origin isolated", "PREFIX"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext* options = g_option_context_new("- demo and test page server");
  g_option_context_add_main_entries(options, entries, nullptr);
  GError* error = nullptr;
  if (!g_option_context_parse(options, &argc, &argv, &error)) {
    g_printerr("velmora-demo-server: %s\n", error->message);
    return 2;
  }
  g_option_context_free(options);
  if (port < 0 || port > 65535) {
    g_printerr("velmora-demo-server: bad port %d\n", port);
    return 2;
  }
  if (!tls_cert != !tls_key) {
    g_printerr("velmora-demo-server: --tls-cert and --tls-key go together\n");
    return 2;
  }
  GTlsCertificate* certificate = nullptr;
  if (tls_cert) {
    certificate = g_tls_certificate_new_from_files(tls_cert, tls_key, &error);
    if (!certificate) {
      g_printerr("velmora-demo-server: cannot read %s / %s: %s\n", tls_cert, tls_key, error->message);
      return 2;
    }
  }
  g_free(tls_cert);
  g_free(tls_key);
  GInetAddress* address =
      host ? g_inet_address_new_from_string(host) : g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  if (!address) {
    g_printerr("velmora-demo-server: --host wants an IP address, not %s\n", host);
    return 2;
  }

  std::string site = www ? std::string(www) : default_www();
  if (site.empty()) {
    g_printerr("velmora-demo-server: --www DIR is required\n");
    return 2;
  }
  if (!add_root("", site.c_str())) return 2;
  for (gchar** m = mounts; m && *m; ++m) {
    const char* eq = strchr(*m, '=');
    if (!eq || eq == *m || !add_root(std::string(*m, eq - *m), eq + 1)) {
      g_printerr("velmora-demo-server: bad --mount %s (want PREFIX=DIR)\n", *m);
      return 2;
    }
  }
  g_free(www);
  g_strfreev(mounts);
  for (gchar** i = isolated; i && *i; ++i) {
    std::string prefix(*i);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    g_isolated.push_back(prefix);
  }
  g_strfreev(isolated);

  // A test runner that stops reading must not kill us mid-report.
  signal(SIGPIPE, SIG_IGN);

  SoupServer* server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "velmora-demo ",
                                                "tls-certificate", certificate, nullptr));
  if (certificate) g_object_unref(certificate);
  soup_server_add_handler(server, nullptr, handle, nullptr, nullptr);
  const auto listen_options =
      static_cast<SoupServerListenOptions>(certificate ? SOUP_SERVER_LISTEN_HTTPS : 0);

  gchar* shown = g_inet_address_to_string(address);
  GSocketAddress* first = g_inet_socket_address_new(address, static_cast<guint16>(port));
  bool ok = soup_server_listen(server, first, listen_options, &error);
  g_object_unref(first);
  g_object_unref(address);
  if (!ok) {
    g_printerr("velmora-demo-server: cannot listen on %s port %d: %s\n", shown, port, error->message);
    return 1;
  }
  g_free(shown);
  GSList* uris = soup_server_get_uris(server);
  int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  // "localhost" often resolves to ::1 first; answering there avoids a slow fallback.
  // An address that was asked for is the only one.
  if (!host) {
    GInetAddress* v6 = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6);
    GSocketAddress* v6_addr = g_inet_socket_address_new(v6, static_cast<guint16>(bound));
    if (!soup_server_listen(server, v6_addr, listen_options, nullptr)) {
      // IPv6 may be off; IPv4 alone is fine.
    }
    g_object_unref(v6_addr);
    g_object_unref(v6);
  }
  g_free(host);

  printf("PORT %d\n", bound);
  fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);

  soup_server_disconnect(server);
  g_object_unref(server);
  g_main_loop_unref(loop);
  return 0;
}
