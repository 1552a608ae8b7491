#include "platform/gtk/WebKitPageView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/CloseOnExec.h"
#include "platform/EntryGuard.h"
#include "platform/UrlText.h"
#include "platform/gtk/X11Windows.h"

namespace tarn::platform::gtk {

namespace {

constexpr const char* kPageDataKey = "tarn-page-view";

bool IsOwnOrigin(std::string_view uri) {
  const std::string_view origin = WebKitPageView::kOrigin;
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

// Frames that inherit the page's own origin.
bool IsInheritingFrame(std::string_view uri) { return uri == "about:srcdoc" || uri == "about:blank"; }

}  // namespace

struct WebKitPageView::Impl {
  LogSink log;
  GtkWidget* layout = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* contentManager = nullptr;
  GCancellable* cancellable = nullptr;
  std::string page;
  MessageHandler onMessage;
  LoadedHandler onLoaded;
  LinkHandler onLink;
  VisibilityHandler onVisibility;
  GtkWidget* toplevel = nullptr;  // a reference of ours while we listen to it
  bool visible = true;            // as last reported
  bool refusedFrameLogged = false;
  unsigned loadGeneration = 0;  // one more for each page loaded

  void Log(const std::string& line) const {
    if (log) log(line);
  }

  // The log of the view that source is, for the callbacks of calls it
  // finished; none once the view is gone.
  static const LogSink& LogOf(GObject* source) {
    static const LogSink none;
    const auto* self = static_cast<const Impl*>(g_object_get_data(source, kPageDataKey));
    return self != nullptr ? self->log : none;
  }

  // The web engine keeps descriptors of its own in this process, opened
  // without close-on-exec as it first needs them (two of its random
  // device: one as it starts, one as it makes its first random numbers),
  // and it starts its processes with every descriptor not so marked,
  // sometimes in the very call that opened one. Its start and its first
  // random numbers are had here, before it starts any process, and what
  // they opened is marked: those processes hold nothing of ours.
  static void OpenEngineDescriptors() {
    const CloseOnExecForNewDescriptors engineOwn;
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_USER_CONTENT_MANAGER));
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    JSCContext* script = jsc_context_new();
    if (JSCValue* value = jsc_context_evaluate(script, "Math.random()", -1)) g_object_unref(value);
    g_object_unref(script);
  }

