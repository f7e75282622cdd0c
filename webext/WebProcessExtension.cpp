// Web process extension: provides window.webkit.messageHandlers.velmora and .velmoraTitlebar in
// every frame of the page world and forwards each message to the UI process together with the URL
// of the document that owns the handler and that document's security origin. The UI-process
// message signals carry no frame, so this is where the sender's identity comes from; the UI
// process decides whom to trust. It also makes document.domain inert in every document.
//
// Page -> UI:  user message "velmora", parameters (sss): sender document URL, its security origin
//              (as window.origin serializes it, "null" when opaque), message as JSON; or
//              (ssshats) when the message has long strings: the same three with each long string
//              in the JSON as "\u0000" and its index, then the handle of a sealed memfd that
//              holds those strings one after another, their sizes in bytes, and one letter a
//              string for how it is held: "t" its UTF-8, "b" the bytes it is the Base64 of.
//              A body JSON cannot carry (undefined, a cycle, a string with a lone surrogate)
//              goes as "null", which the UI process refuses like any body that is not a dictionary.
// UI -> page:  reply parameters (bs): (true, json) fulfils ("" means undefined),
//              (false, text) rejects with new Error(text).
// Page -> UI:  user message "velmoraTitlebar", no reply, parameters (sssb): sender document URL, its
//              security origin, "true" or "false" for a Boolean posted, the colour for a string
//              "#rrggbbaa" (lower-case hex) and "null" for anything else (never looked at further),
//              and whether the document is the main frame's. Sent so only when the page has no
//              socket for them: user message "velmoraTitlebar-line", parameters (h), once a page,
//              hands the UI process the socket on which the same four go as TitlebarWire frames.
#include <errno.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include "KeyReports.hpp"
#include "NavigationReports.hpp"
#include "ReportedCalls.hpp"
#include "TitlebarReports.hpp"
#include "app/Identity.hpp"
#include "bridge/Url.hpp"
#include "scripts/bridgeInstaller.hpp"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* channel = velmora::Identity::bridgeChannel;
constexpr const char* titlebarChannel = velmora::Identity::titlebarChannel;
constexpr const char* bridgeProperty = velmora::Identity::bridgeProperty;  // defined by the installer
constexpr char noReply[] = "no reply";

// Runs in the page world when the window object is cleared, before any page script, and is the
// only holder of the native sender: page code can reach the handler but never `send` itself.
// Everything created here hangs off a non-configurable window property, because WebKit drops and
// recreates the wrappers of its own window.webkit objects when nothing references them, taking any
// property added to them along. Returns the window's origin.
constexpr const char* installerSource = velmora::scripts::bridgeInstaller;

struct Binding;
guint64 nextBindingId = 1;
// Bindings by id, so that a window object reused for a new document can be pointed at it.
// Never destroyed: bindings may still be finalized while the process exits.
auto* bindings = new std::unordered_map<guint64, Binding*>();

// One per installed pair of handlers; owned by their native sender functions, freed when both
// are collected.
struct Binding {
  guint64 id = 0;
  char* documentUrl = nullptr;  // as it was at install time
  std::string windowOrigin;     // of the window the handler was installed in
  bool mainFrame = false;       // the window is the main frame's
  GWeakRef page;

  Binding() { g_weak_ref_init(&page, nullptr); }
  ~Binding() {
    bindings->erase(id);
    g_free(documentUrl);
    g_weak_ref_clear(&page);
  }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
};
using Held = std::shared_ptr<Binding>;

void releaseBinding(gpointer data) { delete static_cast<Held*>(data); }

struct Pending {
  JSCValue* resolve;
  JSCValue* fail;  // takes the error text, rejects with an Error

