#include "BridgeMessages.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Binding.hpp"
#include "app/Identity.hpp"

namespace {

constexpr const char* channel = velmora::Identity::bridgeChannel;
constexpr char noReply[] = "no reply";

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

}  // namespace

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