  // One context per process: the scheme can be registered only once, and
  // ephemeral so that no page state, cache or cookie outlives the process.
  static WebKitWebContext* Context() {
    static WebKitWebContext* context = [] {
      OpenEngineDescriptors();
      WebKitWebContext* created = webkit_web_context_new_ephemeral();
      webkit_web_context_register_uri_scheme(created, kScheme, &Impl::ServePage, nullptr, nullptr);
      webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(created),
                                                            kScheme);
      return created;
    }();
    return context;
  }

  // In sight: the view is mapped and its window neither minimised nor
  // withdrawn. WebKit stops drawing an unmapped view by itself; the owner
  // hears of it so that it stops sending what only changes the picture.
  void UpdateVisibility() {
    bool now = gtk_widget_get_mapped(GTK_WIDGET(view));
    if (now && toplevel != nullptr && gtk_widget_get_realized(toplevel)) {
      const GdkWindowState state = gdk_window_get_state(gtk_widget_get_window(toplevel));
      now = (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
    }
    if (now == visible) return;
    visible = now;
    if (onVisibility) GuardEntry("WebView: its visibility", log, [&] { onVisibility(now); });
  }

  static void OnMapChanged(GtkWidget*, gpointer data) { static_cast<Impl*>(data)->UpdateVisibility(); }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer data) {
    static_cast<Impl*>(data)->UpdateVisibility();
    return FALSE;
  }

  void ListenToToplevel(GtkWidget* window) {
    if (toplevel != nullptr) {
      g_signal_handlers_disconnect_by_data(toplevel, this);
      g_object_unref(toplevel);
      toplevel = nullptr;
    }
    if (window == nullptr || !GTK_IS_WINDOW(window)) return;
    toplevel = GTK_WIDGET(g_object_ref(window));
    g_signal_connect(toplevel, "window-state-event", G_CALLBACK(Impl::OnWindowState), this);
  }

  static void OnHierarchyChanged(GtkWidget* widget, GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    self->ListenToToplevel(gtk_widget_is_toplevel(top) ? top : nullptr);
    self->UpdateVisibility();
  }

  static void ServePage(WebKitURISchemeRequest* request, gpointer) {
    auto* self = static_cast<Impl*>(g_object_get_data(G_OBJECT(webkit_uri_scheme_request_get_web_view(request)),
                                                      kPageDataKey));
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (self == nullptr || !IsOwnOrigin(uri) || (path != "/index.html" && path != "/")) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The response reads from its own copy, which lives as long as it does.
    GBytes* bytes = g_bytes_new(self->page.data(), self->page.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(self->page.size()));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "text/html; charset=utf-8");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // The handlers these callbacks run are the plug-in's (in the standalone
  // program): an exception from one of them stops at the callback, since
  // it cannot cross WebKit's and GLib's frames.
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) try {
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_web_view_get_uri(self->view);
    if (uri == nullptr || !IsOwnOrigin(uri)) return;  // only the page we served speaks to us
    if (!self->onMessage) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* json = jsc_value_to_json(value, 0);
    if (json == nullptr) return;
    const std::string text(json);
    g_free(json);
    self->onMessage(text);
  } catch (...) {
    ReportEscapedException("WebView: the page's message", static_cast<Impl*>(data)->log);
  }

  // WebKit can report a load finished while the document is still
  // "interactive", before its module script has run, and the page's
  // functions would then be missing for the first scripts sent. The page
  // counts as loaded once its document is complete.
  struct CompleteWait {
    Impl* impl;
    unsigned generation;
  };

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (event != WEBKIT_LOAD_FINISHED || uri == nullptr || !IsOwnOrigin(uri)) return;
    static constexpr const char* kWhenComplete =
        "if (document.readyState !== 'complete') {"
        "  await new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));"
        "}"
        "return true;";
    webkit_web_view_call_async_javascript_function(view, kWhenComplete, -1, nullptr, nullptr, nullptr,
                                                   self->cancellable, &Impl::OnDocumentComplete,
                                                   new CompleteWait{self, self->loadGeneration});
  }

  static void OnDocumentComplete(GObject* source, GAsyncResult* result, gpointer data) try {
    std::unique_ptr<CompleteWait> wait(static_cast<CompleteWait*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      if (cancelled) return;  // the view is gone
    }
    Impl* self = wait->impl;
    if (wait->generation != self->loadGeneration) return;  // a newer page is on its way
    if (self->onLoaded) self->onLoaded();
  } catch (...) {
    ReportEscapedException("WebView: the page's load", LogOf(source));
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
        !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      self->Log(std::string("WebView: loading ") + (uri ? uri : "") + " failed (" + error->message + ")");
    }
    return FALSE;
  }

  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    static_cast<Impl*>(data)->Log(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                      ? "WebView: the page's process ran out of memory and ended"
                                      : "WebView: the page's process ended unexpectedly");
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: show what was allowed
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!newWindow && (IsOwnOrigin(uri) || IsInheritingFrame(uri))) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    const bool followed =
        newWindow || webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (!followed) {
      // A frame or a script tried to load another origin into the view.
      if (!self->refusedFrameLogged) self->Log("WebView: refused to load " + uri + " into the editor");
      self->refusedFrameLogged = true;
    } else if (IsSecureWebUrl(uri)) {
      if (self->onLink) GuardEntry("WebView: a link", self->log, [&] { self->onLink(uri); });
    } else {
      self->Log("WebView: refused to open a link that is not an https address");
    }
    return TRUE;
  }

  static void OnScriptFinished(GObject* source, GAsyncResult* result, gpointer data) try {
    std::unique_ptr<ScriptResultHandler> handler(static_cast<ScriptResultHandler*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error != nullptr) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      if (!cancelled && *handler) (*handler)(std::nullopt);  // the view is gone when cancelled
      return;
    }
    std::optional<std::string> text;
    if (value != nullptr && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      char* converted = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
      if (converted != nullptr) text = converted;
      g_free(converted);
    }
    if (value != nullptr) g_object_unref(value);
    if (*handler) (*handler)(std::move(text));
  } catch (...) {
    ReportEscapedException("WebView: a script's result", LogOf(source));
  }

  static void OnSnapshotFinished(GObject* source, GAsyncResult* result, gpointer data) try {
    std::unique_ptr<SnapshotHandler> handler(static_cast<SnapshotHandler*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error != nullptr) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      if (!cancelled && *handler) (*handler)(std::nullopt);
      return;
    }
    std::optional<RgbaImage> image = ToRgba(surface);
    cairo_surface_destroy(surface);
    if (*handler) (*handler)(std::move(image));
  } catch (...) {
    ReportEscapedException("WebView: a snapshot", LogOf(source));
  }

  // Cairo's premultiplied native-endian ARGB to straight RGBA.
  static std::optional<RgbaImage> ToRgba(cairo_surface_t* surface) {
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
      return std::nullopt;
    }
    cairo_surface_flush(surface);
    RgbaImage image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < image.width; ++x) {
        const uint32_t argb = row[x];
        const unsigned alpha = argb >> 24;
        auto channel = [alpha](unsigned premultiplied) {
          return static_cast<uint8_t>(alpha == 0 ? 0 : std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
        };
        uint8_t* out = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
        out[0] = channel((argb >> 16) & 0xFF);
        out[1] = channel((argb >> 8) & 0xFF);
        out[2] = channel(argb & 0xFF);
        out[3] = static_cast<uint8_t>(alpha);
      }
    }
    return image;
  }
};