  Pending(JSCValue* resolveFn, JSCValue* failFn)
      : resolve(JSC_VALUE(g_object_ref(resolveFn))), fail(JSC_VALUE(g_object_ref(failFn))) {}
  ~Pending() {
    g_object_unref(resolve);
    g_object_unref(fail);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
};

// Calls a settle function; whatever it throws stays out of the next call into this context.
void callSettle(JSCValue* fn, JSCValue* argument) {
  JSCContext* context = jsc_value_get_context(fn);
  JSCValue* result = argument ? jsc_value_function_call(fn, JSC_TYPE_VALUE, argument, G_TYPE_NONE)
                              : jsc_value_function_call(fn, G_TYPE_NONE);
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
}

void settleWithError(JSCValue* fail, const char* text) {
  JSCValue* message = jsc_value_new_string(jsc_value_get_context(fail), text);
  callSettle(fail, message);
  g_object_unref(message);
}

void settleFromReply(Pending& pending, WebKitUserMessage* reply) {
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
    settleWithError(pending.fail, noReply);
    return;
  }
  gboolean ok = FALSE;
  const char* text = nullptr;
  g_variant_get(parameters, "(b&s)", &ok, &text);
  if (!ok) {
    settleWithError(pending.fail, text);
    return;
  }
  if (!*text) {
    callSettle(pending.resolve, nullptr);
    return;
  }
  JSCContext* context = jsc_value_get_context(pending.resolve);
  JSCValue* value = jsc_value_new_from_json(context, text);
  jsc_context_clear_exception(context);
  if (!value) {
    settleWithError(pending.fail, noReply);
    return;
  }
  callSettle(pending.resolve, value);
  g_object_unref(value);
}

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    settleWithError(pending->fail, error && error->message && *error->message ? error->message : noReply);
    g_clear_error(&error);
    return;
  }
  settleFromReply(*pending, reply);
  g_object_unref(reply);
}

bool writeAll(int fd, const guint8* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// A message on its way to the UI process. Messages leave in the order they were posted: one whose
// long strings are still being copied into their memfd, on another thread so that the page goes on
// meanwhile, holds back those after it.
struct Outgoing {
  WebKitWebPage* page;  // held
  Pending* pending;
  std::string url, origin, json, kinds;
  // The long strings as byte arrays of the page's engine, held (so it keeps their bytes, which
  // nothing else can reach) until they are copied.
  std::vector<JSCValue*> parts;
  std::vector<std::pair<const guint8*, gsize>> bytes;
  int fd = -1;
  bool copied = false;  // or failed: then the page is told
  WebKitUserMessage* request = nullptr;
};

// Never destroyed: messages may still be copied while the process exits.
auto* outbox = new std::deque<Outgoing*>();

void leave(WebKitWebPage* page, WebKitUserMessage* request, Pending* pending) {
  webkit_web_page_send_message_to_view(page, request, nullptr, onReply, pending);
}

void flush() {
  while (!outbox->empty() && outbox->front()->copied) {
    Outgoing* o = outbox->front();
    outbox->pop_front();
    if (o->request)
      leave(o->page, o->request, o->pending);
    else {
      settleWithError(o->pending->fail, noReply);
      delete o->pending;
    }
    g_object_unref(o->page);
    delete o;
  }
}

// Copies the parts into the memfd and seals it at its size, on a worker thread.
void copyParts(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* o = static_cast<Outgoing*>(data);
  bool written = true;
  for (const auto& [bytes, size] : o->bytes) written = written && writeAll(o->fd, bytes, size);
  // Not sealed against writes: the reader frees what it has read by punching it out of the file.
  g_task_return_boolean(task,
                        written && fcntl(o->fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0);
}

void copied(GObject*, GAsyncResult* result, gpointer data) {
  auto* o = static_cast<Outgoing*>(data);
  for (JSCValue* part : o->parts) g_object_unref(part);
  o->parts.clear();
  if (g_task_propagate_boolean(G_TASK(result), nullptr)) {
    std::vector<guint64> sizes;
    for (const auto& part : o->bytes) sizes.push_back(part.second);
    GVariant* counts =
        g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, sizes.data(), sizes.size(), sizeof(guint64));
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&o->fd, 1);  // takes the descriptor
    o->request =
        webkit_user_message_new_with_fd_list(channel,
                                             g_variant_new("(sssh@ats)", o->url.c_str(), o->origin.c_str(),
                                                           o->json.c_str(), 0, counts, o->kinds.c_str()),
                                             fds);
    g_object_unref(fds);
  } else {
    close(o->fd);
  }
  o->fd = -1;
  o->copied = true;
  flush();
}

