/*
 * Asks GDK and GTK what a drag carries and turns the foreign bytes into text, and packs the
 * portal's arguments. The direct-save name and the selection text share one clean-up, text_of,
 * while the name is read only after offers_target has found its target. Nothing is kept between
 * calls.
 */
#include "dragndrop-target/selection.h"

#include "core/text.h"

namespace larkspool::dragndrop {

namespace {
std::string text_of(const guchar* bytes, size_t length) {
  std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes), length));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}
}  // namespace

bool offers_target(GdkDragContext* context, std::string_view target) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    const bool same = name && target == name;
    // The name is a fresh copy to free; the target list belongs to the context and is left alone.
    g_free(name);
    if (same) return true;
  }
  return false;
}

std::optional<std::string> read_direct_save_name(GdkDragContext* context) {
  if (!offers_target(context, direct_save_target)) return std::nullopt;
  GdkWindow* source = gdk_drag_context_get_source_window(context);
  if (!source) return std::nullopt;
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(source, gdk_atom_intern_static_string(direct_save_target),
                        gdk_atom_intern_static_string("text/plain"), 0, 4096, FALSE, &type, &format, &length, &data))
    return std::nullopt;
  std::string text = text_of(data, length > 0 ? size_t(length) : 0);
  g_free(data);
  const size_t slash = text.rfind('/');
  // Only what follows the last slash stays: "../x.mp4" gives "x.mp4", and "dir/" gives nothing,
  // which counts as no name.
  if (slash != std::string::npos) text.erase(0, slash + 1);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> selection_text(GtkSelectionData* data) {
  gint length = gtk_selection_data_get_length(data);
  // Zero length is not none: it gives an empty string.
  if (length < 0) return std::nullopt;
  return text_of(gtk_selection_data_get_data(data), size_t(length));
}

GVariant* retrieve_files_args(const std::string& key) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  // g_variant_new consumes the builder, so it needs no clearing here.
  return g_variant_new("(sa{sv})", key.c_str(), &options);
}

}  // namespace larkspool::dragndrop