WebKitPageView::WebKitPageView(LogSink log) : mImpl(std::make_unique<Impl>()) {
  Impl& impl = *mImpl;
  impl.log = std::move(log);
  impl.cancellable = g_cancellable_new();
  // First: the engine starts with the context.
  WebKitWebContext* context = Impl::Context();
  impl.contentManager = webkit_user_content_manager_new();
  impl.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", impl.contentManager, nullptr));
  // Our own reference: the view outlives a window that takes it down.
  g_object_ref_sink(impl.view);
  g_object_set_data(G_OBJECT(impl.view), kPageDataKey, &impl);

  WebKitSettings* settings = webkit_web_view_get_settings(impl.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // A page of flat panels needs no GPU compositing. Where there is no GPU
  // (a virtual machine, a remote display) WebKit would composite every frame
  // in a software GL instead: its first frame took 0.3-0.7 s there, and each
  // redrawn meter cost the web process a few per cent of a core.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(impl.contentManager, "script-message-received::tarnwick", G_CALLBACK(Impl::OnScriptMessage), &impl);
  webkit_user_content_manager_register_script_message_handler(impl.contentManager, "tarnwick");
  g_signal_connect(impl.view, "decide-policy", G_CALLBACK(Impl::OnDecidePolicy), &impl);
  g_signal_connect(impl.view, "load-changed", G_CALLBACK(Impl::OnLoadChanged), &impl);
  g_signal_connect(impl.view, "load-failed", G_CALLBACK(Impl::OnLoadFailed), &impl);
  g_signal_connect(impl.view, "web-process-terminated", G_CALLBACK(Impl::OnWebProcessTerminated), &impl);

  impl.layout = gtk_layout_new(nullptr, nullptr);
  g_object_ref_sink(impl.layout);
  gtk_layout_put(GTK_LAYOUT(impl.layout), GTK_WIDGET(impl.view), 0, 0);
  gtk_widget_show(GTK_WIDGET(impl.view));
  gtk_widget_show(impl.layout);
  g_signal_connect(impl.view, "map", G_CALLBACK(Impl::OnMapChanged), &impl);
  g_signal_connect(impl.view, "unmap", G_CALLBACK(Impl::OnMapChanged), &impl);
  g_signal_connect(impl.layout, "hierarchy-changed", G_CALLBACK(Impl::OnHierarchyChanged), &impl);
}

WebKitPageView::~WebKitPageView() {
  Impl& impl = *mImpl;
  g_cancellable_cancel(impl.cancellable);
  g_signal_handlers_disconnect_by_data(impl.contentManager, &impl);
  g_signal_handlers_disconnect_by_data(impl.view, &impl);
  g_signal_handlers_disconnect_by_data(impl.layout, &impl);
  impl.ListenToToplevel(nullptr);
  g_object_set_data(G_OBJECT(impl.view), kPageDataKey, nullptr);
  webkit_user_content_manager_unregister_script_message_handler(impl.contentManager, "tarnwick");
  gtk_widget_destroy(impl.layout);
  g_object_unref(impl.layout);
  g_object_unref(impl.view);
  g_object_unref(impl.contentManager);
  g_object_unref(impl.cancellable);
}

GtkWidget* WebKitPageView::Widget() const { return mImpl->layout; }
WebKitWebView* WebKitPageView::NativeView() const { return mImpl->view; }

void WebKitPageView::SetMessageHandler(MessageHandler handler) { mImpl->onMessage = std::move(handler); }
void WebKitPageView::SetLoadedHandler(LoadedHandler handler) { mImpl->onLoaded = std::move(handler); }
void WebKitPageView::SetLinkHandler(LinkHandler handler) { mImpl->onLink = std::move(handler); }
void WebKitPageView::SetVisibilityHandler(VisibilityHandler handler) { mImpl->onVisibility = std::move(handler); }

void WebKitPageView::SetShown(bool shown) {
  if (shown) {
    gtk_widget_show(GTK_WIDGET(mImpl->view));
  } else {
    gtk_widget_hide(GTK_WIDGET(mImpl->view));
  }
}

void WebKitPageView::LoadPage(std::string_view html) {
  mImpl->page.assign(html.data(), html.size());
  ++mImpl->loadGeneration;
  webkit_web_view_load_uri(mImpl->view, kPageUri);
}

void WebKitPageView::EvaluateScript(std::string_view script) {
  webkit_web_view_evaluate_javascript(mImpl->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      mImpl->cancellable, nullptr, nullptr);
}

void WebKitPageView::EvaluateScript(std::string_view script, ScriptResultHandler onResult) {
  webkit_web_view_evaluate_javascript(mImpl->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      mImpl->cancellable, &Impl::OnScriptFinished,
                                      new ScriptResultHandler(std::move(onResult)));
}

void WebKitPageView::SetBounds(int x, int y, int width, int height) {
  // Logical pixels become physical ones by the display's scale; GTK counts
  // in its own units (physical / its integer scale), and the page's zoom
  // makes up the rest, so that one CSS pixel is one logical pixel.
  const float scale = DisplayScale();
  const int gdkScale = std::max(1, gtk_widget_get_scale_factor(mImpl->layout));
  auto toGtk = [&](int logical) { return static_cast<int>(static_cast<float>(logical) * scale + 0.5f) / gdkScale; };
  gtk_layout_move(GTK_LAYOUT(mImpl->layout), GTK_WIDGET(mImpl->view), toGtk(x), toGtk(y));
  gtk_widget_set_size_request(GTK_WIDGET(mImpl->view), std::max(1, toGtk(width)), std::max(1, toGtk(height)));
  webkit_web_view_set_zoom_level(mImpl->view, static_cast<double>(scale) / gdkScale);
}

void WebKitPageView::TakeSnapshot(SnapshotHandler onSnapshot) {
  webkit_web_view_get_snapshot(mImpl->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               mImpl->cancellable, &Impl::OnSnapshotFinished,
                               new SnapshotHandler(std::move(onSnapshot)));
}

}  // namespace tarn::platform::gtk