// Takes the message's long strings (`parts`, byte arrays) for copying into a new memfd; false when
// there is no such memory.
bool attach(Outgoing& o, JSCValue* parts) {
  o.fd = memfd_create("velmora-message", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (o.fd < 0) return false;
  for (guint i = 0;; ++i) {
    JSCValue* part = jsc_value_object_get_property_at_index(parts, i);
    if (!part || !jsc_value_is_typed_array(part) ||
        jsc_value_typed_array_get_type(part) != JSC_TYPED_ARRAY_UINT8) {
      g_clear_object(&part);
      break;
    }
    gsize size = 0;
    const auto* data = static_cast<const guint8*>(jsc_value_typed_array_get_data(part, &size));
    o.parts.push_back(part);
    o.bytes.emplace_back(data, size);
  }
  jsc_context_clear_exception(jsc_value_get_context(parts));
  if (o.parts.empty() || o.parts.size() != o.kinds.size()) {
    for (JSCValue* part : o.parts) g_object_unref(part);
    o.parts.clear();
    close(o.fd);
    o.fd = -1;
    return false;
  }
  return true;
}

std::string takeString(JSCValue* value, const char* otherwise) {
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string out = text ? text : otherwise;
  g_free(text);
  return out;
}

// send(json, long, kinds, origin, resolve, fail), called by the handler's postMessage
// with the message serialized. Settles synchronously when the message cannot leave, so no promise
// is ever left pending; false (nothing settled) when its long strings could not be attached.
gboolean nativeSend(GPtrArray* arguments, gpointer data) {
  if (arguments->len != 6) return TRUE;
  auto arg = [arguments](guint i) { return static_cast<JSCValue*>(g_ptr_array_index(arguments, i)); };
  JSCValue *jsonValue = arg(0), *strings = arg(1), *kindsValue = arg(2), *originValue = arg(3),
           *resolve = arg(4), *fail = arg(5);
  Binding* binding = static_cast<Held*>(data)->get();
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page));
  if (!page) {
    settleWithError(fail, noReply);
    return TRUE;
  }
  std::string json = takeString(jsonValue, "");
  // The page's serializer makes neither; refused all the same, by the UI process.
  if (json.empty() || !g_utf8_validate(json.data(), gssize(json.size()), nullptr)) {
    json = "null";
    strings = nullptr;
  }
  char* validOrigin = g_utf8_make_valid(takeString(originValue, "null").c_str(), -1);
  std::string origin = validOrigin;
  g_free(validOrigin);
  if (!strings || !jsc_value_is_array(strings)) {
    GVariant* parameters = g_variant_new("(sss)", binding->documentUrl, origin.c_str(), json.c_str());
    WebKitUserMessage* request = webkit_user_message_new(channel, parameters);
    if (outbox->empty()) {
      leave(page, request, new Pending(resolve, fail));
      g_object_unref(page);
    } else {
      outbox->push_back(
          new Outgoing{page, new Pending(resolve, fail), {}, {}, {}, {}, {}, {}, -1, true, request});
    }
    return TRUE;
  }
  auto* o = new Outgoing{
      page, nullptr, binding->documentUrl, std::move(origin), std::move(json), takeString(kindsValue, "")};
  if (!attach(*o, strings)) {
    g_object_unref(page);
    delete o;
    return FALSE;
  }
  o->pending = new Pending(resolve, fail);
  outbox->push_back(o);
  GTask* task = g_task_new(nullptr, nullptr, copied, o);
  g_task_set_task_data(task, o, nullptr);
  g_task_run_in_thread(task, copyParts);
  g_object_unref(task);
  return TRUE;
}

// "#rrggbbaa", lower-case.
bool isColour(const std::string& text) {
  if (text.size() != 9 || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!g_ascii_isdigit(text[i]) && !(text[i] >= 'a' && text[i] <= 'f')) return false;
  return true;
}

// sendTitlebar(body, origin), called by the title bar handler's postMessage with "true", "false", a
// colour or "null"; anything else is not sent.
gboolean nativeSendTitlebar(GPtrArray* arguments, gpointer data) {
  if (arguments->len != 2) return TRUE;
  Binding* binding = static_cast<Held*>(data)->get();
  std::string body = takeString(static_cast<JSCValue*>(g_ptr_array_index(arguments, 0)), "null");
  if (body != "true" && body != "false" && !isColour(body)) body = "null";
  g_autofree char* origin = g_utf8_make_valid(
      takeString(static_cast<JSCValue*>(g_ptr_array_index(arguments, 1)), "null").c_str(), -1);
  g_autoptr(WebKitWebPage) page = static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page));
  if (!page) return TRUE;
  if (sendTitlebarReport(page, {binding->documentUrl, origin, body, binding->mainFrame})) return TRUE;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(titlebarChannel, g_variant_new("(sssb)", binding->documentUrl, origin,
                                                             body.c_str(), binding->mainFrame)),
      nullptr, nullptr, nullptr);
  return TRUE;
}

// The id of the bridge already installed on this window object, or 0. Only the installer can have
// defined the property (it runs before any script, and the property is non-configurable), so its
// value can be trusted.
guint64 installedBridgeId(JSCContext* context) {
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* bridge = jsc_value_object_get_property(global, bridgeProperty);
  guint64 id = 0;
  if (bridge && jsc_value_is_object(bridge)) {
    JSCValue* value = jsc_value_object_get_property(bridge, "id");
    if (value && jsc_value_is_number(value)) id = static_cast<guint64>(jsc_value_to_double(value));
    g_clear_object(&value);
  }
  g_clear_object(&bridge);
  g_object_unref(global);
  jsc_context_clear_exception(context);
  return id;
}

// WebKit keeps the window object when an initial about:blank document is replaced by a same-origin
// one, and the handler installed for the blank document cannot be redefined. Point its binding at
// the new document instead, but only within the window's origin: whoever holds that function could
// already act for this origin. Anything else keeps its old URL, which the UI refuses.
void rebind(guint64 id, const char* url, WebKitWebPage* page) {
  auto found = bindings->find(id);
  if (found == bindings->end()) return;
  Binding* binding = found->second;
  const auto document = velmora::Url::parse(url ? url : ""),
             window = velmora::Url::parse(binding->windowOrigin);
  if (!document || !window || !document->sameOrigin(*window)) return;
  g_free(binding->documentUrl);
  binding->documentUrl = g_utf8_make_valid(url, -1);
  g_weak_ref_set(&binding->page, page);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* url = webkit_frame_get_uri(frame);
  if (!url) url = "";
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (guint64 existing = installedBridgeId(context)) {
    rebind(existing, url, page);
    g_object_unref(context);
    return;
  }

  auto binding = std::make_shared<Binding>();
  binding->id = nextBindingId++;
  binding->documentUrl = g_utf8_make_valid(url, -1);
  binding->mainFrame = webkit_frame_is_main_frame(frame);
  g_weak_ref_set(&binding->page, page);
  (*bindings)[binding->id] = binding.get();

  JSCValue* send = jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(nativeSend),
                                                   new Held(binding), releaseBinding, G_TYPE_BOOLEAN);
  JSCValue* sendTitlebar = jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(nativeSendTitlebar),
                                                           new Held(binding), releaseBinding, G_TYPE_BOOLEAN);
  JSCValue* id = jsc_value_new_number(context, static_cast<double>(binding->id));
  JSCValue* installer = jsc_context_evaluate(context, installerSource, -1);
  if (installer && jsc_value_is_function(installer)) {
    JSCValue* result = jsc_value_function_call(installer, JSC_TYPE_VALUE, send, JSC_TYPE_VALUE, sendTitlebar,
                                               JSC_TYPE_VALUE, id, G_TYPE_NONE);
    if (result && jsc_value_is_string(result)) {
      char* origin = jsc_value_to_string(result);
      binding->windowOrigin = origin;
      g_free(origin);
    }
    g_clear_object(&result);
  }
  // A failed install leaves the frame without a handler; the page then cannot post at all.
  jsc_context_clear_exception(context);
  g_clear_object(&installer);
  g_object_unref(id);
  g_object_unref(sendTitlebar);
  g_object_unref(send);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
  carryTitlebarReports(extension);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
  watchKeys();
  watchNotificationRequests();
  watchDialogs();
  reportNavigations();
}
